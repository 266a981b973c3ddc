#include "ui/session/remote_page.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/draggable_positions.h"
#include "models/session/ffi_model.h"
#include "models/display/image_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/plugins/plugin_ui_models.h"
#include "models/display/quality_monitor_model.h"
#include "models/session/recording_model.h"
#include "models/display/remote_window_coords.h"
#include "models/windows/state_model.h"
#include "models/display/texture_model.h"
#include "models/windows/window_operations.h"
#include "platform/display_wake.h"
#include "platform/window_control.h"
#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_state.h"
#include "ui/cm/chat_window.h"
#include "ui/session/blockable_overlay.h"
#include "ui/session/draggable.h"
#include "ui/display/quality_monitor.h"
#include "ui/toolbar/session_toolbar_menus.h"
#include "ui/toolbar/overlay_toolbar_dialogs.h"
#include "ui/toolbar/remote_toolbar.h"
#include "ui/display/image_paint.h"
#include "ui/input/kb_layout_type_chooser.h"
#include "ui/widgets/popup_menu.h"
#include "ui/plugins/plugin_item.h"
#include "ui/input/raw_pointer_mouse_region.h"
#include "ui/input/raw_touch_gesture_region.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/session/session_msgbox.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// The page's end, after its widgets went: close the bundle (keeping the core session open for a
// tab that moved), dismiss the session's dialogs, let the display sleep again, then drop the
// registry entry and the peer's states, each only while it is still this page's.
QCoro::Task<> disposeSession(QPointer<WindowContext> ctx, std::shared_ptr<FFI> ffi, QString peerId, SharedStatesToken states,
                             bool closeSession, std::shared_ptr<KeepAwakeHold> keepAwake) {
    co_await ffi->close(closeSession);
    if (ffi->hasDialogManager()) ffi->dialogManager().dismissAll();
    keepAwake.reset();
    if (!ctx) co_return;
    ctx->registry().removeIfSame(peerId, ffi);
    states.removeFrom(ctx->registry());
}

}  // namespace

CloseSessionOnDispose& CloseSessionOnDispose::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<CloseSessionOnDispose>(
        QStringLiteral("closeSessionOnDispose"), [] { return std::make_unique<CloseSessionOnDispose>(); }, /*permanent=*/true);
}

bool CloseSessionOnDispose::take(const QString& peerId) {
    const auto it = entries.find(peerId);
    if (it == entries.end()) return true;
    const bool value = *it;
    entries.erase(it);
    return value;
}

