/*
 * Runs one remote session inside a plain widget. The constructor creates the FFI bundle and
 * registers it and the peer's shared states under the peer id. It wires the models' signals to
 * repaints and status text, starts the session and installs the toolbar. Frames come from the
 * image model's RGBA image or from the current display's texture frame, and are painted scaled to
 * fit below a 44-pixel top row. updateInputGeometry gives the input model the same rectangle and
 * scale, so pointer positions map onto the peer's screen. Ending the session, by a disposed tab or
 * by destruction, closes the FFI asynchronously and then removes its registry entries.
 */
#include "ui/desktop/screen/session_stand_in_view.h"
#include "ui/desktop/remote/toolbar/session_toolbar_menus.h"  // stand-in toolbar host
#include "ui/desktop/remote/toolbar/overlay_toolbar_dialogs.h"  // stand-in toolbar host

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/desktop_tab_controller.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/plugin_ui_models.h"
#include "models/uri_links.h"
#include "models/window_operations.h"
#include "platform/window_control.h"
#include "ui/remote_input/raw_pointer_mouse_region.h"
#include "ui/remote_input/raw_touch_gesture_region.h"
#include "ui/desktop/widgets/popup_menu.h"
#include "ui/plugin/plugin_item.h"
#include "platform/textures.h"
#include "platform/window_host.h"
#include "ui/theme.h"
#include "ui/widgets/overlay_dialog_manager.h"
#include "ui/widgets/session_msgbox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only a JSON boolean counts; a missing key or any other type gives nullopt rather than false.
std::optional<bool> optionalBool(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// An empty string is treated like a missing key, so "password": "" passes nullopt as the password.
std::optional<QString> optionalText(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isString() && !v.toString().isEmpty() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Closes the bundle, then lets it go; the registry entry goes only while it is still this one.
QCoro::Task<> closeAndDrop(QPointer<WindowContext> ctx, std::shared_ptr<FFI> ffi, QString peerId,
                           SharedStatesToken states) {
    co_await ffi->close();
    // The window context may be destroyed while close is awaited; then nothing is removed.
    if (!ctx) co_return;
    ctx->registry().removeIfSame(peerId, ffi);
    states.removeFrom(ctx->registry());
}

}  // namespace

SessionStandInView::SessionStandInView(WindowContext& ctx, const QJsonObject& params, QWidget* parent)
    : QWidget(parent), _ctx(ctx), _peerId(params.value(QStringLiteral("id")).toString()) {
    setObjectName(QStringLiteral("sessionStandInView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Keys go to the peer as they are: no input method composes them here.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMinimumSize(480, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("sessionStatus"));
    QFont f = _status->font();
    f.setPixelSize(14);
    _status->setFont(f);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(_status, 1);
    // The display menu of the session toolbar, for now only with the plugins' items; shown once
    // a plugin described items for it.
    auto* displayMenu = new QPushButton(translate(QStringLiteral("Display")), this);
    displayMenu->setObjectName(QStringLiteral("sessionDisplayMenu"));
    displayMenu->setCursor(Qt::PointingHandCursor);
    displayMenu->setVisible(PluginUiModels::of(ctx).getLocationModel() != nullptr);
    connect(&PluginUiModels::of(ctx), &PluginUiModels::locationAdded, displayMenu, [displayMenu](const QString& location) {
        if (location == plugin_location::kRemoteToolbarDisplay) displayMenu->show();
    });
    connect(displayMenu, &QPushButton::clicked, this, [this, displayMenu] {
        QWidget* entries = LocationItem::createLocationItem(_ctx, _peerId, _ffi.get());
        spawn([](QCoro::Task<std::optional<QVariant>> menu) -> QCoro::Task<> { co_await std::move(menu); }(
                  showMenu(displayMenu, {entries}, QRect(QPoint(0, displayMenu->height()), QSize(0, 0)))),
              QStringLiteral("show the display menu"));
    });
    top->addWidget(displayMenu);
    layout->addLayout(top);

    layout->addStretch(1);

    std::optional<QUuid> sessionId;
    // A session_id that does not parse gives a null QUuid, not nullopt.
    if (const auto sid = optionalText(params, "session_id")) sessionId = QUuid::fromString(*sid);
    _ffi = std::make_shared<FFI>(ctx, sessionId);
    // The registry and _ffi share the bundle under the peer id, so other code can look it up by
    // that id.
    ctx.registry().putShared<FFI>(_peerId, _ffi);
    _states = openPeerSharedStates(ctx, _peerId);
    ConnectionTypeState::init(ctx.registry(), _peerId);

    // The session's dialogs appear over this view.
    dialogsOf(*_ffi).setOverlayState(std::make_shared<OverlayKeyState>(&ctx, this));
    // The window's one tab is this session: dialogs that close the selected tab end it here.
    if (!ctx.tabController()) {
        // A controller is created only when the window has none; otherwise _tabs stays null, and
        // the destructor clears the window's controller only while it is still this one.
        _tabs = new DesktopTabController(DesktopTabType::remoteScreen, &ctx, this);
        _tabs->add(TabInfo{_peerId, formatID(_peerId), {}, {}, true, {}, {}, {}});
        ctx.setTabController(_tabs);
        // Disposing the tab runs endSession, whose guard keeps it from running twice.
        connect(_tabs, &DesktopTabController::tabDisposed, this, [this](const QString&) { endSession(); });
    }

    FFI* ffi = _ffi.get();
    // The pointer over the frame goes to the session's input model, touch contacts to its gestures.
    auto* pointerRegion = new RawPointerMouseRegion(*ffi->inputModel, nullptr);
    pointerRegion->onPointerDown = [this](const InputPointerEvent&) { setFocus(); };
    // The last position is passed to tryMoveEdgeOnExit only while ffiModel->keyboard() is true and
    // the bundle is still held.
    pointerRegion->onExit = [this](QPointF last) {
        if (_ffi && _ffi->ffiModel->keyboard()) _ffi->inputModel->tryMoveEdgeOnExit(last);
    };
    _inputRegion = new RawTouchGestureDetectorRegion(*ffi, pointerRegion, this);
    _inputRegion->setObjectName(QStringLiteral("sessionInputRegion"));
    _inputRegion->lower();  // under the status row
    connect(ffi->imageModel.get(), &ImageModel::changed, this, [this] {
        // The status drops "Connecting..." once an image exists; input geometry is refreshed on
        // every change because the picture size may change.
        if (_ffi && _ffi->imageModel->image()) setStatus(formatID(_peerId));
        updateInputGeometry();
        update();
    });
    connect(ffi->ffiModel.get(), &FfiModel::messageBoxRequested, this,
            [this](const QString&, const QJsonObject& evt) { onMessageBox(evt); });
    installSessionMsgBoxes(*ffi, this);
    connect(ffi->ffiModel.get(), &FfiModel::changed, this, [this] { update(); });
    // Frames drawn by the core into the display's texture.
    connect(ffi->textureModel.get(), &TextureModel::changed, this, [this](int) {
        // Texture changes matter only in texture mode; in RGBA mode the image model's signal
        // drives repaints.
        if (_ffi && _ffi->imageModel->useTextureRender) {
            setStatus(formatID(_peerId));
            update();
        }
    });
    connect(&WindowHost::instance().textures(), &TextureRegistry::frameAvailable, this, [this](qint64 id) {
        // Frames of other textures are ignored; only the current display's texture triggers a
        // repaint.
        if (_ffi && _ffi->imageModel->useTextureRender && id == shownTextureId()) update();
    });
    // The canvas model calls these on demand, so they report the window's size and pixel ratio at
    // the time of each call.
    ffi->canvasModel->metrics.windowSize = [this] { return QSizeF(window()->size()); };
    ffi->canvasModel->metrics.devicePixelRatio = [this] { return devicePixelRatioF(); };

    // The status shows the formatted id followed by " - Connecting..." until the first image or
    // texture change.
    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Connecting...")));
    FfiStartOptions options;
    options.switchUuid = optionalText(params, "switch_uuid");
    options.forceRelay = optionalBool(params, "forceRelay");
    // Absent or wrongly typed optional parameters reach start as nullopt.
    ffi->start(_peerId, optionalBool(params, "isSharedPassword"), optionalText(params, "password"), options);
    spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), _peerId), QStringLiteral("install the event listener"));
    // Stand-in host of the in-session toolbar until the remote page places it.
    auto* toolbarState = new ToolbarState(ctx, this);
    // The toolbar and its state are parented to this view; the toolbar's dialogs are shown over
    // this view.
    new RemoteToolbar(ctx, _peerId, ffi, toolbarState, {}, {}, sessionToolbarMenus(_peerId, ffi, std::make_shared<OverlayToolbarDialogs>(ffi, this)), this);
    spawn(toolbarState->initShow(ffi->sessionId), QStringLiteral("read the toolbar's collapse option"));
    // The plugins describe their items for the session toolbar again.
    spawn(ctx.core().pluginSyncUi(QStringLiteral("remote")), QStringLiteral("sync the plugin ui"));
}

