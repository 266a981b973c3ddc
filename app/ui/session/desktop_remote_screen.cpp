/*
 * Builds the window page that holds a window's remote-session tabs. DesktopRemoteScreen prepares
 * the input source and the draggable positions, then hosts a ConnectionTabPage. That page creates
 * the window's tab controller, registers it on the WindowContext, opens the first tab from the
 * window parameters, and fills SessionTabPageHooks so other code can add tabs, look up session
 * ids, fetch cached peer data and read the remote window's coordinates. Each tab is a RemotePage
 * labelled by a TabLabelRow that shows a security icon and an unread count; a secondary press
 * opens a menu built by `tabMenuEntries`. When the last tab goes, the window is asked repeatedly
 * to close.
 */
#include "ui/session/desktop_remote_screen.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/input/input_model.h"
#include "models/session/draggable_positions.h"
#include "models/session/ffi_model.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/physical_pixels.h"
#include "models/display/remote_window_coords.h"
#include "models/windows/resize_edges.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"
#include "models/toolbar/toolbar_state.h"
#include "models/windows/window_close_rules.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"
#include "models/windows/window_operations.h"
#include "models/windows/windows_target.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "ui/session/popup_menu_entries.h"
#include "ui/session/remote_page.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/drag_to_resize_area.h"
#include "ui/widgets/popup_menu.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "ui/home/home_tab.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_action_dialogs.h"
#include "ui/widgets/unread_badge.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The row of a tab label. The tab framework lets the pointer pass through a label's content to
// its tab, so the row watches the tab it lies in: a mouse press of the secondary button alone
// opens the tab menu, and a tooltip asked for over the security icon shows the connection.
class TabLabelRow : public QWidget {
public:
    // Receives the press position in this row's coordinates.
    std::function<void(QPoint)> onSecondaryPress;
    // Tooltips are answered only while this label is visible.
    QPointer<QWidget> securityIcon;

protected:
    bool event(QEvent* event) override {
        // The label is built before it is placed in a tab, so the watched tab is looked up again
        // each time the parent changes.
        if (event->type() == QEvent::ParentChange) watchTab();
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the watched tab's events are handled here; returning false lets every event
        // continue as usual.
        if (watched != _tab) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A press with no device counts as a mouse press; touch and pen presses are ignored.
            const bool mouse = !me->device() || me->device()->type() == QInputDevice::DeviceType::Mouse;
            // `buttons()` must equal the right button alone, so a right press while another button
            // is held does not open the menu.
            if (mouse && me->buttons() == Qt::RightButton && onSecondaryPress) {
                onSecondaryPress(mapFrom(_tab, me->position().toPoint()));
                // The press is consumed, so the tab does not receive it.
                return true;
            }
        } else if (event->type() == QEvent::ToolTip && securityIcon && securityIcon->isVisible()) {
            auto* he = static_cast<QHelpEvent*>(event);
            // The icon's rectangle is mapped into tab coordinates, because the help event's
            // position is relative to the tab.
            const QRect icon(securityIcon->mapTo(_tab, QPoint(0, 0)), securityIcon->size());
            if (icon.contains(he->pos())) {
                QToolTip::showText(he->globalPos(), securityIcon->toolTip(), _tab);
                return true;
            }
        }
        return false;
    }

private:
    void watchTab() {
        QWidget* tab = parentWidget();
        while (tab && !qobject_cast<DesktopTabButton*>(tab)) tab = tab->parentWidget();
        // When the tab is unchanged nothing moves; otherwise the filter leaves the old tab and
        // goes on the new one.
        if (tab == _tab) return;
        if (_tab) _tab->removeEventFilter(this);
        _tab = tab;
        if (_tab) _tab->installEventFilter(this);
    }

    // A QPointer, so a destroyed tab reads as null and is never unfiltered through a dangling
    // pointer.
    QPointer<QWidget> _tab;
};

std::optional<SessionTabRequest> requestFromParams(const QJsonObject& params) {
    // Parameters without a string "id" give no first tab and log nothing.
    if (!params.value(QStringLiteral("id")).isString()) return std::nullopt;
    QString error;
    // The object is serialized again to compact JSON because the reader parses text; a parse
    // failure is logged and gives nullopt.
    auto request = readSessionTabRequest(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)), &error);
    if (!request) qDebug().noquote() << "Failed to read the window's parameters: " + error;
    return request;
}

