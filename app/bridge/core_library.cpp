/*
 * Finds and loads the core's shared library once per process. locate tries the folders of
 * searchDirs in order (the program folder, then the lib folder beside it) and gives the first that
 * holds fileName's file. open turns a folder into an absolute file path, loads it, and caches the
 * handle by path under a mutex so later callers share it.
 */
#include "bridge/core_library.h"

#include "bridge/core_value.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <memory>

namespace corelib {

QString fileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("libkestrine.dll");
#else
    return QStringLiteral("libkestrine.so");
#endif
}

QStringList searchDirs(const QString& programDir) {
    const QDir program(programDir);
    return {QDir::cleanPath(program.absolutePath()), QDir::cleanPath(program.absoluteFilePath(QStringLiteral("../lib")))};
}

QString locate(const QString& programDir) {
    const QStringList dirs = searchDirs(programDir);
    for (const QString& dir : dirs)
        if (QFileInfo(QDir(dir).filePath(fileName())).isFile()) return dir;
    throw BridgeError(QStringLiteral("Failed to find %1 in %2").arg(fileName(), dirs.join(QStringLiteral(" or "))));
}

QLibrary& open(const QString& dir) {
    static QMutex mutex;
    static auto* opened = new QHash<QString, QLibrary*>;  // never unloaded: ports may still be posted to
    if (dir.isEmpty()) throw BridgeError(QStringLiteral("Failed to load dynamic library '%1': no folder given").arg(fileName()));
    // An absolute file path: the loader then opens exactly this file and searches nowhere else.
    const QString path = QDir(dir).absoluteFilePath(fileName());
    QMutexLocker lock(&mutex);
    // A path loaded before gives back its cached handle and is not loaded again.
    if (QLibrary* lib = opened->value(path)) return *lib;
    auto lib = std::make_unique<QLibrary>(path);
    if (!lib->load()) throw BridgeError(QStringLiteral("Failed to load dynamic library '%1': %2").arg(path, lib->errorString()));
    QLibrary& ref = *lib;
    // The map takes ownership only after a successful load; when load fails, the unique_ptr frees
    // the object as the throw unwinds.
    opened->insert(path, lib.release());
    return ref;
}

}  // namespace corelib
