/*
 * Builds the file-transfer window's content. FileManagerTabPage creates the window's
 * DesktopTabController and registers it with the WindowContext. It wires the title, last-tab and
 * close-button callbacks, and puts the DesktopTab in a bordered frame, wrapped in a resize area
 * unless compatible UI mode is on. The first tab comes from the construction params; later ones
 * arrive through the context's SessionTabPageHooks and take the same addTab path. Closing waits
 * for OpenFileSessions before the window goes, and the destructor undoes the hook and the
 * controller registration.
 */
#include "ui/files/desktop_file_transfer_screen.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/resize_edges.h"
#include "models/windows/state_model.h"
#include "models/windows/window_close_rules.h"
#include "models/windows/window_operations.h"
#include "models/windows/windows_target.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "ui/files/file_manager_page.h"
#include "ui/windows/window_method_handlers.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/drag_to_resize_area.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Only id is always set; password and the two flags are copied only when the JSON holds a value of
// the expected type, and otherwise the struct keeps its own value.
FileManagerPageParams pageParams(const QJsonObject& o) {
    FileManagerPageParams p;
    p.id = o.value(QStringLiteral("id")).toString();
    if (o.value(QStringLiteral("password")).isString()) p.password = o.value(QStringLiteral("password")).toString();
    if (o.value(QStringLiteral("isSharedPassword")).isBool()) p.isSharedPassword = o.value(QStringLiteral("isSharedPassword")).toBool();
    if (o.value(QStringLiteral("forceRelay")).isBool()) p.forceRelay = o.value(QStringLiteral("forceRelay")).toBool();
    return p;
}

// The window's frame: a 1-pixel border in the theme's first extension colour, on the card colour.
class BorderFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), MyTheme::of(this).cardColor);
        p.setPen(MyTheme::color(this).border);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Takes the context as a QPointer because it may be destroyed while the sessions close; after the
// wait the pointer is checked again before the window is closed.
QCoro::Task<> closeWindowAfterSessions(QPointer<WindowContext> ctx) {
    co_await OpenFileSessions::waitUntilClosed(ctx);
    if (!ctx) co_return;
    if (WindowControl* control = windowControlOf(*ctx)) control->close();
}

}  // namespace