// Asks the window to close until it is hidden or a tab came back.
QCoro::Task<> loopCloseWindow(QPointer<WindowContext> ctx, QPointer<DesktopTabController> controller) {
    for (int i = 0; i < ConnectionTabPage::kCloseLoopAttempts; ++i) {
        // The loop stops early when the context or controller is gone, or when a tab was added in
        // the meantime.
        if (!ctx || !controller || controller->length() > 0) co_return;
        WindowControl* control = windowControlOf(*ctx);
        // It also stops once the window has no control or is already hidden.
        if (!control || !control->isVisible()) co_return;
        control->close();
        // Pauses between attempts; the attempt count bounds the whole loop.
        co_await ctx->clock()->sleepFor(ConnectionTabPage::kCloseLoopPauseMs, ctx);
    }
}

// "Move tab to new window": the main window opens a window for the session, which takes the tab
// over; the menu closes once the main window answered.
QCoro::Task<> moveTabToNewWindow(QPointer<WindowContext> ctx, QString request, std::function<void()> dismissMenu) {
    if (!ctx) co_return;
    // The menu is dismissed only after the main window's call returns.
    co_await WindowHost::instance().invokeMethod(*ctx, WindowHost::kMainWindowId, QStringLiteral("move_tab_to_new_window"), request);
    dismissMenu();
}

void refreshRemoteCount(WindowContext& ctx, DesktopTabController* controller) {
    // Sets the count to the number of tabs, or 0 with no controller; this does nothing when the
    // count state is not registered.
    if (Observable<int>* count = RemoteCountState::find(ctx)) count->set(controller ? controller->length() : 0);
}

}  // namespace

// Only "secure" exactly counts as encrypted and only "_relay" as relayed; any other value gives
// the unencrypted or direct wording, e.g. ("secure", "_relay") gives "Relayed and encrypted
// connection".
QString ConnectionTabPage::connectionText(const QString& secure, const QString& direct) {
    const bool isSecure = secure == QLatin1String("secure");
    const bool relayed = direct == QLatin1String("_relay");
    if (isSecure) return relayed ? QStringLiteral("Relayed and encrypted connection") : QStringLiteral("Direct and encrypted connection");
    return relayed ? QStringLiteral("Relayed and unencrypted connection") : QStringLiteral("Direct and unencrypted connection");
}

QString ConnectionTabPage::fingerprintText(const QString& fingerprint) {
    // An empty fingerprint shows "N/A"; one longer than 40 characters is split over two lines.
    if (fingerprint.isEmpty()) return QStringLiteral("N/A");
    if (fingerprint.size() > 40) return fingerprint.left(39) + QLatin1Char('\n') + fingerprint.mid(40);
    return fingerprint;
}

