// pallisant-remote: loads the core library from the program's own folder or, when it is not there,
// from the lib folder beside bin/ (never from the general library path), asks the core for the
// arguments the interface is to start with, and starts the interface entry with them.

#include "bridge/core_library.h"
#include "bridge/core_value.h"
#include "bridge/kestrine_abi.h"
#include "entry/main_entry.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <cstdio>
#include <optional>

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
    char16_t buffer[512] = {};
    if (appName(reinterpret_cast<uint16_t*>(buffer), 512) != 0) return QString();
    return QString::fromUtf16(buffer);
}

}  // namespace

int main(int argc, char* argv[]) {
    QString libDir;
    QLibrary* core = nullptr;
    std::optional<QStringList> args;
    QString appName;
    try {
        libDir = corelib::locate(programDir(argv[0]));
        core = &corelib::open(libDir);
        args = coreMainArgs(*core);
        appName = coreAppName(*core);
    } catch (const BridgeError& e) {
        std::fprintf(stderr, "Failed to load the core library: %s\n", e.what());
        return 1;
    }
    if (!args) return 0;
    // A core that hands back no arguments leaves the program's own command line to the interface
    // (the development core answers an empty list unless its configuration names one).
    if (args->isEmpty()) {
        for (int i = 1; i < argc; ++i) args->append(QString::fromLocal8Bit(argv[i]));
    }

    QApplication app(argc, argv);
    if (!appName.isEmpty()) {
        QApplication::setApplicationName(appName);
        QApplication::setApplicationDisplayName(appName);
    }
    std::unique_ptr<AppInstance> instance = startInstance(*args, libDir);
    if (!instance) return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = app.exec();
    instance.reset();
    return code;
}
