#pragma once
// The input model of one session: turns the local keyboard, mouse, wheel, trackpad and touch input
// of the remote view into requests to the core (key events, mouse messages, pointer messages). It reads
// the session's permissions, view-only flag and peer platform through its bundle, and the view's
// geometry (canvas scale, offsets, the view's place in the window) from plain values that the canvas
// side feeds it with setViewGeometry.
//
// Requests are sent without waiting for an answer; their failures are not reported.

#include "foundation/observable.h"
#include "models/input/input_pointer.h"
#include "models/input/key_event.h"
#include "models/session/model.h"
#include "models/input/mouse_message.h"
#include "models/display/remote_window_coords.h"
#include "models/input/to_release_keys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class FFI;
class KeyboardLockState;


// Whether the peer's own user is moving its pointer, which holds local pointer input back. The
// session's cursor model answers it; PeerControlGuard is the plain form.
class PeerControlSource {
public:
    virtual ~PeerControlSource() = default;
    // True while less than a second passed since the peer's pointer last moved.
    virtual bool isPeerControlProtected() const = 0;
    // False after a peer move until a local move larger than 12 pixels takes control back.
    virtual bool gotMouseControl() const = 0;
    virtual void setGotMouseControl(bool value) = 0;
};

class PeerControlGuard final : public PeerControlSource {
public:
    static constexpr qint64 kProtectMs = 1000;
    explicit PeerControlGuard(const Clock* clock = nullptr) : _clock(clock) {}
    void setClock(const Clock* clock) { _clock = clock; }
    // The peer's own pointer moved now.
    void peerPointerMoved();
    bool isPeerControlProtected() const override;
    bool gotMouseControl() const override { return _gotMouseControl; }
    void setGotMouseControl(bool value) override { _gotMouseControl = value; }

private:
    const Clock* _clock;
    std::optional<qint64> _lastPeerMouseMs;
    bool _gotMouseControl = true;
};

class InputModel : public QObject {
    Q_OBJECT
public:
    explicit InputModel(QPointer<FFI> parent);
    ~InputModel() override;

    // ---- timing and thresholds
    static constexpr qint64 kFlingStepMs = 30;
    static constexpr double kFlingDecay = 0.97;
    static constexpr double kLinuxPanFactor = 0.06;
    static constexpr double kFlingThreshold = 2;
    static constexpr double kMinPanThreshold = 0.1;
    static constexpr int kPinchResolution = 1000;
    static constexpr double kPeerControlSlop = 12;
    static constexpr qint64 kMobileAppsHoldMs = 500;
    static constexpr qint64 kHidKeyTapMs = 100;

    // ---- keyboard
    // The session's keyboard mode as last read from the core ("legacy", "map", "translate"); the
    // empty text until the first read, which sends keys the named way.
    QString keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    ToReleaseKeys toReleaseKeys;

    // Every key event of the focused remote view; always handled, so the key reaches nothing else.
    bool handleRawKeyEvent(const KeyEvent& event);
    // The named-key path ("legacy", "translate" and no mode).
    void legacyKeyboardMode(const KeyEvent& event);
    void sendRawKey(const KeyEvent& event, std::optional<bool> down = std::nullopt, std::optional<bool> press = std::nullopt);
    void inputKey(const QString& name, std::optional<bool> down = std::nullopt, std::optional<bool> press = std::nullopt);
    // The raw-code path ("map"); the lock-key bits are read when the key is sent.
    void mapKeyboardMode(const KeyEvent& event);
    void inputRawKey(const QString& name, int platformCode, int positionCode, bool down);
    // Re-reads the session's keyboard mode ("legacy" when the core has none).
    QCoro::Task<> updateKeyboardMode();
    // Clears the modifier flags.
    void resetModifiers() { shift = ctrl = alt = command = false; }
    // Where the keyboard's lock keys are read (the window host's service unless a test sets one).
    void setKeyboardLockState(const KeyboardLockState* locks) { _locks = locks; }
    InputModifiers modifiers() const { return {ctrl, shift, alt, command}; }

    // ---- what the model reads of its session
    const QUuid sessionId;
    bool keyboardPerm() const;
    bool isViewOnly() const;
    // The peer's platform; none when the bundle is gone.
    std::optional<QString> peerPlatform() const;
    double devicePixelRatio() const { return _view.devicePixelRatio; }

    // The view's geometry, fed by the canvas side: the canvas values, the place of the remote view
    // in the window's content (leftToEdge, topToEdge), the device pixel ratio.
    struct ViewGeometry {
        CanvasCoords coords;
        double leftToEdge = 0;
        double topToEdge = 0;
        double devicePixelRatio = 1;
    };
    void setViewGeometry(const ViewGeometry& view) { _view = view; }
    const ViewGeometry& viewGeometry() const { return _view; }
    // The displays rectangle in remote coordinates; by default the bundle's current displays.
    void setDisplaysRectOverride(std::optional<QRectF> rect) { _rectOverride = rect; }
    std::optional<QRectF> displaysRect() const;
    // Auto-scroll of a canvas larger than the view, called with the view position of every move.
    std::function<void(double x, double y)> moveDesktopMouse;
    // The other remote-desktop windows and this window's frame; by default from the window's
    // multi-window manager and window control.
    std::function<QCoro::Task<QList<RemoteWindowCoords>>()> fetchOtherWindowCoords;
    std::function<std::optional<QRectF>()> readWindowFrame;

    // Peer-control protection; by default the model's own guard.
    PeerControlGuard& peerControlGuard() { return _guard; }
    void setPeerControl(PeerControlSource* source) { _peerControl = source ? source : &_guard; }