SessionStandInView::~SessionStandInView() {
    // The input model is told that the view is left before the bundle is released.
    if (_ffi) _ffi->inputModel->enterOrLeave(false);
    if (_tabs && _ctx.tabController() == _tabs) _ctx.setTabController(nullptr);
    // If endSession already ran, _ffi was moved out and is null, so the session is not closed a
    // second time.
    if (_ffi) spawn(closeAndDrop(&_ctx, std::move(_ffi), _peerId, std::move(_states)), QStringLiteral("close the session"));
}

void SessionStandInView::setStatus(const QString& text) { _status->setText(text); }

void SessionStandInView::onMessageBox(const QJsonObject& evt) {
    // The dialog asks; the status line keeps the gist for a glance at the window.
    const QString title = translate(evt.value(QLatin1String("title")).toString());
    const QString text = translate(evt.value(QLatin1String("text")).toString());
    // The text is preferred over the title; once the session has ended, the status keeps "Closed".
    // Example: title "Error" with empty text gives "<id> - Error".
    if (!_ended) setStatus(formatID(_peerId) + QStringLiteral(" - ") + (text.isEmpty() ? title : text));
}

void SessionStandInView::endSession() {
    // Runs at most once, and never after the bundle has been released.
    if (_ended || !_ffi) return;
    _ended = true;
    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Closed")));
    // Dialogs are dismissed while _ffi is still set; the move into closeAndDrop on the next line
    // leaves it null.
    dialogsOf(*_ffi).dismissAll();
    spawn(closeAndDrop(&_ctx, std::move(_ffi), _peerId, std::move(_states)), QStringLiteral("close the session"));
    update();
    Q_EMIT sessionClosed();
    // The window has no other tab: it goes with its session.
    if (WindowControl* control = windowControlOf(_ctx)) control->close();
}

