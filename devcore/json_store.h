#pragma once
// One JSON object kept in a file of the state folder. Saving is atomic (a crash while saving
// leaves the previous file); a file that cannot be read is reported, moved aside as
// "<name>.corrupt" and the store starts empty.

#include <QJsonObject>
#include <QString>

namespace devcore {

class JsonStore {
public:
    explicit JsonStore(QString fileName) : _fileName(std::move(fileName)) {}

    // Reads the file of this store from the folder (an absent file is an empty store).
    void load(const QString& folder);
    // Writes the store to its file; reports and keeps the old file when writing fails.
    bool save() const;

    QJsonObject& data() { return _data; }
    const QJsonObject& data() const { return _data; }
    const QString& fileName() const { return _fileName; }

    // Texts kept under a key; a value that is not a text reads as the empty text.
    QString text(const QString& key) const { return _data.value(key).toString(); }
    void setText(const QString& key, const QString& value);

private:
    QString _fileName;
    QString _path;
    QJsonObject _data;
};

// Reads a JSON object from a file: false with an error text when the file exists but does not
// hold a JSON object; an absent file gives an empty object.
bool readJsonObjectFile(const QString& path, QJsonObject* out, QString* error);

}  // namespace devcore
