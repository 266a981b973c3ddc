// Opens libkestrine_net beside this library the first time the core needs the network.
#include "net_module.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <mutex>

#include <dlfcn.h>

namespace devcore {

namespace {

std::mutex gMutex;
NetModule* gModule = nullptr;
bool gTried = false;

}  // namespace

NetModule* netModule() {
    std::lock_guard lock(gMutex);
    if (gModule || gTried) return gModule;
    gTried = true;
    Dl_info info{};
    QString folder;
    if (dladdr(reinterpret_cast<void*>(&netModule), &info) && info.dli_fname)
        folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    QLibrary library(QDir(folder).filePath(QStringLiteral("libkestrine_net.so")));
    auto make = reinterpret_cast<devcore_make_net_module_fn>(library.resolve("devcore_make_net_module"));
    if (!make) {
        qDebug().noquote() << "[devcore] Failed to open the network library:" << library.errorString();
        return nullptr;
    }
    gModule = make();  // the library stays loaded for the process
    return gModule;
}

NetModule* netModuleIfOpen() {
    std::lock_guard lock(gMutex);
    return gModule;
}

}  // namespace devcore
