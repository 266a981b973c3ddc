/*
 * Runs a main window on the development core and stands in for the start of session sub-windows,
 * on a window host it installs as the process instance until it is destroyed. Every window gets a
 * fresh FakeWindowControl: the main one at once, each later one when the host reports its
 * creation. Each window's method handler records the call under that window's id and then hands it
 * to the real handler of its kind. waitStarted and waitShows poll the event loop until that
 * recorded state shows the expected progress.
 */
#include "multi_window_fixture.h"

#include "await_task.h"
#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "ui/dialogs/msgbox.h"
#include "foundation/window_context.h"
#include "ui/window_context_builder.h"
#include "ui/windows/window_method_handlers.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/windows/state_model.h"
#include "models/windows/multi_window_manager.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

MultiWindowFixture::MultiWindowFixture() {
    // The previous instance is kept so the destructor can put it back.
    _previousHost = WindowHost::setInstance(&host);
    host.setMainWindow(&main(), &_mainWidget);
    auto mainControl = std::make_shared<FakeWindowControl>();
    controls[WindowHost::kMainWindowId] = mainControl;
    host.setControl(WindowHost::kMainWindowId, mainControl);
    host.setScreens(screens);

    installMainWindowHandlers(main());
    WindowContext* mainCtx = &main();
    // The call is recorded before the real handler runs, so it shows in received() even when the
    // handler suspends.
    host.setMethodHandler(WindowHost::kMainWindowId, [this, mainCtx](const QString& m, const QVariant& a, int from) {
        record(WindowHost::kMainWindowId, m, a, from);
        return handleMainWindowMethod(mainCtx, m, a, from);
    });
    // Quitting only bumps quitCount, so a test can check for a quit without ending the process.
    main().windowManager().setQuit([this] { ++quitCount; });

    // Each window the host creates gets its own fake control, stored under the same id so
    // control(id) finds it.
    QObject::connect(&host, &WindowHost::windowCreated, &host, [this](int id) {
        auto control = std::make_shared<FakeWindowControl>();
        controls[id] = control;
        host.setControl(id, control);
    });
    host.setSubWindowEntry([this](WindowContext& ctx, const QStringList& args) { startSubWindow(ctx, args); });
}

MultiWindowFixture::~MultiWindowFixture() {
    // The handler captures this, so it is cleared before the fixture goes away.
    host.setMethodHandler(WindowHost::kMainWindowId, {});
    WindowHost::setInstance(_previousHost);
}

void MultiWindowFixture::setLocalOption(const QString& key, const QString& value) {
    testawait::run(core().mainSetLocalOption(key, value));
}

void MultiWindowFixture::record(int id, const QString& method, const QVariant& arg, int from) {
    _received[id].append(ReceivedCall{method, arg, from});
}

QList<ReceivedCall> MultiWindowFixture::received(int id, const QString& method) const {
    QList<ReceivedCall> out;
    for (const ReceivedCall& call : received(id))
        if (call.method == method) out << call;
    return out;
}

QJsonObject MultiWindowFixture::params(int id) const {
    const WindowContext* ctx = host.context(id);
    // Boot argument 2 holds the creation parameters as JSON text; an id with no context gives an
    // empty object.
    return ctx ? QJsonDocument::fromJson(ctx->bootArgs.value(2).toUtf8()).object() : QJsonObject();
}

bool MultiWindowFixture::waitStarted(int id) {
    QDeadlineTimer limit(10000);
    while (!_started.contains(id) && !limit.hasExpired()) QTest::qWait(1);
    return _started.contains(id);
}

bool MultiWindowFixture::waitShows(int id, int times) {
    auto count = [&] {
        int n = 0;
        // Only "show" calls sent from this window count.
        for (const ReceivedCall& call : received(WindowHost::kMainWindowId, "show"))
            if (call.from == id) ++n;
        return n;
    };
    QDeadlineTimer limit(10000);
    while (count() < times && !limit.hasExpired()) QTest::qWait(1);
    return count() >= times;
}

void MultiWindowFixture::startSubWindow(WindowContext& ctx, const QStringList& args) {
    // Boot arguments: index 1 is the window id, index 2 the JSON parameters.
    const int id = args.value(1).toInt();
    const QString params = args.value(2);
    // A missing "type" field passes -1 to windowTypeFromIndex.
    const WindowType type = windowTypeFromIndex(QJsonDocument::fromJson(params.toUtf8()).object().value("type").toInt(-1));
    ctx.windowType = type;
    if (!ctx.hasPlatform()) buildWindowContext(ctx);
    ctx.setCore(&main().core());
    ctx.state().windowId = id;

    using Handle = QCoro::Task<QVariant> (*)(WindowContext*, QString, QVariant, int);
    // This path sets no tab controller and sends no start call; remoteDesktopEntry does the
    // window's setup with "windowId" added to the parameters.
    if (type == WindowType::RemoteDesktop && remoteDesktopEntry) {
        ctx.windowId = id;
        QJsonObject screenParams = QJsonDocument::fromJson(params.toUtf8()).object();
        screenParams.insert("windowId", id);
        remoteDesktopEntry(ctx, screenParams);
        WindowContext* c = &ctx;
        host.setMethodHandler(id, [this, c, id](const QString& m, const QVariant& a, int from) {
            record(id, m, a, from);
            return handleRemoteDesktopMethod(c, m, a, from);
        });
        _started << id;
        return;
    }
    Handle handle = nullptr;
    // remoteScreen is the tab kind used for remote-desktop windows; the other cases set their own.
    DesktopTabType tabType = DesktopTabType::remoteScreen;
    QString method;
    switch (type) {
    case WindowType::RemoteDesktop: handle = &handleRemoteDesktopMethod; method = "new_remote_desktop"; break;
    case WindowType::FileTransfer:
        handle = &handleFileTransferMethod;
        tabType = DesktopTabType::fileTransfer;
        method = "new_file_transfer";
        break;
    case WindowType::PortForward:
        handle = &handlePortForwardMethod;
        tabType = DesktopTabType::portForward;
        method = "new_port_forward";
        break;
    // Any other window type gets no handler and is only marked as started.
    default: break;
    }
    // The coroutine lambda captures nothing and takes its values as parameters, so they live in
    // its frame after this function returns; the handler receives the parameters as raw JSON text,
    // as if sent from the main window.
    if (handle) {
        ctx.setTabController(new DesktopTabController(tabType, &ctx, &ctx));
        WindowContext* c = &ctx;
        host.setMethodHandler(id, [this, c, id, handle](const QString& m, const QVariant& a, int from) {
            record(id, m, a, from);
            return handle(c, m, a, from);
        });
        // The window's start opens the session it was made for.
        spawn([](Handle h, WindowContext* c, QString m, QString p) -> QCoro::Task<> { co_await h(c, m, p, WindowHost::kMainWindowId); }(
                  handle, c, method, params),
              "start the session window");
    }
    _started << id;
}
