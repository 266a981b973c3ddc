/*
 * Sends visible texts to the translator the process installed, splitting "Failed to …: …" messages
 * so that each part is translated on its own.
 */
#include "foundation/translate.h"

#include <QLocale>
#include <QStringList>

namespace {
CoreTranslator& coreTranslator() {
    static CoreTranslator translator;
    return translator;
}
}  // namespace

void setCoreTranslator(CoreTranslator translator) { coreTranslator() = std::move(translator); }

QString localeName() {
    static const QString name = QLocale::system().name();
    return name;
}

QString translate(const QString& text) {
    static const QString kFailedTo = QStringLiteral("Failed to");
    static const QString kSeparator = QStringLiteral(": ");
    // "Failed to open url: timeout" splits into "Failed to open url" and "timeout", each goes
    // through translate again, and the results are rejoined with ": ".
    if (text.startsWith(kFailedTo) && text.contains(kSeparator)) {
        QStringList parts = text.split(kSeparator);
        for (QString& part : parts) part = translate(part);
        return parts.join(kSeparator);
    }
    const CoreTranslator& core = coreTranslator();
    if (!core) return text;
    return core(text, localeName());
}
