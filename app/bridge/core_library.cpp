#include "bridge/core_library.h"

#include "bridge/core_value.h"

#include <QDir>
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

QLibrary& open(const QString& dir) {
    static QMutex mutex;
    static auto* opened = new QHash<QString, QLibrary*>;  // never unloaded: ports may still be posted to
    const QString path = dir.isEmpty() ? fileName() : QDir(dir).filePath(fileName());
    QMutexLocker lock(&mutex);
    if (QLibrary* lib = opened->value(path)) return *lib;
    auto lib = std::make_unique<QLibrary>(path);
    if (!lib->load()) throw BridgeError(QStringLiteral("Failed to load dynamic library '%1': %2").arg(path, lib->errorString()));
    QLibrary& ref = *lib;
    opened->insert(path, lib.release());
    return ref;
}

}  // namespace corelib
