#include "ui/input/raw_touch_gestures.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/input/touch_cursor.h"

#include <cmath>

RawTouchGestures::RawTouchGestures(FFI& ffi, QObject* parent)
    : QObject(parent),
      _ffi(&ffi),
      _ownCursor(std::make_unique<InputTouchCursor>(*ffi.inputModel)),
      _cursor(_ownCursor.get()),
      _host(std::make_unique<GestureHost>(ffi.context().clock())) {
    _tap = std::make_unique<TapGestureRecognizer>(_host.get());
    _doubleTap = std::make_unique<DoubleTapGestureRecognizer>(_host.get());
    _longPress = std::make_unique<LongPressGestureRecognizer>(_host.get());
    _holdTapMove = std::make_unique<HoldTapMoveGestureRecognizer>(_host.get());
    _doubleFinerTap = std::make_unique<DoubleFinerTapGestureRecognizer>(_host.get());
    _customTouch = std::make_unique<CustomTouchGestureRecognizer>(_host.get());
    attachHandlers();
}

RawTouchGestures::~RawTouchGestures() {
    // Disposal resets the recognisers that hold competitions, while the host is still there.
    _holdTapMove->dispose();
    _doubleFinerTap->dispose();
    _doubleTap->dispose();
    _customTouch.reset();
    _doubleFinerTap.reset();
    _holdTapMove.reset();
    _longPress.reset();
    _doubleTap.reset();
    _tap.reset();
}

void RawTouchGestures::setCursor(TouchCursor* cursor) { _cursor = cursor ? cursor : _ownCursor.get(); }

InputModel* RawTouchGestures::input() const { return _ffi ? _ffi->inputModel.get() : nullptr; }

void RawTouchGestures::attachHandlers() {
    _tap->onTapDown = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        if (_cursor->move(d.localPosition.x(), d.localPosition.y())) input()->tapDown(MouseButtons::left);
    };
    _tap->onTapUp = [this](const TapUpDetails& d) {
        if (!isTouch() || !input()) return;
        if (_cursor->move(d.localPosition.x(), d.localPosition.y())) input()->tapUp(MouseButtons::left);
    };
    _tap->onTap = [] {};
    _doubleTap->onDoubleTapDown = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch()) return;
        _cursor->move(d.localPosition.x(), d.localPosition.y());
    };
    _doubleTap->onDoubleTap = [this] {
        if (!isTouch() || !input()) return;
        const bool touchMode = _ffi && _ffi->ffiModel && _ffi->ffiModel->touch;
        if (touchMode && _cursor->blocked()) return;
        input()->tap(MouseButtons::left);
        input()->tap(MouseButtons::left);
    };
    _longPress->onLongPressDown = [this](const LongPressDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch()) return;
        _cursor->move(d.localPosition.x(), d.localPosition.y());
        longPressDownPosition = d.localPosition;
        longPressDownTime = _host->clock()->epochMs();
    };
    _longPress->onLongPress = [this] {
        if (!isTouch() || !input()) return;
        _cursor->move(longPressDownPosition.x(), longPressDownPosition.y());
        input()->tap(MouseButtons::right);
    };
    _longPress->onLongPressUp = [this] {
        if (!isTouch() || !input()) return;
        input()->tapUp(MouseButtons::left);
    };
    _holdTapMove->onHoldDragStart = [this](const DragStartDetails& d) {
        if (d.kind) lastPointerKind = d.kind;
    };
    _holdTapMove->onHoldDragUpdate = [](const DragUpdateDetails&) {};
    _holdTapMove->onHoldDragEnd = [](const DragEndDetails&) {};
    _doubleFinerTap->onDoubleFinerTapDown = [this](const TapDownDetails& d) { lastPointerKind = d.kind; };
    _doubleFinerTap->onDoubleFinerTap = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        input()->tap(MouseButtons::right);
    };
    _customTouch->onOneFingerPanStart = [this](const DragStartDetails& d) {
        if (d.kind) lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        const QPointF p = d.localPosition;
        if (_cursor->shouldBlock(p.x(), p.y())) return;
        _cursor->trySetRemoteWindowCoords();
        if (_host->clock()->epochMs() - longPressDownTime < kPanAfterLongPressDownMs)
            _cursor->move(longPressDownPosition.x(), longPressDownPosition.y());
        input()->sendMouse(QStringLiteral("down"), MouseButtons::left);
        _cursor->move(p.x(), p.y());
    };
    _customTouch->onOneFingerPanUpdate = [this](const DragUpdateDetails& d) {
        if (!isTouch()) return;
        if (_cursor->shouldBlock(d.localPosition.x(), d.localPosition.y())) return;
        _cursor->handleTouchMode(d.delta, d.localPosition);
    };
    _customTouch->onOneFingerPanEnd = [this](const DragEndDetails&) {
        if (!isTouch() || !input()) return;
        _cursor->clearRemoteWindowCoords();
        input()->sendMouse(QStringLiteral("up"), MouseButtons::left);
    };
    // Each pinch measures its changes from its own start (the recogniser's scale restarts at 1).
    _customTouch->onTwoFingerScaleStart = [this](const ScaleStartDetails&) { lastScale = 1; };
    _customTouch->onTwoFingerScaleUpdate = [this](const ScaleUpdateDetails& d) {
        if (!isTouch() || !input()) return;
        const double raw = (d.scale - lastScale) * InputModel::kPinchResolution;
        const qint64 change = std::isfinite(raw) ? qint64(std::trunc(raw)) : 0;
        lastScale = d.scale;
        if (change != 0) input()->sendPointerMessage(PointerEventToTarn::scale(change));
    };
    _customTouch->onTwoFingerScaleEnd = [this](const ScaleEndDetails&) {
        if (!isTouch() || !input()) return;
        input()->sendPointerMessage(PointerEventToTarn::scale(0));
        input()->sendMouse(QStringLiteral("up"), MouseButtons::left);
    };
    const bool android = _ffi && _ffi->ffiModel && _ffi->ffiModel->isPeerAndroid();
    if (android)
        _customTouch->onThreeFingerVerticalDragUpdate = nullptr;
    else
        _customTouch->onThreeFingerVerticalDragUpdate = [this](const DragUpdateDetails& d) { threeFingerScroll(d); };
}

void RawTouchGestures::threeFingerScroll(const DragUpdateDetails& d) {
    if (!input()) return;
    threeFingerScrollSum += d.delta.y() / kThreeFingerStep;
    if (threeFingerScrollSum > 1) {
        input()->scroll(1);
        threeFingerScrollSum = 0;
    } else if (threeFingerScrollSum < -1) {
        input()->scroll(-1);
        threeFingerScrollSum = 0;
    }
}