RemotePage::RemotePage(WindowContext& ctx, const SessionTabRequest& request, DesktopTabController* tabs, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _peerId(request.id), _tabs(tabs) {
    setObjectName(QStringLiteral("remotePage"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QLatin1String(kFocusNodeLabel));
    // Keys go to the peer as they are: no input method composes them here.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    _states = openPeerSharedStates(ctx, _peerId);
    InstanceRegistry& registry = ctx.registry();
    _showRemoteCursor = &observed(ShowRemoteCursorState::find(registry, _peerId), _ownShowRemoteCursor);
    _zoomCursor = &observed(PeerBoolOption::find(registry, kZoomCursorOption, _peerId), _ownZoomCursor);
    _remoteCursorMoved = &observed(RemoteCursorMovedState::find(registry, _peerId), _ownRemoteCursorMoved);
    _keyboardEnabled = &observed(KeyboardEnabledState::find(registry, _peerId), _ownKeyboardEnabled);

    std::optional<QUuid> sessionId;
    if (request.sessionId) sessionId = QUuid::fromString(*request.sessionId);
    _ffi = std::make_shared<FFI>(ctx, sessionId);
    registry.putShared<FFI>(_peerId, _ffi);
    FFI* ffi = _ffi.get();

    // The session's dialogs and its chat window appear over this page, above the toolbar once the
    // peer information is in; the chat window blocks the body below while it is active.
    _overlayState = std::make_shared<BlockableOverlayState>(&ctx);
    _overlayState->setKey(this);
    _overlayState->applyFfi(*ffi);
    installSessionMsgBoxes(*ffi, this);

    QPointer<RemotePage> self(this);
    QPointer<WindowContext> c(&ctx);
    // The session's chat window floats over this page, on the overlay of its dialogs, off the
    // toolbar's bar and handle (the overlay covers the page: the page's coordinates are its own).
    attachChatWindow(
        ctx, *ffi->chatModel,
        [self]() -> OverlayHost* { return self && self->_overlayState ? self->_overlayState->state() : nullptr; },
        [self]() -> QRegion {
            QWidget* bar = self ? self->_toolbar.data() : nullptr;
            if (!bar || !bar->isVisible()) return {};
            return (bar->mask().isEmpty() ? QRegion(bar->rect()) : bar->mask()).translated(bar->pos());
        },
        this);
    ffi->imageModel->addCallbackOnFirstImage([self, c](const QString&) {
        if (!self || !c || !self->_ffi) return;
        spawn(showKBLayoutTypeChooserIfNeeded(*c, self->_ffi->ffiModel->pi.platform, dialogsOf(*self->_ffi)),
              QStringLiteral("show the keyboard layout chooser"));
    });

    // The body: the image area (the painted screen with the input regions around it), the peer's
    // cursor and the quality monitor panel.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("remotePageBody"));
    _imageArea = new QWidget(body);
    _imageArea->setObjectName(QStringLiteral("remoteImageArea"));
    ImagePaint::Params paint;
    paint.ffi = ffi;
    paint.zoomCursor = _zoomCursor;
    paint.cursorOverImage = &_cursorOverImage;
    paint.keyboardEnabled = _keyboardEnabled;
    paint.remoteCursorMoved = _remoteCursorMoved;
    paint.listenerBuilder = [self, ffi](QWidget* surface) -> QWidget* {
        auto* pointer = new RawPointerMouseRegion(*ffi->inputModel, surface);
        pointer->onEnter = [self](QPointF) {
            if (self) self->enterView();
        };
        pointer->onExit = [self](QPointF last) {
            if (self) self->leaveView(last);
        };
        pointer->onPointerDown = [self](const InputPointerEvent&) {
            if (self) self->onPointerDown();
        };
        auto* touch = new RawTouchGestureDetectorRegion(*ffi, pointer);
        touch->setObjectName(QStringLiteral("remoteInputRegion"));
        // Touch pans and taps move the peer's cursor.
        touch->gestures().setCursor(&ffi->cursorModel->touchCursor());
        return touch;
    };
    _imagePaint = new ImagePaint(paint, _imageArea);
    connect(_imagePaint, &ImagePaint::scrolled, this, [this] { updateInputGeometry(); });
    // The remote cursor layer exists only while the frames do not carry the cursor.
    _cursorPaint = new CursorPaint(ffi, _zoomCursor, _imageArea);
    auto syncCursorLayer = [this] {
        if (!_ffi) return;
        const bool shown = !_ffi->canvasModel->cursorEmbedded() && _showRemoteCursor->value() && _remoteCursorMoved->value();
        _cursorPaint->setVisible(shown);
    };
    for (Observable<bool>* o : {_showRemoteCursor, _remoteCursorMoved}) connect(o, &ObservableBase::changed, this, syncCursorLayer);
    connect(ffi->ffiModel.get(), &FfiModel::changed, this, syncCursorLayer);
    syncCursorLayer();

    // The figures of the connection, over the image's top-right corner; the pointer goes through
    // the panel to the image below.
    _qualityMonitor = new QualityMonitor(ffi->qualityMonitorModel.get(), _imageArea);
    connect(ffi->qualityMonitorModel.get(), &QualityMonitorModel::changed, this, [this] { placeQualityMonitor(); });
    _blockableOverlay = new BlockableOverlay(body, _overlayState, this);
    // The overlay's dialogs belong to the whole page, toolbar included.
    _overlayState->setKey(this);

    connect(ffi->canvasModel.get(), &CanvasModel::changed, this, [this] { updateInputGeometry(); });
    connect(&ffi->ffiModel->pi.isSet, &ObservableBase::changed, this, [this] {
        updateLayers();
        if (_ffi && _ffi->ffiModel->pi.isSet.value()) {
            _ffi->textureModel->updateCurrentDisplay(_ffi->ffiModel->pi.currentDisplay);
            scheduleViewStyleUpdate();
        }
    });
    connect(&ffi->ffiModel->waitForFirstImage, &ObservableBase::changed, this, [this] {
        updateLayers();
        syncMobileActions();
        if (_ffi && _ffi->ffiModel->pi.isSet.value() && !_ffi->ffiModel->waitForFirstImage.value()) onBodyShown();
    });
    connect(&ffi->ffiModel->pi.isSet, &ObservableBase::changed, this, [this] { syncMobileActions(); });
    connect(ffi->ffiModel.get(), &FfiModel::changed, this, [this] { syncMobileActions(); });
    connect(&dialogsOf(*ffi).mobileActionsOverlayVisible(), &ObservableBase::changed, this, [this] { syncMobileActions(); });
    if (auto* display = CurrentDisplayState::find(registry, _peerId)) {
        connect(display, &ObservableBase::changed, this, [this, display] {
            if (_ffi && _ffi->ffiModel->pi.isSet.value()) _ffi->textureModel->updateCurrentDisplay(display->value());
        });
    }

    CanvasModel& canvas = *ffi->canvasModel;
    // The canvas measures the image area; the window's edges are its own.
    canvas.metrics.windowSize = [self]() -> QSizeF {
        if (!self || !self->_ffi) return {};
        const CanvasModel& m = *self->_ffi->canvasModel;
        return QSizeF(self->_imageArea->size()) +
               QSizeF(m.leftToEdge() + m.rightToEdge(), m.topToEdge() + m.bottomToEdge());
    };
    canvas.metrics.devicePixelRatio = [self] { return self ? self->devicePixelRatioF() : 1.0; };
    ffi->inputModel->moveDesktopMouse = [self](double x, double y) {
        if (self && self->_ffi) self->_ffi->canvasModel->moveDesktopMouse(x, y);
    };

    FfiStartOptions options;
    options.switchUuid = request.switchUuid;
    options.forceRelay = request.forceRelay;
    options.tabWindowId = request.tabWindowId;
    options.display = request.display;
    if (!request.displays.isEmpty()) options.displays = request.displays;
    ffi->start(_peerId, request.isSharedPassword, request.password, options);
    // Shown before any answer of the session can arrive, so that the session's own boxes replace
    // it; Cancel closes the selected tab.
    ffi->dialogManager().showLoading(QStringLiteral("Connecting..."), [c] {
        if (c) closeConnection(c);
    });

    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    keepDisplayAwake(true);
    spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), _peerId), QStringLiteral("install the event listener"));
    // The plugins describe their items for the session toolbar again.
    spawn(ctx.core().pluginSyncUi(QStringLiteral("remote")), QStringLiteral("sync the plugin ui"));
    spawn(ffi->qualityMonitorModel->checkShowQualityMonitor(ffi->sessionId), QStringLiteral("read the quality monitor toggle"));
    dialogsOf(*ffi).loadMobileActionsOverlayVisible();
    if (WindowControl* control = windowControlOf(ctx)) connect(control, &WindowControl::windowEvent, this, &RemotePage::onWindowEvent);
    // The in-session toolbar: the whole bar once the remote image is first built.
    auto* toolbarState = new ToolbarState(ctx, this);
    _toolbarState = toolbarState;
    setToolbar(new RemoteToolbar(
        ctx, _peerId, ffi, toolbarState,
        [self](const void* key, RemoteToolbar::PointerListener listener) {
            if (self) self->registerToolbarListener(int(qHash(quintptr(key))), std::move(listener));
        },
        [self](const void* key) {
            if (self) self->unregisterToolbarListener(int(qHash(quintptr(key))));
        },
        sessionToolbarMenus(_peerId, ffi, std::make_shared<OverlayToolbarDialogs>(ffi, this))));
    ffi->imageModel->addCallbackOnFirstImage([state = QPointer<ToolbarState>(toolbarState), session = QPointer<FFI>(ffi)](const QString&) {
        if (state && session) spawn(state->initShow(session->sessionId), QStringLiteral("read the toolbar's collapse option"));
    });
    updateLayers();
}

