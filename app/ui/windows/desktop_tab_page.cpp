/*
 * Builds the main window's page and keeps its settings button and window behaviour in step with
 * the core. The constructor creates a tab controller, registers it on the window context and adds
 * the unclosable Home tab. It then hands the controller to a DesktopTab view whose bar ends with
 * the settings button. That view sits on a painted background, which is wrapped in a
 * DragToResizeArea unless compatible UI mode is on. The static onAddSetting works through whatever
 * controller the context has registered, so any code holding the context can call it. Core reads
 * that throw are logged and treated as false or empty.
 */
#include "ui/windows/desktop_tab_page.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/dialogs/msgbox.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "models/windows/window_frames.h"
#include "models/windows/window_name.h"
#include "models/windows/incoming_only_size.h"
#include "models/windows/windows_target.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/drag_to_resize_area.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "platform/window_control.h"
#include "models/windows/state_model.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Describes the Settings tab. Its key doubles as its label, and unlike Home it can be closed.
TabInfo settingsTab() {
    TabInfo tab;
    tab.key = DesktopTabPage::kSettingsKey;
    tab.label = DesktopTabPage::kSettingsKey;
    tab.selectedIcon = tabbarGlyphIcon(tabbar_glyph::kWrenchFilled, 18, Qt::white);
    tab.unselectedIcon = tabbarGlyphIcon(tabbar_glyph::kWrenchOutlined, 18, Qt::white);
    tab.closable = true;
    return tab;
}

// Runs a core query and turns any exception into a logged false. The text in what only names the
// read in the log.
bool readFlag(const char* what, const std::function<bool()>& read) {
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read %1:").arg(QString::fromLatin1(what)) << currentExceptionText();
        return false;
    }
}

}  // namespace

QWidget* makeHomePlaceholderPage(WindowContext& ctx) {
    auto* page = new QWidget;
    // Uses the Home key's own text as the object name, so the constructor's naming step leaves
    // this page as it is.
    page->setObjectName(QStringLiteral("Home"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* logo = new QLabel;
    logo->setPixmap(loadIcon(72));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    QString name;
    // If the name read throws, name stays empty, which selects the fixed fallback title below.
    try {
        name = ctx.core().mainGetAppNameSync();
    } catch (...) {
        qDebug().noquote() << "Failed to read the application name:" << currentExceptionText();
    }
    auto* title = new QLabel(name.isEmpty() ? QStringLiteral("Pallisant Remote") : name);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setTextFormat(Qt::PlainText);  // the core's name
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPixelSize(22);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #ECEFF4; margin-top: 14px;"));
    column->addWidget(title);
    column->addStretch(2);
    return page;
}

DesktopTabPage::DesktopTabPage(WindowContext& ctx, PageFactory homePage, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    setObjectName(QStringLiteral("desktopTabPage"));
    _controller = new DesktopTabController(DesktopTabType::main, &ctx, this);
    ctx.setTabController(_controller);
    RemoteCountState::init(ctx);

    TabInfo home;
    home.key = kHomeKey;
    home.label = kHomeKey;
    home.selectedIcon = tabbarGlyphIcon(tabbar_glyph::kHomeFilled, 18, Qt::white);
    home.unselectedIcon = tabbarGlyphIcon(tabbar_glyph::kHomeOutlined, 18, Qt::white);
    home.closable = false;
    // With no factory, or an empty one, the placeholder page is used. A factory that returns null
    // is passed on as is.
    QWidget* homeWidget = homePage ? homePage(ctx) : makeHomePlaceholderPage(ctx);
    // A page is named after its tab key when the factory left its name blank.
    if (homeWidget && homeWidget->objectName().isEmpty()) homeWidget->setObjectName(kHomeKey);
    TabPages::add(*_controller, home, homeWidget);

    // In incoming-only builds the window size follows the selected tab. Home gets a fixed size and
    // cannot be resized; any other tab gets the settings size and can be resized. The flag is read
    // only once, here.
    if (readFlag("build flags", [&ctx] { return ctx.core().isIncomingOnly(); })) {
        // The handler holds a QPointer, so it does nothing once the context is gone.
        QPointer<WindowContext> c(&ctx);
        _controller->onSelected = [c](const QString& key) {
            if (!c) return;
            WindowControl* control = windowControlOf(*c);
            if (key == kHomeKey) {
                if (control) control->setSize(getIncomingOnlyHomeSize(*c));
                setResizable(*c, false);
            } else {
                if (control) control->setSize(getIncomingOnlySettingsSize());
                setResizable(*c, true);
            }
        };
    }

    QPointer<WindowContext> c(&ctx);
    // The button goes through the static onAddSetting, so it opens Settings on whichever
    // controller the context has registered when it is clicked.
    _settingsButton = new ActionIcon(QStringLiteral("Settings"), tabbar_glyph::kSettings, [c] {
        if (c) DesktopTabPage::onAddSetting(*c);
    });
    _settingsButton->setObjectName(QStringLiteral("settingsButton"));

    DesktopTabOptions options;
    options.tail = _settingsButton;
    // The view gets the address of _block, which lives as long as this page.
    options.blockTab = &_block;
    _tab = new DesktopTab(ctx, _controller, options);

    auto* background = new QWidget;
    background->setObjectName(QStringLiteral("mainPageBackground"));
    background->setAutoFillBackground(true);
    QPalette pal = background->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFFECEFF4));
    background->setPalette(pal);
    background->setStyleSheet(QStringLiteral("QWidget#mainPageBackground { background: #151820; }"));
    auto* bl = new QVBoxLayout(background);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(_tab);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In compatible UI mode the background is the root and no resize strips are made. Otherwise
    // the strips follow the state's edge size each time it changes.
    if (kUseCompatibleUiMode()) {
        layout->addWidget(background);
        _root = background;
    } else {
        StateGlobal& state = ctx.state();
        _resizeArea = new DragToResizeArea(background, state.resizeEdgeSize(), windowManagerEnableResizeEdges);
        connect(&state.resizeEdgeSize, &ObservableBase::changed, _resizeArea, [this, c] {
            if (c && _resizeArea) _resizeArea->setEdgeSize(c->state().resizeEdgeSize());
        });
        layout->addWidget(_resizeArea);
        _root = _resizeArea;
    }

    // Each return to the active state starts the blocking test again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) onApplicationResumed();
    });
    // Sets the settings button's first visibility. A later change in the core needs another call
    // to refresh.
    refresh();
}

