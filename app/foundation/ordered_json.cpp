#include "foundation/ordered_json.h"

#include "foundation/number_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

OrderedJson& OrderedJson::add(const QString& key, const QString& value) { return addRaw(key, quote(value)); }
OrderedJson& OrderedJson::add(const QString& key, bool value) {
    return addRaw(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}
OrderedJson& OrderedJson::add(const QString& key, int value) { return addRaw(key, QString::number(value)); }
OrderedJson& OrderedJson::add(const QString& key, qint64 value) { return addRaw(key, QString::number(value)); }
OrderedJson& OrderedJson::add(const QString& key, double value) { return addRaw(key, numberText(value)); }
OrderedJson& OrderedJson::add(const QString& key, const OrderedJson& object) { return addRaw(key, object.text()); }
OrderedJson& OrderedJson::add(const QString& key, const QJsonValue& value) { return addRaw(key, write(value)); }

OrderedJson& OrderedJson::addRaw(const QString& key, const QString& json) {
    _members.emplace_back(key, json);
    return *this;
}

QString OrderedJson::text() const {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [key, value] : _members) {
        if (!first) out += QLatin1Char(',');
        first = false;
        out += quote(key);
        out += QLatin1Char(':');
        out += value;
    }
    out += QLatin1Char('}');
    return out;
}

QString OrderedJson::quote(const QString& text) {
    // Qt's writer escapes exactly as JSON requires; a one-element array is the cheapest way in.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString OrderedJson::write(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined: return QStringLiteral("null");
        case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: return numberText(value.toDouble());
        case QJsonValue::String: return quote(value.toString());
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QStringLiteral("null");
}