    // ---- pointer state
    Observable<bool> physicalMouse{false};
    int prevButtons = 0;
    QPointF lastPointerPos;
    bool movedSinceEnter = false;
    bool refreshWindowCoords = false;
    std::optional<QRectF> windowFrame;
    QList<RemoteWindowCoords> otherWindowCoords;

    // ---- pointer entry points (the raw pointer region)
    void onPointDownImage(const InputPointerEvent& e);
    void onPointUpImage(const InputPointerEvent& e);
    void onPointMoveImage(const InputPointerEvent& e);
    void onPointHoverImage(const InputPointerEvent& e);

    struct MouseEventMap {
        int buttons = 0;
        QString type;  // "mousedown", "mouseup", "mousemove"
    };
    MouseEventMap _getMouseEvent(const InputPointerEvent& e, const QString& type);
    void handleMouse(const MouseEventMap& evt, QPointF position, bool onExit = false);
    // A remote point for a local position (window content coordinates), or none.
    std::optional<QPoint> handlePointerDevicePos(const QString& kind, double x, double y, bool isMove, const QString& type,
                                                 bool onExit = false, int buttons = 1);
    std::optional<QPoint> _handlePointerDevicePos(const QString& kind, double x, double y, const CanvasCoords& coords,
                                                  const QRectF& rect, const QString& type, int buttons, bool onExit);
    // The pointer left the view: the last move lands on the nearest edge of the displays.
    void tryMoveEdgeOnExit(QPointF position);
    // Sends a move at lastPointerPos again.
    void refreshMousePos();
    static QPointF setNearestEdge(double x, double y, const QRectF& rect);
    bool _isInCurrentWindow(double x, double y) const;
    bool _checkPeerControlProtected(double x, double y);
    static std::optional<RemoteWindowCoords> findRemoteCoords(double x, double y, const QList<RemoteWindowCoords>& list,
                                                              double devicePixelRatio);
    // Gives every record its offset from this window's frame.
    static QList<RemoteWindowCoords> withRelativeOffsets(QList<RemoteWindowCoords> list, const QRectF& frame);
    // Fetches the other windows and this window's frame; a press started meanwhile drops the result.
    QCoro::Task<> fillRemoteCoordsAndGetCurFrame();
    // The other remote-desktop windows (each with its offset from this window's frame) and this
    // window's frame; no frame (and no list) while this window is hidden.
    struct OtherWindows {
        QList<RemoteWindowCoords> coords;
        std::optional<QRectF> frame;
    };
    QCoro::Task<OtherWindows> readRemoteCoordsAndCurFrame();
    // The keyboard focus of the view changed (a disposed page reports false): releases the keys
    // still held, forgets the handled-move mark, stops a fling and, on leave, the modifier flags.
    void enterOrLeave(bool enter);

    // ---- synthetic requests
    void sendMouse(const QString& type, MouseButtons button);
    void tap(MouseButtons button);
    void tapDown(MouseButtons button = MouseButtons::left) { sendMouse(QStringLiteral("down"), button); }
    void tapUp(MouseButtons button = MouseButtons::left) { sendMouse(QStringLiteral("up"), button); }
    void moveMouse(double x, double y);
    void scroll(int y);
    // A touch pan request: "pan_start" and "pan_end" with a local position, "pan_update" with a delta.
    void handlePointerEvent(const QString& type, QPointF position);
    // A pointer message as it is (no modifier keys), whatever the permissions.
    void sendPointerMessage(const PointerEventToTarn& message) { sendPointerText(message.toJson()); }
    // A key tap by HID usage (down, 100 ms, up) through the raw-key path, named "ui_key".
    QCoro::Task<> tapHidKey(int usage);

    // The mobile peer's navigation actions; each is also announced with mobileAction. The apps
    // action holds the middle button for 500 ms; the last three are key taps. None waits.
    void onMobileBack();
    void onMobileHome();
    void onMobileApps();
    void onMobilePower();
    void onMobileVolumeUp();
    void onMobileVolumeDown();

    // ---- wheel, trackpad and fling
    struct PanZoomEvent {
        QPointF position;     // window content coordinates
        QPointF panDelta;     // since the last update, fingers' movement, logical pixels
        double scale = 1.0;   // total pinch scale since the start
    };
    // A wheel event without a scroll phase, with the toolkit's deltas: one wheel message for each
    // whole step they complete (see WheelSteps).
    void onPointerSignalImage(QPointF pixelDelta, QPointF angleDelta);
    void onPointerPanZoomStart(const PanZoomEvent& e);
    void onPointerPanZoomUpdate(const PanZoomEvent& e);
    void onPointerPanZoomEnd(const PanZoomEvent& e);
    void waitLastFlingDone();

    WheelSteps wheelSteps;
    QPointF lastPanDelta;
    bool flingStopRequested = true;
    bool flingRunning = false;
    QPointF panRemainder;
    double lastPinchScale = 1.0;
    bool flingScheduled() const { return _flingTimer != 0; }

Q_SIGNALS:
    void changed();
    void mobileAction(const QString& which);

private:
    Clock* clock() const;
    void sendMouseText(const QString& text);
    void sendPointerText(const QString& text);
    bool inputSourceIsUi() const;
    int lockModes() const;
    void _scheduleFling(double x, double y);
    void flingStep(double x, double y);
    void cancelFlingTimer();
    QCoro::Task<> holdMobileApps();

    QPointer<FFI> _parent;
    Clock* _clock;
    ViewGeometry _view;
    std::optional<QRectF> _rectOverride;
    PeerControlGuard _guard;
    PeerControlSource* _peerControl = &_guard;
    quint64 _pressGeneration = 0;
    quint64 _flingTimer = 0;
    const KeyboardLockState* _locks = nullptr;
    // Non-modifier keys that are down, by physical key (else logical key), released with the
    // modifiers when the focus changes.
    QHash<quint64, KeyEvent> _heldKeys;
};