RemotePage::~RemotePage() {
    // The toolbar unregisters its pointer listener from this page while the page is whole.
    delete _toolbar.data();
    if (!_ffi) return;
    const bool closeSession = _ctx ? CloseSessionOnDispose::of(*_ctx).take(_peerId) : true;
    qDebug().noquote() << QStringLiteral("REMOTE PAGE dispose session %1 %2").arg(sessionId(), _peerId);
    FFI* ffi = _ffi.get();
    spawn(ffi->textureModel->onRemotePageDispose(closeSession), QStringLiteral("free the textures"));
    ffi->inputModel->enterOrLeave(false);
    ffi->imageModel->disposeImage();
    ffi->cursorModel->disposeImages();
    ffi->recordingModel->onClose();
    ffi->canvasModel->metrics = {};
    ffi->inputModel->moveDesktopMouse = {};
    ffi->canvasModel->horizontal.attached = {};
    ffi->canvasModel->vertical.attached = {};
    spawn(disposeSession(_ctx, std::move(_ffi), _peerId, std::move(_states), closeSession, std::move(_keepAwake)),
          QStringLiteral("close the session"));
}

Observable<bool>& RemotePage::observed(Observable<bool>* shared, Observable<bool>& fallback) { return shared ? *shared : fallback; }

ToolbarState* RemotePage::toolbarState() const { return _toolbarState; }

