#pragma once
// One JSON object kept in a file of the state folder. Saving is atomic (a crash while saving
// leaves the previous file); a file that cannot be read is reported, moved aside as
// "<name>.corrupt" and the store starts empty.

#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>

namespace devcore {

class JsonStore {
public:
    explicit JsonStore(QString fileName) : _fileName(std::move(fileName)) {}

    // Reads the file of this store from the folder (an absent file is an empty store).
    void load(const QString& folder);
    // Reads the file again when another process (a second window process over the same state
    // folder) changed it since this store last read or wrote it.
    void refresh();
    // Writes the store to its file; reports and keeps the old file when writing fails.
    bool save();

    QJsonObject& data() { return _data; }
    const QJsonObject& data() const { return _data; }
    const QString& fileName() const { return _fileName; }

    // Texts kept under a key; a value that is not a text reads as the empty text.
    QString text(const QString& key) const { return _data.value(key).toString(); }
    void setText(const QString& key, const QString& value);

private:
    void remember();

    QString _fileName;
    std::optional<std::pair<long long, long long>> _stamp;  // modification time (ns) and size
    QString _path;
    QJsonObject _data;
};

// Reads a JSON object from a file: false with an error text when the file exists but does not
// hold a JSON object; an absent file gives an empty object.
bool readJsonObjectFile(const QString& path, QJsonObject* out, QString* error);

}  // namespace devcore