qint64 SessionStandInView::shownTextureId() const {
    if (!_ffi) return -1;
    // A negative current display falls back to display 0; a display with no texture control gives
    // -1.
    const int display = std::max(0, _ffi->ffiModel->pi.currentDisplay);
    const auto it = _ffi->textureModel->controls.find(display);
    return it == _ffi->textureModel->controls.end() ? -1 : it->second->textureID.value();
}

QSize SessionStandInView::pictureSize() const {
    if (!_ffi) return {};
    // In texture mode the size is that of the last painted frame, so it stays empty until the
    // first texture paint.
    if (_ffi->imageModel->useTextureRender) return _textureFrameSize;
    return _ffi->imageModel->image() ? _ffi->imageModel->image()->size() : QSize();
}

QRectF SessionStandInView::imageRect() const {
    const QSize picture = pictureSize();
    // The top 44 pixels are left to the status row; updateInputGeometry uses the same offset.
    const QRectF area = QRectF(rect()).adjusted(0, 44, 0, 0);
    if (picture.isEmpty() || area.width() <= 0 || area.height() <= 0) return {};
    // The smaller ratio fits the whole picture, centred. Example: an 800×556 area and a 1920×1080
    // picture give scale min(0.4167, 0.5148) = 0.4167, a size of 800×450, and 53 pixels above and
    // below.
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void SessionStandInView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!_ffi) return;
    // The texture's latest frame is painted from the texture's own memory; the RGBA path's image
    // is read from the model at each paint.
    QImage texture;
    if (_ffi->imageModel->useTextureRender) {
        // The frame is fetched before imageRect is computed, because imageRect reads the
        // _textureFrameSize updated here.
        texture = WindowHost::instance().textures().frame(shownTextureId());
        if (!texture.isNull()) _textureFrameSize = texture.size();
    }
    const QRectF target = imageRect();
    if (target.isEmpty()) return;
    // Texture mode draws the local frame copy; RGBA mode draws the model's image, and a missing
    // image draws nothing.
    const QImage* picture = _ffi->imageModel->useTextureRender ? &texture : _ffi->imageModel->image() ? &*_ffi->imageModel->image() : nullptr;
    if (!picture || picture->isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *picture);
}