ConnectionTabPage::ConnectionTabPage(WindowContext& ctx, const QJsonObject& params, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _windowId(params.value(QStringLiteral("windowId")).toInt(WindowHost::windowIdOf(ctx))) {
    setObjectName(QStringLiteral("connectionTabPage"));
    _controller = new DesktopTabController(DesktopTabType::remoteScreen, &ctx, this);
    // The destructor clears this registration only while the context still holds this controller.
    ctx.setTabController(_controller);
    RemoteCountState::init(ctx);

    const std::optional<QRectF> screenRect = parseParamScreenRect(params.toVariantMap());
    // When the parameters carry a screen rectangle, the window is moved there and made fullscreen
    // in the background.
    if (screenRect) spawn(tryMoveToScreenAndSetFullscreen(ctx, screenRect), QStringLiteral("move the window to its screen"));

    QPointer<ConnectionTabPage> self(this);
    const std::optional<SessionTabRequest> first = requestFromParams(params);
    if (first) {
        // `onSelected` is wired only when the parameters carry a first tab; `onRemoved` below is
        // always wired.
        _controller->onSelected = [self](const QString& key) {
            if (self) self->onSelected(key);
        };
        addTab(*first);
        refreshRemoteCount(ctx, _controller);
    }
    _controller->onRemoved = [self](int, const QString& key) {
        if (self) self->onRemoved(key);
    };

    // Each hook holds this page through a QPointer: once the page is gone, `addTab` does nothing,
    // lookups give nullopt or an empty QVariant, and `cachedSessionData` throws.
    SessionTabPageHooks& hooks = SessionTabPageHooks::of(ctx);
    hooks.addTab = [self](const SessionTabRequest& request) {
        if (self) self->addTab(request);
    };
    hooks.sessionIdOf = [self](const QString& peerId) -> std::optional<QString> {
        RemotePage* page = self ? self->page(peerId) : nullptr;
        return page ? std::optional<QString>(page->sessionId()) : std::nullopt;
    };
    hooks.cachedSessionData = [self](QString peerId, bool close) -> QCoro::Task<QVariant> {
        if (!self) throw std::runtime_error("the window has no tab page");
        co_return self->cachedSessionData(peerId, close);
    };
    hooks.remoteWindowCoords = [self]() -> QCoro::Task<QVariant> {
        if (!self || !self->_ctx || !self->_controller) co_return QVariant();
        const DesktopTabState& s = self->_controller->state();
        // Guards an out-of-range selection, e.g. `selected` 0 on an empty tab list.
        if (s.selected >= s.tabs.size()) co_return QVariant();
        RemotePage* page = self->page(s.tabs[s.selected].key);
        FFI* ffi = page ? page->ffi() : nullptr;
        if (!ffi) co_return QVariant();
        const std::optional<QRectF> remoteRect = ffi->ffiModel->displaysRect();
        if (!remoteRect) co_return QVariant();
        // In physical pixels, as every reader of the record compares it (the view's ratio is the
        // one the input model divides by).
        const std::optional<QRectF> frame = physical::windowFrame(*self->_ctx, ffi->inputModel->viewGeometry().devicePixelRatio);
        if (!frame) {
            qDebug().noquote() << QStringLiteral("Failed to get frame of window %1, it may be hidden").arg(self->_windowId);
            co_return QVariant();
        }
        ffi->cursorModel->moveLocal(0, 0);
        RemoteWindowCoords coords;
        coords.windowRect = *frame;
        coords.canvas = CanvasCoords::fromCanvasModel(*ffi->canvasModel);
        coords.cursor = CursorCoords::fromCursorModel(*ffi->cursorModel);
        coords.remoteRect = *remoteRect;
        // The record is returned as JSON text.
        co_return coords.toJsonText();
    };
    installRemoteDesktopMethodHandler(ctx);

    DesktopTabOptions options;
    QPointer<DesktopTabController> controller = _controller;
    QPointer<WindowContext> c(&ctx);
    // The window's close button closes the session tabs through `closeSessionTabs`.
    options.onWindowCloseButton = [c, controller]() { return closeSessionTabs(c, controller); };
    options.tail = makeAddButton(ctx);
    options.selectedBorderColor = QColor::fromRgba(kSelectedBorderColor);
    options.tabBuilder = [self](const QString& key, QWidget* icon, QWidget* label, TabThemeConf) -> QWidget* {
        return self ? self->buildTabLabel(key, icon, label) : nullptr;
    };
    _tab = new DesktopTab(ctx, _controller, options);

    auto* bordered = new QWidget;
    bordered->setObjectName(QStringLiteral("remoteWindowBorder"));
    bordered->setAttribute(Qt::WA_StyledBackground, true);
    auto* bl = new QVBoxLayout(bordered);
    // The layout margins equal the border width, so the tab sits inside the border; e.g. width 2
    // gives 2-pixel margins and a 2px border in the theme's border color.
    const auto applyBorder = [bordered, bl, c] {
        if (!c) return;
        const int width = int(c->state().windowBorderWidth());
        const ThemeData& theme = c->theme().data();
        bl->setContentsMargins(width, width, width, width);
        bordered->setStyleSheet(QStringLiteral("QWidget#remoteWindowBorder { background: %1; border: %2px solid %3; }")
                                    .arg(theme.pageBackground.name(), QString::number(width), theme.colors.border.name()));
    };
    applyBorder();
    // Reapplied whenever the border width or the theme changes.
    connect(&ctx.state().windowBorderWidth, &ObservableBase::changed, bordered, applyBorder);
    connect(&ctx.theme(), &WindowTheme::changed, bordered, applyBorder);
    bl->addWidget(_tab);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Compatible UI mode leaves out the drag-to-resize area, and the bordered widget becomes the
    // root.
    if (kUseCompatibleUiMode()) {
        layout->addWidget(bordered);
        _root = bordered;
    } else {
        // The resize edge follows the state's edge size as it changes.
        auto* area = new DragToResizeArea(bordered, ctx.state().resizeEdgeSize(), subWindowManagerEnableResizeEdges);
        area->setObjectName(QStringLiteral("remoteResizeArea"));
        connect(&ctx.state().resizeEdgeSize, &ObservableBase::changed, area, [area, c] {
            if (c) area->setEdgeSize(c->state().resizeEdgeSize());
        });
        layout->addWidget(area);
        _root = area;
    }
}

ConnectionTabPage::~ConnectionTabPage() {
    if (_ctx) {
        SessionTabPageHooks& hooks = SessionTabPageHooks::of(*_ctx);
        // Every hook is reset to empty, so later callers no longer reach this page.
        hooks = SessionTabPageHooks{};
    }
    // The view goes before the controller it draws; the pages go with the controller's map.
    delete _root;
    // Skipped when the context already holds another controller.
    if (_ctx && _ctx->tabController() == _controller) _ctx->setTabController(nullptr);
}

RemotePage* ConnectionTabPage::page(const QString& peerId) const {
    // Gives null for a key the controller lacks or for a page that is not a RemotePage.
    if (!_controller || _controller->indexOf(peerId) < 0) return nullptr;
    return qobject_cast<RemotePage*>(TabPages::of(*_controller).page(peerId));
}

void ConnectionTabPage::addTab(const SessionTabRequest& request) {
    if (!_ctx || !_controller) return;
    // A request for a peer that already has a tab selects that tab and opens no second one.
    if (_controller->indexOf(request.id) >= 0) {
        _controller->jumpToByKey(request.id);
        return;
    }
    // The connection type state is created before the tab is added, so the label built for the tab
    // can find it and subscribe to its changes.
    ConnectionTypeState::init(_ctx->registry(), request.id);
    auto* page = new RemotePage(*_ctx, request, _controller);
    TabInfo tab;
    tab.key = request.id;
    // The label starts as the peer id.
    tab.label = request.id;
    tab.selectedIcon = tabbarGlyphIcon(tabbar_glyph::kMonitorFilled, 18, Qt::white);
    tab.unselectedIcon = tabbarGlyphIcon(tabbar_glyph::kMonitorOutlined, 18, Qt::white);
    tab.closable = true;
    QPointer<DesktopTabController> controller = _controller;
    const QString key = request.id;
    tab.onTabCloseButton = [controller, key] {
        if (controller) controller->closeBy(key);
    };
    QPointer<RemotePage> pageGuard(page);
    // Falls back to display 0 when the page or its session is gone.
    tab.currentDisplay = [pageGuard]() { return pageGuard && pageGuard->ffi() ? pageGuard->ffi()->ffiModel->pi.currentDisplay : 0; };
    TabPages::add(*_controller, tab, page);
}

QString ConnectionTabPage::cachedSessionData(const QString& peerId, bool close) {
    RemotePage* remote = page(peerId);
    if (!remote) throw std::runtime_error(QStringLiteral("no tab of %1").arg(peerId).toStdString());
    FFI* ffi = remote->ffi();
    if (!ffi || !ffi->ffiModel) throw std::runtime_error(QStringLiteral("the tab of %1 has no session").arg(peerId).toStdString());
    // The text is read before any close, while the session is still there.
    const QString text = ffi->ffiModel->cachedPeerData.toString();
    if (close && _ctx && _controller) {
        CloseSessionOnDispose::of(*_ctx).entries.insert(peerId, false);
        _controller->closeBy(peerId);
    }
    return text;
}

void ConnectionTabPage::onSelected(const QString& key) {
    if (!_ctx) return;
    if (RemotePage* remote = page(key); remote && remote->ffi()) {
        // Makes the selected tab's session the core's current one.
        spawn(_ctx->core().setCurSessionId(remote->ffi()->sessionId), QStringLiteral("set the current session"));
    }
    if (WindowControl* control = windowControlOf(*_ctx)) control->setTitle(getWindowNameWithId(*_ctx, key));
    // Selecting a tab resets its unread chat count to 0.
    UnreadChatCountState::setIfPresent(_ctx->registry(), key, 0);
}

void ConnectionTabPage::onRemoved(const QString& key) {
    if (!_ctx) return;
    // Removing the last tab starts the close loop.
    if (_controller && _controller->length() == 0) spawn(loopCloseWindow(_ctx, _controller), QStringLiteral("close the empty window"));
    ConnectionTypeState::remove(_ctx->registry(), key);
    refreshRemoteCount(*_ctx, _controller);
}

QWidget* ConnectionTabPage::buildTabLabel(const QString& key, QWidget* icon, QWidget* label) {
    if (!_ctx) return nullptr;
    auto* row = new TabLabelRow;
    row->setObjectName(QStringLiteral("remoteTabLabel"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretches on both ends center the row: icon, security icon, a 5px gap, label, then the
    // optional unread badge.
    layout->addStretch(1);
    if (icon) layout->addWidget(icon);
    auto* security = new QLabel;
    security->setObjectName(QStringLiteral("tabSecurityIcon"));
    row->securityIcon = security;
    security->setFixedSize(18, 18);
    layout->addWidget(security);
    layout->addSpacing(5);
    if (label) layout->addWidget(label);
    InstanceRegistry& registry = _ctx->registry();
    Observable<int>* unread = UnreadChatCountState::find(registry, key);
    if (unread) {
        layout->addSpacing(4);
        layout->addWidget(unreadMessageCountBuilder(unread));
    }
    layout->addStretch(1);

    QPointer<WindowContext> c = _ctx;
    QPointer<QLabel> securityGuard(security);
    // Hides the security icon while the connection type is missing or invalid; otherwise it loads
    // ":/assets/" + secure + direct + ".svg", e.g. "secure" and "_relay" give
    // ":/assets/secure_relay.svg", and sets a tooltip with the connection text and the
    // fingerprint.
    const auto refresh = [c, key, securityGuard] {
        if (!c || !securityGuard) return;
        ConnectionType* type = ConnectionTypeState::find(c->registry(), key);
        const bool valid = type && type->isValid();
        securityGuard->setVisible(valid);
        if (!valid) return;
        securityGuard->setPixmap(QIcon(QStringLiteral(":/assets/") + type->secure.value() + type->direct.value() + QStringLiteral(".svg"))
                                     .pixmap(QSize(18, 18), securityGuard->devicePixelRatioF()));
        QString fingerprint;
        if (auto* fp = FingerprintState::find(c->registry(), key)) fingerprint = fp->value();
        securityGuard->setToolTip(translate(connectionText(type->secure.value(), type->direct.value())) + QLatin1Char('\n') +
                                  translate(QStringLiteral("Fingerprint")) + QStringLiteral(":\n") + fingerprintText(fingerprint));
    };
    refresh();
    // The subscriptions are made only when the states already exist when the label is built; a
    // state registered later does not refresh this label.
    if (ConnectionType* type = ConnectionTypeState::find(registry, key)) {
        connect(&type->secure, &ObservableBase::changed, security, refresh);
        connect(&type->direct, &ObservableBase::changed, security, refresh);
    }
    if (auto* fp = FingerprintState::find(registry, key)) connect(fp, &ObservableBase::changed, security, refresh);

    QPointer<ConnectionTabPage> self(this);
    QPointer<TabLabelRow> rowGuard(row);
    row->onSecondaryPress = [self, key, rowGuard](QPoint pos) {
        if (!self || !rowGuard) return;
        RemotePage* remote = self->page(key);
        // The menu opens only once the tab has a session whose peer info is set.
        if (!remote || !remote->ffi() || !remote->ffi()->ffiModel->pi.isSet.value()) return;
        self->showTabMenu(key, rowGuard, pos);
    };
    return row;
}

QList<std::shared_ptr<MenuEntryBase>> ConnectionTabPage::tabMenuEntries(const QString& key, QWidget* anchor,
                                                                        std::function<void()> dismissMenu) {
    RemotePage* remote = page(key);
    // An empty list means `showTabMenu` shows nothing.
    if (!remote || !remote->ffi() || !_ctx || !_controller) return {};
    FFI* ffi = remote->ffi();
    const PeerInfo& pi = ffi->ffiModel->pi;
    const QMap<QString, bool>& perms = ffi->ffiModel->permissions();
    const QString sessionId = ffi->sessionIdText();
    const QUuid sid = ffi->sessionId;
    const QMargins padding(8, 0, 5, 0);
    QPointer<WindowContext> c = _ctx;
    QList<std::shared_ptr<MenuEntryBase>> entries;
    auto text = [](const QString& phrase) { return menuEntryText([phrase] { return translate(phrase); }); };

    if (ToolbarState* toolbar = remote->toolbarState()) {
        QPointer<ToolbarState> state(toolbar);
        // The label is passed `toolbar->show`, so it can switch between "Hide Toolbar" and "Show
        // Toolbar" as that value changes.
        auto label = menuEntryText(
            [state] {
                return translate(state && state->show.value() ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
            },
            &toolbar->show);
        entries << std::make_shared<MenuEntryButton>(label, [state, sid, dismissMenu] {
            if (state) state->switchShow(sid);
            dismissMenu();
        }, padding);
    }
    // Moving a tab to a new window is offered only when there are at least two tabs.
    if (_controller->length() > 1) {
        // The request reads "windowId,peerId,sessionId", e.g. window 2 and peer "p" give
        // "2,p,<session id>".
        const QString request = QStringLiteral("%1,%2,%3").arg(_windowId).arg(key, sessionId);
        entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Move tab to new window")), [c, request, dismissMenu] {
            if (c) spawn(moveTabToNewWindow(c, request, dismissMenu), QStringLiteral("move the tab to a new window"));
        }, padding);
    }
    const QString platform = pi.platform;
    // A missing "restart" permission counts as granted; the entry also needs a Linux, Windows or
    // Mac OS peer.
    if (perms.value(QStringLiteral("restart"), true) &&
        (platform == QLatin1String("Linux") || platform == QLatin1String("Windows") || platform == QLatin1String("Mac OS"))) {
        QPointer<FFI> f(ffi);
        entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Restart remote device")), [f, key, sessionId] {
            if (f) spawn(showRestartRemoteDevice(f->ffiModel->pi, key, sessionId, &dialogsOf(*f)), QStringLiteral("restart the remote device"));
        }, padding, true, dismissMenu);
    }
    // The key entries need the keyboard permission (granted when missing) and a session that is
    // not view-only; Ctrl+Alt+Del also needs a Linux peer or SAS enabled.
    if (perms.value(QStringLiteral("keyboard"), true) && !ffi->ffiModel->viewOnly) {
        entries << RemoteMenuEntry::insertLock(*_ctx, sid, dismissMenu);
        if (platform == QLatin1String("Linux") || pi.sasEnabled) entries << RemoteMenuEntry::insertCtrlAltDel(*_ctx, sid, dismissMenu);
    }
    entries << std::make_shared<MenuEntryDivider>();
    QString fingerprint;
    // The fingerprint is captured when the menu is built.
    if (auto* fp = FingerprintState::find(_ctx->registry(), key)) fingerprint = fp->value();
    QPointer<QWidget> anchorGuard(anchor);
    entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Copy Fingerprint")), [anchorGuard, fingerprint] {
        if (anchorGuard) onCopyFingerprint(anchorGuard, fingerprint);
    }, padding, true, dismissMenu);
    QPointer<DesktopTabController> controller = _controller;
    entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Close")), [controller, key, dismissMenu] {
        if (controller) controller->closeBy(key);
        dismissMenu();
    }, padding);
    return entries;
}

