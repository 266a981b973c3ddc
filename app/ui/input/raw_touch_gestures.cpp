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
    _host->onEvent = [this](const GesturePointerEvent& e) { onPointerEvent(e); };
    attachHandlers();
    // The page is built before the peer says what it is: the handlers follow its information.
    if (ffi.ffiModel) {
        connect(&ffi.ffiModel->pi.isSet, &ObservableBase::changed, this, &RawTouchGestures::updateThreeFingerHandler);
        connect(ffi.ffiModel.get(), &FfiModel::changed, this, &RawTouchGestures::updateThreeFingerHandler);
    }
}

RawTouchGestures::~RawTouchGestures() {
    if (_pressTimer) _host->clock()->cancel(_pressTimer);
    _host->onEvent = nullptr;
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

void RawTouchGestures::onPointerEvent(const GesturePointerEvent& e) {
    if (e.kind != PointerKind::touch) return;
    using T = GesturePointerEvent::Type;
    if (e.type == T::down) {
        if (_contacts.empty()) {
            _sequenceStartMs = _host->clock()->epochMs();
            _multiTouch = false;
        }
        _contacts.insert(e.pointer);
        if (_contacts.size() > 1) {
            // Two fingers: whatever the first one's tap would have pressed is not a press.
            _multiTouch = true;
            dropPendingPress();
        }
    } else if (e.type == T::up || e.type == T::cancel) {
        _contacts.erase(e.pointer);
        // The sequence is over: a button whose gesture lost to another one goes up.
        if (_contacts.empty() && _leftHolder == LeftHolder::orphan) releaseLeft();
    }
}

void RawTouchGestures::pressLeft(LeftHolder holder) {
    if (_leftHolder == LeftHolder::none && input()) input()->tapDown(MouseButtons::left);
    _leftHolder = holder;
}

void RawTouchGestures::releaseLeft() {
    if (_leftHolder == LeftHolder::none) return;
    _leftHolder = LeftHolder::none;
    if (input()) input()->tapUp(MouseButtons::left);
}

void RawTouchGestures::flushPendingPress() {
    if (!_pressPending) return;
    dropPendingPress();
    pressLeft(LeftHolder::tap);
}

void RawTouchGestures::dropPendingPress() {
    _pressPending = false;
    if (_pressTimer) _host->clock()->cancel(_pressTimer);
    _pressTimer = 0;
}

void RawTouchGestures::cancel() {
    dropPendingPress();
    releaseLeft();
    _contacts.clear();
    _multiTouch = false;
    _customTouch->resetState();
}

void RawTouchGestures::attachHandlers() {
    _tap->onTapDown = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        if (!_cursor->move(d.localPosition.x(), d.localPosition.y()) || _multiTouch) return;
        // The press waits until a second finger can no longer make this a two-finger tap.
        const qint64 wait = _sequenceStartMs + GestureThresholds::kDoubleTapTimeoutMs - _host->clock()->epochMs();
        if (wait <= 0 || _contacts.empty()) {
            pressLeft(LeftHolder::tap);
            return;
        }
        dropPendingPress();
        _pressPending = true;
        _pressTimer = _host->clock()->schedule(wait, this, [this] {
            _pressTimer = 0;
            flushPendingPress();
        });
    };
    _tap->onTapUp = [this](const TapUpDetails& d) {
        if (!isTouch() || !input()) return;
        // A tap is a whole click: pressed now if its press still waited or was never made. A
        // finger of a two-finger touch is no tap of its own (the competition may still hand it
        // the win when another recogniser lets its hold go).
        const bool moved = _cursor->move(d.localPosition.x(), d.localPosition.y());
        dropPendingPress();
        if (moved && !_multiTouch && _leftHolder == LeftHolder::none) pressLeft(LeftHolder::tap);
        releaseLeft();
    };
    _tap->onTap = [] {};
    _tap->onTapCancel = [this] {
        if (!isTouch()) return;
        if (_longPress->isAccepted()) {
            // The long press goes on from the tap's press and releases it itself.
            flushPendingPress();
            if (_leftHolder != LeftHolder::none) _leftHolder = LeftHolder::longPress;
            return;
        }
        dropPendingPress();
        if (_leftHolder != LeftHolder::tap) return;
        // Another gesture won: the button goes up when the touches are over (a drag may take it on).
        if (_contacts.empty()) releaseLeft();
        else _leftHolder = LeftHolder::orphan;
    };
    _doubleTap->onDoubleTapDown = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch()) return;
        _cursor->move(d.localPosition.x(), d.localPosition.y());
    };
    _doubleTap->onDoubleTap = [this] {
        if (!isTouch() || !input()) return;
        const bool touchMode = _ffi && _ffi->ffiModel && _ffi->ffiModel->touch;
        if (touchMode && _cursor->blocked()) return;
        dropPendingPress();
        releaseLeft();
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
        flushPendingPress();
        if (_leftHolder != LeftHolder::none) _leftHolder = LeftHolder::longPress;
        _cursor->move(longPressDownPosition.x(), longPressDownPosition.y());
        input()->tap(MouseButtons::right);
    };
    _longPress->onLongPressUp = [this] {
        if (!isTouch() || !input()) return;
        releaseLeft();
    };
    // A tap and then a held or moved touch is a drag with the left button, from where the second
    // touch landed.
    _holdTapMove->onHoldDragStart = [this](const DragStartDetails& d) {
        if (d.kind) lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        dropPendingPress();
        pressLeft(LeftHolder::holdDrag);
    };
    _holdTapMove->onHoldDragUpdate = [this](const DragUpdateDetails& d) {
        if (!isTouch() || _leftHolder != LeftHolder::holdDrag) return;
        if (_cursor->shouldBlock(d.localPosition.x(), d.localPosition.y())) return;
        _cursor->handleTouchMode(d.delta, d.localPosition);
    };
    _holdTapMove->onHoldDragEnd = [this](const DragEndDetails&) {
        if (_leftHolder == LeftHolder::holdDrag) releaseLeft();
    };
    _doubleFinerTap->onDoubleFinerTapDown = [this](const TapDownDetails& d) { lastPointerKind = d.kind; };
    _doubleFinerTap->onDoubleFinerTap = [this](const TapDownDetails& d) {
        lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        // One right click where the cursor stands, nothing of the left button.
        dropPendingPress();
        releaseLeft();
        input()->tap(MouseButtons::right);
    };
    _customTouch->onOneFingerPanStart = [this](const DragStartDetails& d) {
        if (d.kind) lastPointerKind = d.kind;
        if (!isTouch() || !input()) return;
        const QPointF p = d.localPosition;
        if (_cursor->shouldBlock(p.x(), p.y())) return;
        _cursor->trySetRemoteWindowCoords();
        dropPendingPress();
        if (_leftHolder != LeftHolder::none) {
            // Already pressed where the finger landed: the drag goes on from there.
            _leftHolder = LeftHolder::pan;
        } else {
            if (_host->clock()->epochMs() - longPressDownTime < kPanAfterLongPressDownMs)
                _cursor->move(longPressDownPosition.x(), longPressDownPosition.y());
            pressLeft(LeftHolder::pan);
        }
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
        _leftHolder = LeftHolder::none;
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
        _leftHolder = LeftHolder::none;
        input()->sendMouse(QStringLiteral("up"), MouseButtons::left);
    };
    _threeFingerForAndroid.reset();
    updateThreeFingerHandler();
}

void RawTouchGestures::updateThreeFingerHandler() {
    const bool android = _ffi && _ffi->ffiModel && _ffi->ffiModel->isPeerAndroid();
    if (_threeFingerForAndroid == android) return;
    _threeFingerForAndroid = android;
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
