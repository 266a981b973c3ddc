/*
 * Builds the port-forward window's body: a DesktopTabController registered as the window context's
 * tab controller, a DesktopTab view over it inside a bordered frame, and one PortForwardPage per
 * peer tab. The first tab comes from the window's creation parameters; later tabs arrive through
 * the context's SessionTabPageHooks addTab hook, which the constructor sets and the destructor
 * clears. Selecting a tab sets the window title for that peer, and removing the last tab closes
 * the window.
 */
#include "ui/portforward/port_forward_tab_page.h"

#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/resize_edges.h"
#include "models/windows/state_model.h"
#include "models/windows/window_close_rules.h"
#include "models/windows/window_operations.h"
#include "models/windows/windows_target.h"
#include "platform/window_control.h"
#include "ui/windows/window_method_handlers.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/drag_to_resize_area.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "ui/theme.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Only a JSON bool gives a value; a missing key or another type gives nullopt, so an absent value
// stays distinct from false.
std::optional<bool> optionalBool(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// Same rule for strings: a missing key or a non-string value gives nullopt.
std::optional<QString> optionalText(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace

PortForwardTabPage::PortForwardTabPage(WindowContext& ctx, const QJsonObject& params, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _isRDP(params.value(QStringLiteral("isRDP")).toBool()) {
    setObjectName(QStringLiteral("portForwardTabPage"));

    _controller = new DesktopTabController(DesktopTabType::portForward, &ctx, this);
    ctx.setTabController(_controller);
    QPointer<WindowContext> c(&ctx);
    _controller->onSelected = [c](const QString& key) {
        if (!c) return;
        if (WindowControl* control = windowControlOf(*c)) control->setTitle(getWindowNameWithId(*c, key));
    };
    QPointer<DesktopTabController> controller = _controller;
    // Closes the window once a removal leaves no tabs.
    _controller->onRemoved = [c, controller](int, const QString&) {
        if (!c || !controller || controller->length() > 0) return;
        if (WindowControl* control = windowControlOf(*c)) control->close();
    };

    DesktopTabOptions options;
    options.onWindowCloseButton = [controller] { return closePortForwardTabs(controller); };
    options.tail = makeAddButton(ctx);
    options.selectedBorderColor = QColor::fromRgba(kSelectedBorderColor);
    // Without a context the tab label is simply the key.
    options.labelGetter = [c](const QString& key) -> std::shared_ptr<Observable<QString>> {
        if (!c) return std::make_shared<Observable<QString>>(key);
        return DesktopTab::tablabelGetter(*c, key);
    };
    _tab = new DesktopTab(ctx, _controller, options);

    _frame = new QWidget;
    _frame->setObjectName(QStringLiteral("portForwardFrame"));
    // Needed for a plain QWidget to paint its stylesheet background and border.
    _frame->setAttribute(Qt::WA_StyledBackground, true);
    auto* frameLayout = new QVBoxLayout(_frame);
    // The 1 px margins keep the tab view inside the 1 px border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(_tab);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In compatible mode the frame is used directly; otherwise it sits in a DragToResizeArea whose
    // edge size follows the state model.
    if (kUseCompatibleUiMode()) {
        layout->addWidget(_frame);
        _root = _frame;
    } else {
        auto* area = new DragToResizeArea(_frame, ctx.state().resizeEdgeSize(), subWindowManagerEnableResizeEdges);
        area->setObjectName(QStringLiteral("portForwardResizeArea"));
        connect(&ctx.state().resizeEdgeSize, &ObservableBase::changed, area, [area, c] {
            if (c) area->setEdgeSize(c->state().resizeEdgeSize());
        });
        layout->addWidget(area);
        _root = area;
    }
    connect(&ctx.theme(), &WindowTheme::changed, this, &PortForwardTabPage::applyTheme);
    applyTheme();

    // A missing id becomes an empty string, used as the tab key.
    addTab(PortForwardPageArgs{params.value(QStringLiteral("id")).toString(), optionalText(params, "password"), _isRDP,
                               optionalBool(params, "forceRelay"), optionalBool(params, "isSharedPassword")});

    QPointer<PortForwardTabPage> self(this);
    SessionTabPageHooks::of(ctx).addTab = [self](const SessionTabRequest& request) {
        if (self)
            self->addTab(PortForwardPageArgs{request.id, request.password, request.isRDP.value_or(false), request.forceRelay,
                                             request.isSharedPassword});
    };
    installPortForwardMethodHandler(ctx);
}

PortForwardTabPage::~PortForwardTabPage() {
    // Cleared first, so nothing adds a tab to a page being destroyed.
    if (_ctx) SessionTabPageHooks::of(*_ctx).addTab = nullptr;
    // The view goes before the controller it draws.
    delete _root;
    // Unregistered only while the context still holds this controller.
    if (_ctx && _controller && _ctx->tabController() == _controller) _ctx->setTabController(nullptr);
}

PortForwardPage* PortForwardTabPage::page(const QString& peerId) const {
    // Checks the controller's index first, so a peer without a tab gives null at once.
    if (!_controller || _controller->indexOf(peerId) < 0) return nullptr;
    return qobject_cast<PortForwardPage*>(TabPages::of(*_controller).page(peerId));
}

void PortForwardTabPage::addTab(const PortForwardPageArgs& args) {
    if (!_ctx || !_controller) return;
    // An existing tab for the same peer is kept and no second page is made.
    if (_controller->indexOf(args.id) >= 0) {
        qDebug().noquote() << QStringLiteral("port forward %1 exists").arg(args.id);
        return;
    }
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = tabbarGlyphIcon(tabbar_glyph::kForwardFilled, 18, Qt::white);
    tab.unselectedIcon = tabbarGlyphIcon(tabbar_glyph::kForwardOutlined, 18, Qt::white);
    tab.closable = true;
    auto* page = new PortForwardPage(*_ctx, args, _controller);
    page->setObjectName(QStringLiteral("portForwardPage_") + args.id);
    TabPages::add(*_controller, tab, page);
}

void PortForwardTabPage::applyTheme() {
    // The window's theme: the page may not be inside its window yet.
    if (!_ctx) return;
    const ThemeData& theme = _ctx->theme().data();
    // The ID selector applies the background and border to the frame alone, not to its child
    // widgets.
    _frame->setStyleSheet(QStringLiteral("QWidget#portForwardFrame { background: %1; border: 1px solid %2; }")
                              .arg(theme.cardColor.name(QColor::HexArgb), theme.colors.border.name(QColor::HexArgb)));
}
