/*
 * Builds the connection-manager window's page. A stacked layout switches between a waiting view
 * and a tab view of the server model's clients. The tab view's page area holds a side stack, with
 * the chat page or the file-transfer log, laid out by hand to the left of the client card. Changes
 * to the server model, its tab controller's state and the chat model all lead to refresh or
 * refreshSidePage. One event filter, installed on the application, drives area resizing, window
 * dragging from the waiting bar and cancelling the model's hidden timer.
 */
#include "ui/cm/server_page.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_actions.h"
#include "models/cm/cm_window.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "ui/builders.h"
#include "ui/cm/cm_client_card.h"
#include "ui/cm/file_transfer_log_page.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "ui/cm/chat_page.h"
#include "ui/widgets/plain_text.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
const QColor kBackground(0x11, 0x13, 0x18);
const QColor kBorder(0x2D, 0x33, 0x40);
const QColor kText(0xF5, 0xF7, 0xFA);
const QColor kHint(0xB8, 0xBD, 0xC7);
const QColor kSurface(0x17, 0x1B, 0x22);
}  // namespace

// The order matters. The chat model is flagged before any view is built. The waiting view is added
// to the stack first, so it is the one shown until refresh runs at the end. The manager view is
// built only when a server model exists, so without one the page stays on the waiting view.
DesktopServerPage::DesktopServerPage(WindowContext* ctx, QWidget* parent) : QWidget(parent), _ctx(ctx) {
    setObjectName(QStringLiteral("desktopServerPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The connection manager keeps its own dark look whatever the window theme.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, kText);
    pal.setColor(QPalette::Base, kSurface);
    pal.setColor(QPalette::Text, kText);
    pal.setColor(QPalette::Button, kSurface);
    pal.setColor(QPalette::ButtonText, kText);
    pal.setColor(QPalette::Highlight, QColor(0xF4, 0xC4, 0x30));
    pal.setColor(QPalette::ToolTipBase, kSurface);
    pal.setColor(QPalette::ToolTipText, kText);
    setPalette(pal);
    // The rules target the page by its object name and the label by cmWaiting, so renaming either
    // object silently drops its styling.
    setStyleSheet(QStringLiteral("#desktopServerPage { background: %1; border: 1px solid %2; }"
                                 "QLabel#cmWaiting { color: %3; font-size: 14px; }")
                      .arg(kBackground.name(), kBorder.name(), kHint.name()));
    // A one-pixel margin on every side keeps the style sheet's border visible around the stacked
    // content.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    auto* holder = new QWidget(this);
    _stack = new QStackedLayout(holder);
    root->addWidget(holder);

    // Every later step that touches the global bundle tests ffi first. A page made without a
    // context or bundle still builds and just shows the waiting view.
    FFI* ffi = _ctx ? globalFFI(*_ctx) : nullptr;
    if (ffi && ffi->chatModel) ffi->chatModel->isConnManager = true;
    _waiting = buildWaiting();
    _stack->addWidget(_waiting);
    if (ServerModel* m = model()) {
        _manager = buildManager();
        _stack->addWidget(_manager);
        // Both the model and its tab controller's state trigger refresh, so adding, removing or
        // selecting a tab re-picks the stack page and the side page.
        connect(m, &ServerModel::changed, this, &DesktopServerPage::refresh);
        connect(&m->tabController().state, &ObservableBase::changed, this, &DesktopServerPage::refresh);
    }
    // Chat model changes refresh only the side page, not the stack page.
    if (ffi && ffi->chatModel) connect(ffi->chatModel.get(), &ChatModel::changed, this, &DesktopServerPage::refreshSidePage);
    // Installed on the whole application, this filter sees every event in the process, and
    // eventFilter passes each one on.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) onApplicationResumed();
    });

    // Both spawned tasks run in the background, and the first refresh below does not wait for
    // them.
    if (ffi && _ctx) {
        if (ffi->ffiModel)
            spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()), QStringLiteral("follow the global events"));
        if (ffi->serverModel) spawn(ffi->serverModel->updateClientState(), QStringLiteral("read the incoming clients"));
        // The window's close request ends every connection first.
        if (WindowControl* control = cm::windowControlOf(*_ctx)) {
            // Close is prevented, so the close request arrives as a windowEvent and the handler
            // below hands it to onWindowClose.
            control->setPreventClose(true);
            // The handler captures a QPointer rather than the raw context, so a close event after
            // the context is gone does nothing.
            QPointer<WindowContext> c = _ctx;
            connect(control, &WindowControl::windowEvent, this, [c](WindowEvent event) {
                if (event == WindowEvent::close && c) spawn(cm::onWindowClose(c), QStringLiteral("close the connection manager"));
            });
        }
    }
    refresh();
}