DraggableMobileActions* RemotePage::mobileActions() const { return _mobileActions; }

QString RemotePage::sessionId() const { return _ffi ? _ffi->sessionIdText() : QString(); }

void RemotePage::afterFirstFrame() {
    if (!_ffi || !_ctx) return;
    QPointer<WindowContext> c = _ctx;
    QPointer<DesktopTabController> tabs = _tabs;
    try {
        _showRemoteCursor->set(_ctx->core().sessionGetToggleOptionSync(_ffi->sessionId, QStringLiteral("show-remote-cursor")));
        _zoomCursor->set(_ctx->core().sessionGetToggleOptionSync(_ffi->sessionId, kZoomCursorOption));
    } catch (...) {
        qDebug().noquote() << "Failed to read the cursor toggles: " + currentExceptionText();
    }
    if (tabs && tabs->onSelected) tabs->onSelected(_peerId);
}

void RemotePage::setToolbar(QWidget* toolbar) {
    if (_toolbar == toolbar) return;
    if (_toolbar) _toolbar->deleteLater();
    _toolbar = toolbar;
    if (_toolbar) {
        // A toolbar that hid itself on purpose stays hidden.
        const bool hidden = _toolbar->testAttribute(Qt::WA_WState_ExplicitShowHide) && _toolbar->isHidden();
        _toolbar->setParent(this);
        if (!hidden) _toolbar->show();
    }
    layoutChildren();
    updateLayers();
}

void RemotePage::registerToolbarListener(int key, std::function<void(bool)> listener) {
    _toolbarListenerKey = key;
    _toolbarListener = std::move(listener);
}

void RemotePage::unregisterToolbarListener(int key) {
    if (_toolbarListenerKey != key) return;
    _toolbarListenerKey.reset();
    _toolbarListener = {};
}

void RemotePage::enterView() {
    _cursorOverImage.set(true);
    if (_ctx) spawn(_ctx->core().hostStopSystemKeyPropagate(false), QStringLiteral("stop system key propagation"));
    Q_EMIT pointerOverImageChanged(true);
    if (_toolbarListener) {
        try {
            _toolbarListener(true);
        } catch (...) {
        }
    }
}

