#include "json_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace devcore {

bool readJsonObjectFile(const QString& path, QJsonObject* out, QString* error) {
    *out = QJsonObject();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return false;
    }
    *out = doc.object();
    return true;
}

void JsonStore::load(const QString& folder) {
    _path = QDir(folder).filePath(_fileName);
    QString error;
    if (!readJsonObjectFile(_path, &_data, &error)) {
        const QString aside = _path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(_path, aside);
        qDebug().noquote() << "[devcore] Failed to read" << _path << ":" << error
                           << "- starting with an empty store; the file was moved to" << aside;
        _data = QJsonObject();
    }
}

bool JsonStore::save() const {
    if (_path.isEmpty())
        return false;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "[devcore] Failed to write" << _path << ":" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(_data).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qDebug().noquote() << "[devcore] Failed to write" << _path << ":" << file.errorString();
        return false;
    }
    return true;
}

void JsonStore::setText(const QString& key, const QString& value) {
    _data.insert(key, value);
    save();
}

}  // namespace devcore
