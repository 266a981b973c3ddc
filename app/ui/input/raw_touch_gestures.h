#pragma once
// The touch gesture state of a session view: six recognisers competing for every pointer over the
// remote image (tap, double tap, long press, hold-drag, two-finger tap, custom touch) and the
// handlers that turn touch gestures into cursor moves, button presses, wheel steps and pinch
// messages. Every handler but the three-finger scroll acts only when the pointer of the gesture
// is a touch contact: mouse, pen and trackpad pointers pass through unchanged.
//
// The left button the touches press on the peer is owned by one gesture at a time and always
// released: by the tap's release, the long press's release, the end of a drag, or, when the
// gesture that pressed it lost to another one, by the end of the touch sequence; a cancelled
// sequence releases it at once. A one-finger tap presses the button only once the time in which
// it could still become a two-finger tap is over, so a two-finger tap is one right click.

#include "models/input/input_pointer.h"
#include "ui/input/custom_gestures.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <memory>
#include <optional>
#include <set>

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
    // Attaches the handlers again (the peer's platform decides the three-finger scroll). Done at
    // construction and whenever the session's peer information changes.
    void attachHandlers();
    // The toolkit cancelled the touch sequence (after the region cancelled each of its pointers):
    // no press waits any more, a held left button is released and the touch classes start afresh.
    void cancel();
    bool leftButtonHeld() const { return _leftHolder != LeftHolder::none; }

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
    // Who pressed the left button, and so who releases it.
    enum class LeftHolder { none, tap, longPress, pan, holdDrag, orphan };

    bool isTouch() const { return lastPointerKind == PointerKind::touch; }
    InputModel* input() const;
    void threeFingerScroll(const DragUpdateDetails& d);
    void updateThreeFingerHandler();
    void onPointerEvent(const GesturePointerEvent& e);
    void pressLeft(LeftHolder holder);
    void releaseLeft();
    void flushPendingPress();
    void dropPendingPress();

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
    std::optional<bool> _threeFingerForAndroid;

    LeftHolder _leftHolder = LeftHolder::none;
    bool _pressPending = false;
    quint64 _pressTimer = 0;
    // The touch contacts down now, when the first of them went down, and whether a second one
    // joined since.
    std::set<int> _contacts;
    qint64 _sequenceStartMs = 0;
    bool _multiTouch = false;
};