// The qApp check covers a page destroyed after the application object is already gone.
DesktopServerPage::~DesktopServerPage() {
    if (qApp) qApp->removeEventFilter(this);
}

// Looked up on every call rather than cached, so it returns null once the context or its global
// bundle is gone.
ServerModel* DesktopServerPage::model() const {
    FFI* ffi = _ctx ? globalFFI(*_ctx) : nullptr;
    return ffi ? ffi->serverModel.get() : nullptr;
}

// The drag area gets this page as its event filter, and eventFilter starts a window drag on a
// press there. The close icon closes the connection-manager window only if the guarded context
// still has one.
QWidget* DesktopServerPage::buildWaiting() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("cmWaitingView"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(w);
    bar->setObjectName(QStringLiteral("cmTitleBar"));
    bar->setFixedHeight(28);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 0, 0);
    barLayout->setSpacing(0);
    auto* icon = new QLabel(bar);
    icon->setPixmap(loadIcon(30));
    icon->setFixedSize(30, 28);
    icon->setContentsMargins(0, 0, 4, 0);
    barLayout->addWidget(icon);
    auto* drag = new QWidget(bar);
    drag->setObjectName(QStringLiteral("cmDragArea"));
    drag->installEventFilter(this);
    barLayout->addWidget(drag, 1);
    QPointer<WindowContext> c = _ctx;
    auto* close = new ActionIcon(QStringLiteral("Close"), tabbar_glyph::kClose, [c] {
        if (c && c->hasCmWindow()) c->cmWindow().close();
    }, true, ActionIcon::kIconSize, ActionIcon::kBoxSize, bar);
    close->setObjectName(QStringLiteral("cmWaitingClose"));
    barLayout->addWidget(close);
    layout->addWidget(bar);
    auto* label = new QLabel(translate(QStringLiteral("Waiting")), w);
    label->setObjectName(QStringLiteral("cmWaiting"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
    return w;
}

// Called only after model() returned non-null. The tab controller is registered with the context
// and given three hooks. Removing the last tab closes the window. Selecting a tab calls
// cm::onTabSelected. The page builder makes a CmClientCard from the key read as a number, and a
// key that is not a number gives id 0.
QWidget* DesktopServerPage::buildManager() {
    ServerModel* m = model();
    DesktopTabController& controller = m->tabController();
    if (_ctx) _ctx->setTabController(&controller);
    QPointer<WindowContext> c = _ctx;
    // The check runs after each removal, so a length of 0 means the removed tab was the last one.
    controller.onRemoved = [c, &controller](int, const QString&) {
        if (controller.length() == 0 && c && c->hasCmWindow()) c->cmWindow().close();
    };
    controller.onSelected = [c](const QString& key) {
        if (c) cm::onTabSelected(*c, key);
    };
    TabPages::of(controller).builder = [c](const QString& key) -> QWidget* {
        if (!c) return nullptr;
        return new CmClientCard(*c, key.toLongLong());
    };

    const bool allowRemote = _ctx && cm::allowRemoteCMModification(*_ctx);
    DesktopTabOptions options;
    options.showMaximize = false;
    options.maxLabelWidth = 100;
    // Without remote modification, the tab bar and both side pages are bound to the block flag.
    // With it, blockTab is null and the side pages are used unwrapped.
    options.blockTab = allowRemote ? nullptr : &_block;
    QPointer<DesktopTabController> ctl(&controller);
    options.onWindowCloseButton = [c, ctl]() -> QCoro::Task<std::optional<bool>> { return closeConnectionManager(c, ctl); };
    QPointer<ServerModel> model(m);
    // Built per tab: the icon, the plain-text label and, only when the key maps to a client, an
    // unread badge 4 px to the right.
    options.tabBuilder = [model](const QString& key, QWidget* icon, QWidget* label, TabThemeConf) -> QWidget* {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        if (icon) l->addWidget(icon);
        // The client's name, which the caller chose: shown as it is written.
        if (auto* text = qobject_cast<QLabel*>(label)) text->setTextFormat(Qt::PlainText);
        if (label) l->addWidget(label);
        if (model) {
            if (const Client* client = model->clientOfTab(key)) {
                QWidget* badge = unreadMessageCountBuilder(client->unreadChatCount.get());
                badge->setContentsMargins(4, 0, 0, 0);
                l->addSpacing(4);
                l->addWidget(badge);
            }
        }
        return w;
    };
    // Runs when DesktopTab builds its page view. It records the page view and puts the side holder
    // in the same parent, so layoutArea can place the two side by side without a layout.
    options.pageViewBuilder = [this, allowRemote](QWidget* pageView) -> QWidget* {
        _area = new QWidget;
        _area->setObjectName(QStringLiteral("cmPageArea"));
        _pageView = pageView;
        _sideHolder = new QWidget(_area);
        _sideHolder->setObjectName(QStringLiteral("cmSideHolder"));
        _sideStack = new QStackedLayout(_sideHolder);
        // The two side pages live as long as the window; a selection only picks one.
        FFI* global = _ctx ? _ctx->findGlobalFfi() : nullptr;
        // The chat page always exists. The file-log side exists only when the bundle has a file
        // model; otherwise refreshSidePage shows the chat side for file clients too.
        _chatPage = new ChatPage(*_ctx, nullptr, ChatPageType::desktopCM);
        _chatSide = allowRemote ? static_cast<QWidget*>(_chatPage) : buildRemoteBlock(&_block, _chatPage, true);
        _sideStack->addWidget(_chatSide);
        if (global && global->cmFileModel) {
            _filePage = new FileTransferLogPage(*global->cmFileModel);
            _fileSide = allowRemote ? static_cast<QWidget*>(_filePage) : buildRemoteBlock(&_block, _filePage, true);
            _sideStack->addWidget(_fileSide);
        }
        // The page view is reparented next to the side holder, and the area's resize events reach
        // eventFilter, which re-runs layoutArea.
        pageView->setParent(_area);
        _area->installEventFilter(this);
        return _area;
    };
    _tabView = new DesktopTab(*_ctx, &controller, std::move(options), this);
    _tabView->setObjectName(QStringLiteral("cmTabView"));
    return _tabView;
}

// Reads the labels straight from the controller state, so the list is empty when there is no
// model.
QStringList DesktopServerPage::clientNames() const {
    QStringList names;
    if (ServerModel* m = model())
        for (const TabInfo& tab : m->tabController().state().tabs) names << tab.label;
    return names;
}

bool DesktopServerPage::showsWaiting() const { return _stack->currentWidget() == _waiting; }

// The manager shows only with a model, a built manager and at least one tab. After the last tab is
// removed, length is 0 and the waiting view returns. Tooltips, selection and the side page are
// refreshed on every call.
void DesktopServerPage::refresh() {
    ServerModel* m = model();
    const bool empty = !m || m->tabController().length() == 0;
    _stack->setCurrentWidget(empty || !_manager ? _waiting : _manager);
    attachTabTips();
    followSelection();
    refreshSidePage();
}

// Returns null while no client is selected, even though the side stack still has a current widget.
QWidget* DesktopServerPage::sidePage() const {
    if (!_sideShown || !_sideStack) return nullptr;
    return _sideStack->currentWidget();
}

// Whatever selected the tab, the selected client's thread and file log are the shown ones.
void DesktopServerPage::followSelection() {
    ServerModel* m = model();
    if (!m || !_ctx) return;
    const DesktopTabState& state = m->tabController().state();
    // An out-of-range selection, such as -1 or an index past the end after a removal, becomes the
    // empty key.
    const QString key = state.selected >= 0 && state.selected < state.tabs.size() ? state.tabs[state.selected].key : QString();
    // Comparing with the last seen key makes repeated refreshes for one selection call
    // onTabSelected only once. An empty key is remembered but not reported, so selecting the same
    // tab again after a gap reports it anew.
    if (key == _selectedKey) return;
    _selectedKey = key;
    if (!key.isEmpty()) cm::onTabSelected(*_ctx, key);
}

void DesktopServerPage::refreshSidePage() {
    if (!_sideHolder || !_ctx) return;
    ServerModel* m = model();
    const Client* client = nullptr;
    if (m) {
        const DesktopTabState& state = m->tabController().state();
        if (state.selected >= 0 && state.selected < state.tabs.size()) client = m->clientOfTab(state.tabs[state.selected].key);
    }
    _sideShown = client != nullptr;
    if (client) {
        // A file-transfer client shows the file log when it exists; every other client shows the
        // chat side.
        QWidget* want = client->type() == ClientType::file && _fileSide ? _fileSide : _chatSide;
        if (_sideStack->currentWidget() != want) _sideStack->setCurrentWidget(want);
    }
    // Always re-laid out, since _sideShown may change even when the shown widget does not.
    layoutArea();
}

namespace {

// The connection id of a tab as the tab's tooltip, after a second of hovering the tab itself.
class TabKeyTip : public QObject {
public:
    static constexpr int kDelayMs = 1000;

    // The tab is the tip's QObject parent, so the tip is deleted with its button.
    TabKeyTip(QWidget* tab, const QString& key) : QObject(tab), _tab(tab), _key(key) {
        tab->setToolTip(key);
        tab->installEventFilter(this);
        _timer.setSingleShot(true);
        _timer.setInterval(kDelayMs);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // Shown only if the pointer is still over the tab when the second ends, so a quick
            // pass over the tab shows nothing.
            if (_tab && _tab->underMouse()) QToolTip::showText(QCursor::pos(), plain_text::toolTip(_key), _tab);
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter: _timer.start(); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            _timer.stop();
            // Hides the tooltip only when the one showing is this tab's, leaving other widgets'
            // tooltips alone.
            if (QToolTip::isVisible() && QToolTip::text() == plain_text::toolTip(_key)) QToolTip::hideText();
            break;
        case QEvent::ToolTip: return true;  // shown on our own time
        default: break;
        }
        return false;
    }

private:
    QPointer<QWidget> _tab;
    QString _key;
    QTimer _timer;
};

}  // namespace