FileManagerTabPage::FileManagerTabPage(WindowContext& ctx, QJsonObject params, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _params(std::move(params)) {
    setObjectName(QStringLiteral("fileManagerTabPage"));
    // 1. The window's one tab controller.
    _controller = new DesktopTabController(DesktopTabType::fileTransfer, &ctx, this);
    ctx.setTabController(_controller);
    // The callbacks below hold QPointers, so once the context or controller is gone they do
    // nothing.
    QPointer<WindowContext> c(&ctx);
    QPointer<DesktopTabController> controller(_controller);
    // 2. The title follows the selected peer.
    _controller->onSelected = [c](const QString& key) {
        if (!c) return;
        if (WindowControl* control = windowControlOf(*c)) control->setTitle(getWindowNameWithId(*c, key));
    };
    // 3. The last tab gone closes the window (the tab framework then hides it), once the
    // sessions of its pages are closed: the window may be the process's last.
    _controller->onRemoved = [c, controller](int, const QString&) {
        // Only the removal that leaves zero tabs closes the window; the wait and close run
        // detached through spawn, since this callback returns at once.
        if (!c || !controller || controller->length() > 0) return;
        spawn(closeWindowAfterSessions(c), QStringLiteral("close the file-transfer window"));
    };

    QPointer<FileManagerTabPage> self(this);
    DesktopTabOptions options;
    options.onWindowCloseButton = [self]() -> QCoro::Task<std::optional<bool>> {
        // Once the page is gone, a task that completes with true is returned, so the window is
        // allowed to close.
        if (!self) return []() -> QCoro::Task<std::optional<bool>> { co_return true; }();
        return self->handleWindowCloseButton();
    };
    options.tail = makeAddButton(ctx);
    options.selectedBorderColor = QColor::fromRgba(0xFF0071FF);
    options.labelGetter = [c](const QString& key) {
        // Without a context the label is a fixed observable holding the key itself.
        return c ? DesktopTab::tablabelGetter(*c, key) : std::make_shared<Observable<QString>>(key);
    };
    _tab = new DesktopTab(ctx, _controller, options);

    auto* frame = new BorderFrame;
    frame->setObjectName(QStringLiteral("fileTransferFrame"));
    auto* frameLayout = new QVBoxLayout(frame);
    // The one-pixel margins keep BorderFrame's drawn border visible around the tab view.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(_tab);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In compatible UI mode the frame is the root directly; otherwise it is wrapped in a
    // DragToResizeArea whose edge size follows the state's resizeEdgeSize, with the connection
    // ending when the area does.
    if (kUseCompatibleUiMode()) {
        layout->addWidget(frame);
        _root = frame;
    } else {
        StateGlobal& state = ctx.state();
        auto* area = new DragToResizeArea(frame, state.resizeEdgeSize(), subWindowManagerEnableResizeEdges);
        connect(&state.resizeEdgeSize, &ObservableBase::changed, area, [c, area] {
            if (c) area->setEdgeSize(c->state().resizeEdgeSize());
        });
        layout->addWidget(area);
        _root = area;
    }

    // 4. The first tab; 5. the window's methods reach the tabs through the hook.
    addTab(pageParams(_params));
    // Later requests arrive through the context's hook; each request field is copied into page
    // params and takes the same addTab path as the first tab.
    SessionTabPageHooks::of(ctx).addTab = [self](const SessionTabRequest& request) {
        if (!self) return;
        FileManagerPageParams p;
        p.id = request.id;
        p.password = request.password;
        p.isSharedPassword = request.isSharedPassword;
        p.forceRelay = request.forceRelay;
        self->addTab(p);
    };
    installFileTransferMethodHandler(ctx);
}

FileManagerTabPage::~FileManagerTabPage() {
    // The hook is cleared, and the controller registration is dropped only if it is still this
    // page's, so a different controller set on the context is kept.
    if (_ctx) {
        SessionTabPageHooks::of(*_ctx).addTab = nullptr;
        if (_ctx->tabController() == _controller) _ctx->setTabController(nullptr);
    }
    // The view goes before the controller it draws; the pages go with the tabs.
    delete _root;
    _root = nullptr;
    if (_controller) _controller->clear();
}

// Reads windowId from the construction params; QJsonValue::toInt gives 0 when it is missing or not
// a number.
int FileManagerTabPage::windowId() const { return _params.value(QStringLiteral("windowId")).toInt(); }

void FileManagerTabPage::addTab(const FileManagerPageParams& params) {
    // Requests without an id, or arriving after the context is gone, add nothing.
    if (!_ctx || params.id.isEmpty()) return;
    TabInfo tab;
    tab.key = params.id;
    tab.label = params.id;
    tab.selectedIcon = tabbarGlyphIcon(tabbar_glyph::kFileCopyFilled, 18, Qt::white);
    tab.unselectedIcon = tabbarGlyphIcon(tabbar_glyph::kFileCopyOutlined, 18, Qt::white);
    tab.closable = true;
    QPointer<DesktopTabController> controller(_controller);
    const QString key = params.id;
    // The close button closes by key, not by index, so it still finds its tab after other tabs
    // before it are removed.
    tab.onTabCloseButton = [controller, key] {
        if (controller) controller->closeBy(key);
    };
    if (_controller->indexOf(key) >= 0) {
        // A repeated request: the tab is selected, no second session starts.
        _controller->add(tab);
        return;
    }
    // Only a new key gets a FileManagerPage, named after the key and registered with its tab
    // through TabPages.
    auto* page = new FileManagerPage(*_ctx, params, _controller);
    page->setObjectName(QStringLiteral("fileManagerPage_") + key);
    TabPages::add(*_controller, tab, page);
}

QCoro::Task<std::optional<bool>> FileManagerTabPage::handleWindowCloseButton() {
    QPointer<WindowContext> ctx = _ctx;
    // closeSessionTabs gives the answer about closing; an empty answer counts as yes for the wait
    // below but is returned unchanged.
    const std::optional<bool> answer = co_await closeSessionTabs(ctx, QPointer<DesktopTabController>(_controller));
    // The window closes once its sessions are: when it is the last window, the process ends
    // right after it, and a session whose close was not sent would stay open in the core.
    if (answer.value_or(true)) co_await OpenFileSessions::waitUntilClosed(ctx);
    co_return answer;
}

// The screen adds nothing of its own: its body fills it with no margins.
DesktopFileTransferScreen::DesktopFileTransferScreen(WindowContext& ctx, QJsonObject params, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopFileTransferScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _body = new FileManagerTabPage(ctx, std::move(params), this);
    layout->addWidget(_body);
}
