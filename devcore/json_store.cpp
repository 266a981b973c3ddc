/*
 * Keeps one JSON object in step with its file. load reads the file into memory and records the
 * file's modification time and size; refresh reloads only when that stamp has changed; save writes
 * the whole object through a temporary file that replaces the old one on commit, then records the
 * new stamp. setText changes one key and saves at once. load must run first, since save refuses
 * while no path is set. A file that fails to read is renamed aside and the store starts from an
 * empty object.
 */
#include "json_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace devcore {

// The output is cleared first, so the absent-file path and every failure path leave an empty
// object; error is written only on failure.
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

namespace {

// A stamp pairs the file clock's tick count with the byte size. Any filesystem error, a missing
// file included, gives no stamp, so two stamps taken while the file was absent compare equal.
std::optional<std::pair<long long, long long>> stampOf(const QString& path) {
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto time = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    return std::make_pair(static_cast<long long>(time.time_since_epoch().count()), static_cast<long long>(size));
}

}  // namespace

void JsonStore::remember() { _stamp = stampOf(_path); }

// The path is empty until load has run, so refresh does nothing before that; a reload derives the
// folder from the current path, which keeps the same file.
void JsonStore::refresh() {
    if (!_path.isEmpty() && stampOf(_path) != _stamp)
        load(QFileInfo(_path).absolutePath());
}

void JsonStore::load(const QString& folder) {
    _path = QDir(folder).filePath(_fileName);
    QString error;
    if (!readJsonObjectFile(_path, &_data, &error)) {
        const QString aside = _path + QStringLiteral(".corrupt");
        // An earlier .corrupt copy is removed first because QFile::rename does not overwrite an
        // existing target.
        QFile::remove(aside);
        QFile::rename(_path, aside);
        qDebug().noquote() << "[devcore] Failed to read" << _path << ":" << error
                           << "- starting with an empty store; the file was moved to" << aside;
        _data = QJsonObject();
    }
    // The stamp is also taken after a failed read. The file has been renamed away by then, so the
    // stamp is empty and a later refresh reloads only once a new file appears.
    remember();
}

bool JsonStore::save() {
    if (_path.isEmpty())
        return false;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "[devcore] Failed to write" << _path << ":" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(_data).toJson(QJsonDocument::Indented));
    // commit replaces the target only when everything written succeeded; otherwise the previous
    // file stays as it was.
    if (!file.commit()) {
        qDebug().noquote() << "[devcore] Failed to write" << _path << ":" << file.errorString();
        return false;
    }
    // Stamping our own write keeps refresh from reloading what this store has just saved.
    remember();
    return true;
}

void JsonStore::setText(const QString& key, const QString& value) {
    _data.insert(key, value);
    save();
}

}  // namespace devcore