// Each call scans all tab buttons. The cmKeyTip property marks the buttons already handled, so
// repeated calls attach at most one tip per button.
void DesktopServerPage::attachTabTips() {
    if (!_tabView) return;
    for (DesktopTabButton* button : _tabView->findChildren<DesktopTabButton*>()) {
        if (button->property("cmKeyTip").toBool()) continue;
        button->setProperty("cmKeyTip", true);
        new TabKeyTip(button, button->key());
    }
}

void DesktopServerPage::onApplicationResumed() {
    // With remote modification allowed the block flag is not used, so there is nothing to retest.
    if (!_ctx || cm::allowRemoteCMModification(*_ctx)) return;
    spawn(shouldBeBlocked(_ctx, QPointer<Observable<bool>>(&_block)), QStringLiteral("run the blocking test"));
}

// cm::layoutFor picks the side and page widths for the area's width. The side holder shows only
// when that layout leaves side room and a client is selected. For example, a sideWidth of 300
// places the page view at x 300, with its width taken from the same layout.
void DesktopServerPage::layoutArea() {
    if (!_area || !_pageView) return;
    const int w = _area->width();
    const cm::Layout layout = cm::layoutFor(w);
    const int h = _area->height();
    const bool side = layout.sideWidth > 0 && _sideShown;
    _sideHolder->setVisible(side);
    if (side) _sideHolder->setGeometry(0, 0, layout.sideWidth, h);
    _pageView->setGeometry(side ? layout.sideWidth : 0, 0, layout.pageWidth, h);
}

void DesktopServerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutArea();
}

// Runs for every event in the application, so anything other than a press or a move with a button
// held leaves after a type check.
bool DesktopServerPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == _area && t == QEvent::Resize) layoutArea();
    const bool press = t == QEvent::MouseButtonPress;
    // A move counts as a drag only while a button is held; plain hover moves are ignored.
    const bool dragMove = t == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    if (!press && !dragMove) return QWidget::eventFilter(watched, event);
    // A press on the waiting view's drag area starts a window drag.
    if (press && _ctx && watched->objectName() == QLatin1String("cmDragArea"))
        if (WindowControl* control = cm::windowControlOf(*_ctx)) control->startDragging();
    // A pointer press (or a drag) in the client view keeps the window from minimising itself.
    auto* w = qobject_cast<QWidget*>(watched);
    // This matches the manager view or anything inside it, so a press on a client card also
    // counts.
    if (w && _manager && (w == _manager || _manager->isAncestorOf(w)))
        if (ServerModel* m = model()) m->cancelCmHiddenTimer();
    // The event is always passed on; this filter consumes nothing.
    return QWidget::eventFilter(watched, event);
}
