#pragma once
// A compact JSON writer that keeps keys in the order they were added. Messages whose key order
// is fixed (session and input requests, window coordinate records) are written with it; Qt's
// JSON objects sort their keys.
//
//   OrderedJson().add("x", 1.5).add("name", "a").text()   ->  {"x":1.5,"name":"a"}

#include <QJsonValue>
#include <QString>
#include <utility>
#include <vector>

class OrderedJson {
public:
    OrderedJson() = default;

    // Adds a key; a key added twice is written twice, in order (callers do not).
    OrderedJson& add(const QString& key, const QString& value);
    OrderedJson& add(const QString& key, const char* value) { return add(key, QString::fromUtf8(value)); }
    OrderedJson& add(const QString& key, bool value);
    OrderedJson& add(const QString& key, int value);
    OrderedJson& add(const QString& key, qint64 value);
    OrderedJson& add(const QString& key, double value);
    OrderedJson& add(const QString& key, const OrderedJson& object);
    // Any JSON value (arrays and objects of Qt's kind are written with sorted keys).
    OrderedJson& add(const QString& key, const QJsonValue& value);
    // A value already written as JSON text (not checked).
    OrderedJson& addRaw(const QString& key, const QString& json);

    bool isEmpty() const { return _members.empty(); }
    QString text() const;

    // A JSON string literal, quotes included.
    static QString quote(const QString& text);
    // Compact JSON text of any value.
    static QString write(const QJsonValue& value);

private:
    std::vector<std::pair<QString, QString>> _members;  // key, JSON text of the value
};
