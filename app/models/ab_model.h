#pragma once
// The address books.

#include <QHash>
#include <QObject>
#include <QString>

class AbModel : public QObject {
    Q_OBJECT
public:
    AbModel() = default;
    // Peer id -> password hash kept for the personal address book.
    QHash<QString, QString> personalHashPasswords;
    void changePersonalHashPassword(const QString& id, const QString& hash) {
        personalHashPasswords.insert(id, hash);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};
