#pragma once
// The touch gesture state of a session view: six recognisers competing for every pointer over the
// remote image (tap, double tap, long press, hold-drag, two-finger tap, custom touch) and the
// handlers that turn touch gestures into cursor moves, button presses, wheel steps and pinch
// messages. Every handler but the three-finger scroll acts only when the pointer of the gesture
// is a touch contact: mouse, pen and trackpad pointers pass through unchanged.

#include "models/input/input_pointer.h"
#include "ui/input/custom_gestures.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <memory>
#include <optional>

class FFI;
class InputModel;
class TouchCursor;

class RawTouchGestures : public QObject {
    Q_OBJECT
public:
    // The cursor defaults to one kept by the session's input model alone.
    explicit RawTouchGestures(FFI& ffi, QObject* parent = nullptr);
    ~RawTouchGestures() override;

    void setCursor(TouchCursor* cursor);
    GestureHost& host() { return *_host; }
    // Attaches the handlers again (the peer's platform decides the three-finger scroll).
    void attachHandlers();

    // State, kept across gestures.
    QPointF longPressDownPosition;
    qint64 longPressDownTime = 0;
    double threeFingerScrollSum = 0;
    double lastScale = 1;
    std::optional<PointerKind> lastPointerKind;

    static constexpr qint64 kPanAfterLongPressDownMs = 500;
    static constexpr double kThreeFingerStep = 4;

    TapGestureRecognizer& tap() { return *_tap; }
    DoubleTapGestureRecognizer& doubleTap() { return *_doubleTap; }
    LongPressGestureRecognizer& longPress() { return *_longPress; }
    HoldTapMoveGestureRecognizer& holdTapMove() { return *_holdTapMove; }
    DoubleFinerTapGestureRecognizer& doubleFinerTap() { return *_doubleFinerTap; }
    CustomTouchGestureRecognizer& customTouch() { return *_customTouch; }

private:
    bool isTouch() const { return lastPointerKind == PointerKind::touch; }
    InputModel* input() const;
    void threeFingerScroll(const DragUpdateDetails& d);

    QPointer<FFI> _ffi;
    std::unique_ptr<TouchCursor> _ownCursor;
    TouchCursor* _cursor = nullptr;
    std::unique_ptr<GestureHost> _host;
    std::unique_ptr<TapGestureRecognizer> _tap;
    std::unique_ptr<DoubleTapGestureRecognizer> _doubleTap;
    std::unique_ptr<LongPressGestureRecognizer> _longPress;
    std::unique_ptr<HoldTapMoveGestureRecognizer> _holdTapMove;
    std::unique_ptr<DoubleFinerTapGestureRecognizer> _doubleFinerTap;
    std::unique_ptr<CustomTouchGestureRecognizer> _customTouch;
};