void RemotePage::leaveView(QPointF lastPosition) {
    if (_ffi && _ffi->ffiModel->keyboard()) _ffi->inputModel->tryMoveEdgeOnExit(lastPosition);
    _cursorOverImage.set(false);
    if (_ctx) spawn(_ctx->core().hostStopSystemKeyPropagate(true), QStringLiteral("stop system key propagation"));
    Q_EMIT pointerOverImageChanged(false);
    if (_toolbarListener) {
        try {
            _toolbarListener(false);
        } catch (...) {
        }
    }
}

void RemotePage::onPointerDown() {
    if (_windowBlur) {
        qDebug().noquote() << "Unexpected status: onPointerDown is triggered while the remote window is in blur status";
        _windowBlur = false;
    }
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
}

void RemotePage::onFocusChange(bool focused) {
    qDebug().noquote() << QStringLiteral("onFocusChange(window active:%1) %2")
                              .arg(!_windowBlur ? QStringLiteral("true") : QStringLiteral("false"),
                                   focused ? QStringLiteral("true") : QStringLiteral("false"));
    if (!_ffi) return;
    if (_windowBlur) {
        QPointer<RemotePage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->hasFocus()) self->clearFocus();
        });
        _ffi->inputModel->enterOrLeave(false);
        return;
    }
    _ffi->inputModel->enterOrLeave(focused);
}

void RemotePage::keepDisplayAwake(bool on) {
    if (!on) _keepAwake.reset();
    else if (!_keepAwake) _keepAwake = std::make_shared<KeepAwakeHold>();
}

void RemotePage::onWindowEvent(WindowEvent event) {
    switch (event) {
    case WindowEvent::minimize: keepDisplayAwake(false); break;
    case WindowEvent::maximize: keepDisplayAwake(true); break;
    case WindowEvent::restore:
        _windowBlur = false;
        keepDisplayAwake(true);
        break;
    case WindowEvent::focus:
        _windowBlur = false;
        if (_ctx) _ctx->state().isFocused.set(true);
        break;
    case WindowEvent::blur:
        _windowBlur = true;
        if (hasFocus()) clearFocus();
        if (_ctx) _ctx->state().isFocused.set(false);
        break;
    default: break;
    }
}

void RemotePage::onBodyShown() {
    if (!_ffi || !_overlayState) return;
    const QDateTime now = QDateTime::currentDateTime();
    if (togglePrivacyModeTime().msecsTo(now) <= 3000) return;
    if (_ffi->hasDialogManager()) _ffi->dialogManager().dismissAll();
    _overlayState->setMiddleBlocked(false);
}

// Before the peer information arrives the dialogs lie above the toolbar; afterwards the toolbar
// lies above them, so that it stays usable while the session waits for its first image.
void RemotePage::updateLayers() {
    if (!_ffi) return;
    OverlayHost* host = OverlayHost::of(this);
    const bool peerInfo = _ffi->ffiModel->pi.isSet.value();
    if (_toolbar) {
        if (peerInfo) _toolbar->raise();
        else if (host && host->parentWidget() == this) host->raise();
    }
}

// The mobile action bar of an Android peer, between the body and the toolbar, while the session's
// flag asks for it; not while the session waits for its first image.
void RemotePage::syncMobileActions() {
    if (!_ffi || !_ctx) return;
    const FfiModel& model = *_ffi->ffiModel;
    const bool waiting = model.pi.isSet.value() && model.waitForFirstImage.value();
    const bool shown = !waiting && model.pi.platform == QLatin1String("Android") &&
                       dialogsOf(*_ffi).mobileActionsOverlayVisible().value();
    if (!shown) {
        // Its own hide button may be what asked: the bar goes once that press is handled.
        if (_mobileActions) {
            _mobileActions->hide();
            _mobileActions->deleteLater();
            _mobileActions = nullptr;
        }
        return;
    }
    if (_mobileActions) return;
    QPointer<FFI> ffi(_ffi.get());
    _mobileActions = makeDraggableMobileActions(*_ffi, DraggablePositions::of(*_ctx).mobileActions, [ffi] {
        if (ffi) dialogsOf(*ffi).setMobileActionsOverlayVisible(false);
    }, this);
    _mobileActions->setGeometry(rect());
    if (_toolbar) _mobileActions->stackUnder(_toolbar);
    _mobileActions->show();
}

