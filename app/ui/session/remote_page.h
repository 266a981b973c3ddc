#pragma once
// The content of one tab of a remote-desktop window: it owns the session's model bundle from the
// moment the tab opens until the tab closes, registers it under the peer id, starts the session,
// and shows it in layers: the remote image and cursor, the in-session toolbar (set from outside
// with setToolbar), and the overlay that carries the session's dialogs. It routes the keyboard
// focus and the pointer's enter and leave to the session's input model, follows the window's
// focus, minimise, maximise and restore, and on disposal closes the bundle, or keeps the core
// session open when the tab moved to another window (closeSessionOnDispose).
//
// Layers, bottom to top: the body inside the blockable overlay (the remote image, the peer's
// cursor and the quality monitor panel, with the overlay's blocking layer above them), the mobile
// action bar of an Android peer, the toolbar, and the overlay of the session's dialogs and chat.

#include "foundation/observable.h"
#include "models/session/shared_states.h"
#include "ui/windows/window_method_handlers.h"
#include "ui/input/qt_key_adapter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BlockableOverlay;
class BlockableOverlayState;
class CursorPaint;
class DesktopTabController;
class DraggableMobileActions;
class FFI;
class ImagePaint;
class KeepAwakeHold;
class QualityMonitor;
class ToolbarState;
class WindowContext;
enum class WindowEvent;

// The window-wide map from peer id to "close the core session when the page goes". An absent
// entry counts as true; only a tab hand-over writes false, and the page's disposal removes it.
struct CloseSessionOnDispose {
    QHash<QString, bool> entries;
    static CloseSessionOnDispose& of(WindowContext& ctx);
    // The entry of the peer, removed; true when there was none.
    bool take(const QString& peerId);
};

class RemotePage : public QWidget {
    Q_OBJECT
public:
    RemotePage(WindowContext& ctx, const SessionTabRequest& request, DesktopTabController* tabs, QWidget* parent = nullptr);
    ~RemotePage() override;

    static constexpr const char* kFocusNodeLabel = "rawkeyFocusNode";

    FFI* ffi() const { return _ffi.get(); }
    std::shared_ptr<FFI> sharedFfi() const { return _ffi; }
    QString peerId() const { return _peerId; }
    QString sessionId() const;
    ImagePaint* imagePaint() const { return _imagePaint; }
    CursorPaint* cursorPaint() const { return _cursorPaint; }
    QWidget* imageArea() const { return _imageArea; }
    QWidget* toolbar() const { return _toolbar; }
    // The state of the tab's toolbar (shown or collapsed, pinned).
    ToolbarState* toolbarState() const;
    BlockableOverlay* blockableOverlay() const { return _blockableOverlay; }
    const std::shared_ptr<BlockableOverlayState>& overlayState() const { return _overlayState; }
    QualityMonitor* qualityMonitor() const { return _qualityMonitor; }
    // The mobile action bar; only while an Android peer's session shows it.
    DraggableMobileActions* mobileActions() const;
    bool windowBlurred() const { return _windowBlur; }
    Observable<bool>& cursorOverImage() { return _cursorOverImage; }

    // The in-session toolbar: shown at the top of the image, above it. The page keeps it in the
    // layer order the session's state asks for (under the dialogs until the peer information
    // arrived, above the waiting dialog afterwards).
    void setToolbar(QWidget* toolbar);
    // The toolbar's pointer listener: called with true when the pointer enters the image and
    // false when it leaves. Unregistering with another key leaves the listener alone.
    void registerToolbarListener(int key, std::function<void(bool)> listener);
    void unregisterToolbarListener(int key);

    // The pointer entered or left the remote image (the input region calls them).
    void enterView();
    void leaveView(QPointF lastPosition);
    // A pointer press on the image.
    void onPointerDown();
    // A window event of this window: minimising lets the display sleep, maximising and restoring
    // keep it awake again; restoring also ends the blurred state.
    void onWindowEvent(WindowEvent event);
    // Whether the page keeps the display awake now (from its start until minimised or disposed).
    bool keepsDisplayAwake() const { return _keepAwake != nullptr; }

Q_SIGNALS:
    // The pointer entered (true) or left (false) the remote image.
    void pointerOverImageChanged(bool over);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void afterFirstFrame();
    // Whether the view itself is the window's focus widget (not a child of it).
    bool viewHasFocus() const;
    // A key event that reached the page: sent to the peer when the view has the focus, kept from
    // everyone else in any case. False when the session is gone.
    bool forwardKey(QKeyEvent* event);
    void onFocusChange(bool focused);
    void updateLayers();
    void updateInputGeometry();
    void scheduleViewStyleUpdate();
    void layoutChildren();
    void placeQualityMonitor();
    void syncMobileActions();
    // Once the peer information is in and the first image has arrived, the session's dialogs go
    // and the overlay starts unblocked, unless the toolbar changed privacy mode within 3 s.
    void onBodyShown();
    void keepDisplayAwake(bool on);
    Observable<bool>& observed(Observable<bool>* shared, Observable<bool>& fallback);

    QPointer<WindowContext> _ctx;
    QString _peerId;
    QPointer<DesktopTabController> _tabs;
    std::shared_ptr<FFI> _ffi;
    SharedStatesToken _states;
    QtKeyAdapter _keys;
    bool _windowBlur = false;
    Observable<bool> _cursorOverImage{false};
    // Used when the peer's shared states are not registered (never for a tab of its own).
    Observable<bool> _ownShowRemoteCursor{false};
    Observable<bool> _ownZoomCursor{false};
    Observable<bool> _ownRemoteCursorMoved{false};
    Observable<bool> _ownKeyboardEnabled{true};
    Observable<bool>* _showRemoteCursor = nullptr;
    Observable<bool>* _zoomCursor = nullptr;
    Observable<bool>* _remoteCursorMoved = nullptr;
    Observable<bool>* _keyboardEnabled = nullptr;
    std::optional<int> _toolbarListenerKey;
    std::function<void(bool)> _toolbarListener;
    std::shared_ptr<BlockableOverlayState> _overlayState;
    BlockableOverlay* _blockableOverlay = nullptr;
    QWidget* _imageArea = nullptr;
    QualityMonitor* _qualityMonitor = nullptr;
    QPointer<DraggableMobileActions> _mobileActions;
    QPointer<ToolbarState> _toolbarState;
    ImagePaint* _imagePaint = nullptr;
    CursorPaint* _cursorPaint = nullptr;
    QPointer<QWidget> _toolbar;
    bool _viewStyleQueued = false;
    // Held from the page's start until it is minimised or its session closed.
    std::shared_ptr<KeepAwakeHold> _keepAwake;
};
