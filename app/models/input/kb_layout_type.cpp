/*
 * Gives each window one observable holding the local keyboard layout type and refreshes it from
 * the core. It also maps a type to its picture name and asset path. The peer-platform helper and
 * the known-type check are plain, case-sensitive text comparisons.
 */
#include "models/input/kb_layout_type.h"

#include "bridge/kestrine.h"
#include "foundation/window_context.h"

#include <QDebug>

namespace {
const QString kTag = QStringLiteral("KBLayoutType");
}

// Looks the value up under kTag and creates it with the empty text when the registry has none, so
// every caller for one window shares the same observable.
Observable<QString>& kbLayoutType(WindowContext& ctx) {
    return *ctx.registry().findOrPut<Observable<QString>>(kTag, [] { return std::make_unique<Observable<QString>>(QString()); },
                                                          true);
}

QString getLocalPlatformForKBLayoutType(const QString& peerPlatform) {
    return peerPlatform == QLatin1String("Mac OS") ? QStringLiteral("Windows") : QString();
}

QString kbLayoutPictureName(const QString& type) {
    if (type == KbLayoutTypes::kIso) return QStringLiteral("kb_layout_iso");
    if (type == KbLayoutTypes::kNotIso) return QStringLiteral("kb_layout_not_iso");
    return {};
}

QString kbLayoutPicturePath(const QString& type) {
    const QString name = kbLayoutPictureName(type);
    return name.isEmpty() ? QString() : QStringLiteral("assets/") + name + QStringLiteral(".svg");
}

// A std::exception from the core is only logged. The empty text is then still stored, so a failed
// read marks the window's value unknown instead of leaving an older value in place.
QString reloadKbLayoutType(WindowContext& ctx) {
    QString value;
    try {
        value = ctx.core().getLocalKbLayoutType();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Failed to read the local keyboard type:" << error.what();
    }
    kbLayoutType(ctx).set(value);
    return value;
}

bool isKnownKbLayoutType(const QString& type) { return type == KbLayoutTypes::kIso || type == KbLayoutTypes::kNotIso; }
