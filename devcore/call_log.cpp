// The call log form of an operation's arguments: passwords, PINs, tokens and two-factor codes
// never reach it in the clear.
#include "core.h"
#include "../app/foundation/secret_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace devcore {

namespace {

const QString kMask = QStringLiteral("***");

// An option or JSON key whose value is a secret: the list shared with the interface.
bool isSecretKey(const QString& key) { return kestrine_secrets::isSecretKey(key.toStdString()); }

// Argument names that always carry a secret.
bool isSecretArg(const QString& op, const QString& name) {
    if (name == QLatin1String("password") || name == QLatin1String("osPassword") || name == QLatin1String("pin") ||
        name == QLatin1String("token"))
        return true;
    if (name == QLatin1String("code"))
        return op == QLatin1String("main_verify2fa") || op == QLatin1String("session_send2fa");
    // The value of an operation about a password or a token (OS password, restore token).
    if (name == QLatin1String("value"))
        return op.contains(QLatin1String("password")) || op.contains(QLatin1String("token"));
    return false;
}

// A flag or an absent value is no secret, whatever its key says: {"pin": true} is the toolbar's
// pin, not a PIN.
bool holdsSecret(const QJsonValue& value) { return !value.isNull() && !value.isUndefined() && !value.isBool(); }

QJsonValue maskJson(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretKey(it.key()) && holdsSecret(it.value()) ? QJsonValue(kMask) : maskJson(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = maskJson(*it);
        return array;
    }
    return value;
}

// A text that holds a JSON object or list keeps its form with the secret members masked.
QJsonValue maskJsonText(const QJsonValue& value) {
    const QString text = value.toString().trimmed();
    if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('[')))
        return value;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isNull())
        return value;
    const QJsonValue masked = maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    if (masked == (doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array())))
        return value;
    return QString::fromUtf8(masked.isObject() ? QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(masked.toArray()).toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonArray maskedArgs(const QString& op, const QStringList& names, const QJsonArray& values) {
    QJsonArray out;
    QString lastKey;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString name = names.value(i);
        QJsonValue value = values.at(i);
        const bool isKeyArg = name == QLatin1String("key") || name == QLatin1String("k") ||
                              name == QLatin1String("name") || name == QLatin1String("arg");
        const bool isValueArg = name == QLatin1String("value") || name == QLatin1String("v");
        if (value.isString()) {
            if (isSecretArg(op, name) || (isValueArg && !lastKey.isEmpty() && isSecretKey(lastKey)))
                value = kMask;
            else
                value = maskJsonText(value);
        }
        lastKey = isKeyArg ? values.at(i).toString() : QString();
        out.append(value);
    }
    return out;
}

}  // namespace devcore
