// pallisant-remote: loads the core library from the program's own folder or, when it is not there,
// from the lib folder beside bin/ (never from the general library path), asks the core for the
// arguments the interface is to start with, keeps one main instance per user, application name
// and display, and starts the interface entry with the program's arguments followed by the core's.

#include "bridge/core_library.h"
#include "bridge/core_value.h"
#include "bridge/kestrine_abi.h"
#include "entry/main_entry.h"
#include "platform/app_links.h"
#include "platform/window_host.h"
#include "single_instance.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// The folder of this program, found without an application object.
QString programDir(const char* argv0) {
#if defined(Q_OS_LINUX)
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) return QFileInfo(self.symLinkTarget()).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

// The core's argument list; none when the core says the process has nothing more to do.
std::optional<QStringList> coreMainArgs(QLibrary& core) {
    auto mainArgs = reinterpret_cast<kestrine_core_main_args_fn>(core.resolve("kestrine_core_main_args"));
    auto freeArgs = reinterpret_cast<kestrine_free_c_args_fn>(core.resolve("free_c_args"));
    if (!mainArgs || !freeArgs) throw BridgeError(QStringLiteral("the core has no kestrine_core_main_args/free_c_args"));
    int32_t count = 0;
    char** args = mainArgs(&count);
    if (!args) return std::nullopt;
    QStringList list;
    for (int32_t i = 0; i < count; ++i) list << QString::fromUtf8(args[i] ? args[i] : "");
    freeArgs(args, count);
    return list;
}

QString coreAppName(QLibrary& core) {
    auto appName = reinterpret_cast<kestrine_get_app_name_fn>(core.resolve("get_kestrine_app_name"));
    if (!appName) return QString();
    // One element more than the core is told, always zero, so the text ends inside the buffer.
    char16_t buffer[513] = {};
    if (appName(reinterpret_cast<uint16_t*>(buffer), 512) != 0) return QString();
    return QString::fromUtf16(buffer);
}

// Hands a later start's arguments to the main window once its start is done, tells that start
// whether the window took them, and carries them out only when that start has the answer.
void forwardWhenReady(AppInstance& instance, const QStringList& args, const SingleInstance::Verdict& verdict) {
    WindowContext& ctx = instance.context();
    auto deliver = [args, verdict] { WindowHost::instance().appLinks().receiveCommandLine(args, verdict); };
    WindowStart& start = WindowStart::of(ctx);
    if (start.done) {
        deliver();
        return;
    }
    QObject::connect(&start, &WindowStart::finished, &ctx, deliver, Qt::SingleShotConnection);
}

}  // namespace

int main(int argc, char* argv[]) {
    QString libDir;
    QLibrary* core = nullptr;
    std::optional<QStringList> coreArgs;
    QString appName;
    try {
        libDir = corelib::locate(programDir(argv[0]));
        core = &corelib::open(libDir);
        coreArgs = coreMainArgs(*core);
        appName = coreAppName(*core);
    } catch (const BridgeError& e) {
        std::fprintf(stderr, "Failed to load the core library: %s\n", e.what());
        return 1;
    }
    if (!coreArgs) return 0;
    QStringList runnerArgs;
    for (int i = 1; i < argc; ++i) runnerArgs.append(QString::fromLocal8Bit(argv[i]));
    const QStringList args = runnerArgs + *coreArgs;

    QApplication app(argc, argv);
    if (!appName.isEmpty()) {
        QApplication::setApplicationName(appName);
        QApplication::setApplicationDisplayName(appName);
    }
    // The main window keeps one instance per user, display and core state folder: a later start
    // hands its request over, says so and ends (its request was taken: a success). A start the
    // running one refuses, or that gets no answer from it, says why and fails.
    const QString name = appName.isEmpty() ? QStringLiteral("Pallisant Remote") : appName;
    SingleInstance single(name);
    // Requests that arrive while the window starts wait for it.
    std::unique_ptr<AppInstance> instance;
    QList<std::pair<QStringList, SingleInstance::Verdict>> early;
    single.setRequestHandler([&instance, &early](const QStringList& request, const SingleInstance::Verdict& verdict) {
        if (instance) forwardWhenReady(*instance, request, verdict);
        else early.append({request, verdict});
    });
    if (!SingleInstance::allowsSecondInstance(runnerArgs)) {
        switch (single.start(runnerArgs)) {
        case SingleInstance::Start::handedOver:
            std::printf("%s\n", SingleInstance::handedOverMessage(name).toLocal8Bit().constData());
            return 0;
        case SingleInstance::Start::refused:
            std::fprintf(stderr, "%s\n", SingleInstance::refusedMessage(name, single.refusal()).toLocal8Bit().constData());
            return 1;
        case SingleInstance::Start::notAnswering:
            std::fprintf(stderr, "%s\n", SingleInstance::notAnsweringMessage(name).toLocal8Bit().constData());
            return 1;
        case SingleInstance::Start::first:
        case SingleInstance::Start::unavailable: break;
        }
    }

    instance = startInstance(args, libDir);
    if (!instance) return 0;
    for (const auto& [request, verdict] : std::exchange(early, {})) forwardWhenReady(*instance, request, verdict);
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = app.exec();
    instance.reset();
    return code;
}