// The tab menu of a session tab, opened at the pointer. Its dismiss callback closes it; entries
// that stay open on a click call it once their work is done.
void ConnectionTabPage::showTabMenu(const QString& key, QWidget* anchor, QPoint localPos) {
    // A shared holder, because `dismissMenu` is handed to the entries before the menu item it
    // closes exists.
    auto menuItem = std::make_shared<QPointer<QWidget>>();
    auto dismissMenu = [menuItem] {
        if (*menuItem) closePopupMenu(*menuItem);
    };
    const QList<std::shared_ptr<MenuEntryBase>> entries = tabMenuEntries(key, anchor, dismissMenu);
    // Nothing is shown when there are no entries or no built items.
    if (entries.isEmpty()) return;
    MenuConfig config;
    config.itemHeight = 20;
    config.dividerHeight = 12;
    const QList<QWidget*> items = buildMenuEntries(entries, anchor, config);
    if (items.isEmpty()) return;
    *menuItem = items.first();
    // The wrapper awaits and drops the menu's result so the task can be spawned.
    spawn([](QCoro::Task<std::optional<QVariant>> menu) -> QCoro::Task<> { co_await std::move(menu); }(
              showMenu(anchor, items, QRect(localPos, QSize(0, 0)))),
          QStringLiteral("show the tab menu"));
}

DesktopRemoteScreen::DesktopRemoteScreen(WindowContext& ctx, const QJsonObject& params, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopRemoteScreen"));
    // A failed input-source init is logged and construction goes on.
    try {
        ctx.core().mainInitInputSource();
    } catch (...) {
        qDebug().noquote() << "Failed to init the input source: " + currentExceptionText();
    }
    ctx.state().getInputSource(true);
    // The chat window and the mobile action bar of this window's sessions take their places from here.
    DraggablePositions::of(ctx);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _page = new ConnectionTabPage(ctx, params, this);
    layout->addWidget(_page);
}
