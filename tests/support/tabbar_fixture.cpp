/*
 * Builds tab-bar test windows around the real development core: a DevcoreWindow for the main
 * context and sub-windows created through a WindowHost that is the process instance until
 * destruction. The constructor ties the main context to a plain QWidget, the manual clock and the
 * fake control, picker and launcher. addSubWindow gives each new context the same clock and the
 * core's library folder, initialises its platform, and then attaches a fake control.
 */
#include "tabbar_fixture.h"

#include "await_task.h"
#include "foundation/window_context.h"
#include "models/windows/native_model.h"
#include "test_env.h"
#include "ui/window_context_builder.h"

#include <QDir>
#include <QLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace {
// Records an inter-window method as (method, argument, sender id) and completes at once with an
// empty result.
QCoro::Task<QVariant> recordCall(QList<std::tuple<QString, QVariant, int>>* calls, QString method, QVariant arg, int from) {
    calls->append({method, arg, from});
    co_return QVariant();
}
}  // namespace

TabbarFixture::TabbarFixture() : main(std::make_unique<DevcoreWindow>(DesktopType::main)) {
    // The previous host is kept so the destructor can restore it.
    _previousHost = WindowHost::setInstance(&host);
    _mainWindow = std::make_unique<QWidget>();
    _mainWindow->setObjectName(QStringLiteral("mainWindow"));
    auto* layout = new QVBoxLayout(_mainWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    WindowContext& ctx = main->ctx();
    ctx.attachTo(_mainWindow.get());
    ctx.setClock(&clock);
    host.setMainWindow(&ctx, _mainWindow.get());
    host.setControl(WindowHost::kMainWindowId, mainControl);
    host.setFolderPicker(folderPicker);
    host.setUrlLauncher(urlLauncher);
    host.setMethodHandler(WindowHost::kMainWindowId, [this](const QString& method, const QVariant& arg, int from) {
        return recordCall(&mainCalls, method, arg, from);
    });
}

TabbarFixture::~TabbarFixture() {
    // The window's models run timers on the fixture's clock: they go first.
    main.reset();
    WindowHost::setInstance(_previousHost);
}

int TabbarFixture::addSubWindow(WindowType type) {
    // The window is created from a JSON object that carries the window type's index.
    const int id = host.createWindow(QStringLiteral(R"({"type":%1})").arg(windowTypeIndex(type)));
    WindowContext& ctx = *host.context(id);
    ctx.windowType = type;
    // File transfer and port forward windows get their own desktop types; every other kind is
    // treated as remote.
    ctx.desktopType = type == WindowType::FileTransfer  ? DesktopType::fileTransfer
                      : type == WindowType::PortForward ? DesktopType::portForward
                                                        : DesktopType::remote;
    ctx.setClock(&clock);
    ctx.libraryDir = testenv::devcoreDir();
    // A platform is built only for contexts that lack one; the platform is then initialised, and
    // the call waits for it, for the app type of the desktop type.
    if (!ctx.hasPlatform()) buildWindowContext(ctx);
    testawait::run(ctx.platform().init(appTypeOf(ctx.desktopType)));
    auto control = std::make_shared<FakeWindowControl>();
    control->preventClose = true;
    host.setControl(id, control);
    _subControls[id] = control;
    return id;
}

void TabbarFixture::place(QWidget& window, QWidget* content, QSize size) {
    // A window without a layout gets a margin-free vertical one; an existing layout is reused and
    // the content is added to its end.
    if (!window.layout()) {
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
    }
    window.layout()->addWidget(content);
    window.resize(size);
    window.show();
    // Activating the layout applies it at once, so child geometry is set before the test measures
    // it.
    window.layout()->activate();
}

void TabbarFixture::saveShot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
    // Nothing is written when the variable is unset; the folder is created if it is missing.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
