/*
 * Reads the install window's two shortcut choices from a JSON text; each one is on unless its
 * member reads "0", and an empty or non-object text turns both on.
 */
#include "models/settings/install_options.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

std::pair<bool, bool> readInstallOptions(const QString& optionsJson) {
    if (optionsJson.trimmed().isEmpty()) return {true, true};  // none chosen yet: the defaults
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(optionsJson.toUtf8(), &error);
    if (!doc.isObject()) {
        qDebug().noquote() << "Failed to read the install options: not a JSON object:" << optionsJson.left(200);
        return {true, true};
    }
    const QJsonObject o = doc.object();
    // toVariant().toString() makes the number 0 and the text "0" both read as off; a missing
    // member gives the empty text, so it stays on.
    auto on = [&o](const char* member) { return o.value(QLatin1String(member)).toVariant().toString() != QLatin1String("0"); };
    return {on("STARTMENUSHORTCUTS"), on("DESKTOPSHORTCUTS")};
}
