#pragma once
// The address books. Until the address-book model is built this holds what the account calls:
// a pull after every change of the account and a reset when the account signs out.

#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>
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

    // Pulls the address books (the list and the current book).
    QCoro::Task<> pullAb() {
        ++pullCount;
        Q_EMIT pulled();
        co_return;
    }
    // Forgets every address book.
    QCoro::Task<> reset() {
        ++resetCount;
        Q_EMIT changed();
        co_return;
    }
    int pullCount = 0;
    int resetCount = 0;

Q_SIGNALS:
    void changed();
    void pulled();
};