void SessionStandInView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateInputGeometry();
}

void SessionStandInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateInputGeometry();
}

void SessionStandInView::updateInputGeometry() {
    if (!_inputRegion) return;
    // This is the same area imageRect uses, so input coordinates are relative to the region's
    // top-left corner.
    const QRect area = rect().adjusted(0, 44, 0, 0);
    _inputRegion->setGeometry(area);
    if (!_ffi) return;
    InputModel::ViewGeometry view;
    // These are the region's offsets within the window.
    const QPoint inWindow = _inputRegion->mapTo(window(), QPoint(0, 0));
    view.leftToEdge = inWindow.x();
    view.topToEdge = inWindow.y();
    view.devicePixelRatio = devicePixelRatioF();
    view.coords.size.setWidth(area.width());
    view.coords.size.setHeight(area.height());
    const QRectF target = imageRect();
    const QSize picture = pictureSize();
    // Without a drawn picture, only the edges, pixel ratio and size are set, and x, y and scale
    // keep ViewGeometry's defaults. In the example above, x = 0, y = 97 − 44 = 53 and scale =
    // 800/1920.
    if (!target.isEmpty() && picture.width() > 0) {
        view.coords.x = target.left() - area.left();
        view.coords.y = target.top() - area.top();
        view.coords.scale = target.width() / picture.width();
    }
    _ffi->inputModel->setViewGeometry(view);
}

bool SessionStandInView::event(QEvent* event) {
    // Every key belongs to the peer while the view has the focus, shortcuts of this window included.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the key to this widget as a key press
        // instead of triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SessionStandInView::keyPressEvent(QKeyEvent* event) {
    // Without a bundle, keys get QWidget's default handling.
    if (!_ffi) return QWidget::keyPressEvent(event);
    // The adapter may yield no key; the event is accepted anyway, so it never propagates to the
    // parents.
    if (const auto key = _keys.adapt(*event)) _ffi->inputModel->handleRawKeyEvent(*key);
    event->accept();
}

void SessionStandInView::keyReleaseEvent(QKeyEvent* event) {
    if (!_ffi) return QWidget::keyReleaseEvent(event);
    if (const auto key = _keys.adapt(*event)) _ffi->inputModel->handleRawKeyEvent(*key);
    event->accept();
}

void SessionStandInView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (_ffi) _ffi->inputModel->enterOrLeave(true);
}

void SessionStandInView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The key adapter is reset on every focus loss, before the input model is told the view is
    // left.
    _keys.reset();
    if (_ffi) _ffi->inputModel->enterOrLeave(false);
}

// Tab and Backtab are keys of the peer while the view has the focus, not focus moves.
bool SessionStandInView::focusNextPrevChild(bool next) { return hasFocus() ? false : QWidget::focusNextPrevChild(next); }