void RemotePage::placeQualityMonitor() {
    if (!_qualityMonitor) return;
    constexpr int kInset = 10;
    _qualityMonitor->move(_imageArea->width() - _qualityMonitor->width() - kInset, kInset);
    _qualityMonitor->raise();
}

void RemotePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void RemotePage::layoutChildren() {
    _blockableOverlay->setGeometry(rect());
    _blockableOverlay->content()->setGeometry(rect());
    _imageArea->setGeometry(rect());
    if (_mobileActions) _mobileActions->setGeometry(rect());
    placeQualityMonitor();
    _imagePaint->setGeometry(_imageArea->rect());
    _cursorPaint->setGeometry(_imageArea->rect());
    if (_toolbar) {
        const QSize hint = _toolbar->sizeHint().boundedTo(size());
        _toolbar->setGeometry((width() - hint.width()) / 2, 0, hint.width(), hint.height());
    }
    updateInputGeometry();
    scheduleViewStyleUpdate();
}

// The view style follows the size of the image area, one turn after the layout.
void RemotePage::scheduleViewStyleUpdate() {
    if (_viewStyleQueued || !_ffi) return;
    _viewStyleQueued = true;
    QPointer<RemotePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_ffi) return;
        self->_viewStyleQueued = false;
        spawn(self->_ffi->canvasModel->updateViewStyle(), QStringLiteral("update the view style"));
    });
}

void RemotePage::updateInputGeometry() {
    if (!_ffi) return;
    InputModel::ViewGeometry view;
    const QPoint inWindow = _imagePaint->mapTo(window(), QPoint(0, 0));
    view.leftToEdge = inWindow.x();
    view.topToEdge = inWindow.y();
    view.devicePixelRatio = devicePixelRatioF();
    _ffi->canvasModel->updateScrollPercent();
    view.coords = CanvasCoords::fromCanvasModel(*_ffi->canvasModel);
    view.coords.size = QSizeF(_imagePaint->size());
    _ffi->inputModel->setViewGeometry(view);
}

// Only the keys the view itself receives belong to the peer. A child with the focus (the chat
// input, a control on the overlay) keeps its keys, also those it ignores and passes up here: they
// go neither to the peer nor further up the window, and the window's shortcuts stay its own.
bool RemotePage::viewHasFocus() const { return window()->focusWidget() == this; }

bool RemotePage::event(QEvent* event) {
    // While the view has the focus every key belongs to the peer, shortcuts of this window included.
    if (event->type() == QEvent::ShortcutOverride && viewHasFocus()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool RemotePage::forwardKey(QKeyEvent* event) {
    if (!_ffi) return false;
    if (viewHasFocus()) {
        if (const auto key = _keys.adapt(*event)) _ffi->inputModel->handleRawKeyEvent(*key);
    }
    event->accept();
    return true;
}

void RemotePage::keyPressEvent(QKeyEvent* event) {
    if (!forwardKey(event)) QWidget::keyPressEvent(event);
}

void RemotePage::keyReleaseEvent(QKeyEvent* event) {
    if (!forwardKey(event)) QWidget::keyReleaseEvent(event);
}

void RemotePage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    onFocusChange(true);
}

void RemotePage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    _keys.reset();
    onFocusChange(false);
}

// Tab and Backtab are keys of the peer while the page has the focus, not focus moves.
bool RemotePage::focusNextPrevChild(bool next) { return hasFocus() ? false : QWidget::focusNextPrevChild(next); }