DesktopTabPage::~DesktopTabPage() {
    // The view goes before the controller it draws.
    delete _root;
    // The registration is cleared only if it still points at this page's controller, so a
    // controller registered later by another page stays in place.
    if (_ctx && _controller && _ctx->tabController() == _controller) _ctx->setTabController(nullptr);
}

void DesktopTabPage::refresh() {
    if (!_ctx) return;
    WindowContext& ctx = *_ctx;
    // The button is hidden in incoming-only builds or when settings are disabled. A read that
    // throws counts as false, so only a read that succeeds and returns true hides it.
    const bool hidden = readFlag("build flags", [&ctx] { return ctx.core().isIncomingOnly(); }) ||
                        readFlag("is_disable_settings", [&ctx] { return ctx.core().isDisableSettings(); });
    _settingsButton->setVisible(!hidden);
}

void DesktopTabPage::onApplicationResumed() {
    if (!_ctx) return;
    QPointer<WindowContext> c = _ctx;
    // The test runs as a detached task. The block flag goes in as a QPointer to _block, and the
    // test callback holds only a QPointer to the context.
    spawn(shouldBeBlocked(_ctx, QPointer<Observable<bool>>(&_block), [c]() -> QCoro::Task<bool> { return canBeBlocked(c); }),
          QStringLiteral("run the blocking test"));
}

void DesktopTabPage::onAddSetting(WindowContext& ctx, SettingsTabKey initialPage) {
    auto* controller = ctx.tabController();
    // With no registered controller there is nowhere to add the tab, so the call only logs.
    if (!controller) {
        qDebug().noquote() << "Failed to add the settings tab: no tab controller is registered in this window";
        return;
    }
    // An open Settings tab is only selected: its page keeps its state and the handles it
    // published. A page is made only for a new tab.
    QWidget* page = nullptr;
    // An index below zero means there is no Settings tab yet.
    if (controller->indexOf(kSettingsKey) < 0) {
        page = new DesktopSettingPage(ctx, initialPage);
        page->setObjectName(kSettingsKey);
    }
    TabPages::add(*controller, settingsTab(), page);
}
