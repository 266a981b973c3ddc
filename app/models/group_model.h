#pragma once
// The device groups. Until the group model is built this holds what the account calls: a pull
// after every change of the account and a reset when the account signs out.

#include <QObject>
#include <qcoro/qcorotask.h>

class GroupModel : public QObject {
    Q_OBJECT
public:
    GroupModel() = default;

    QCoro::Task<> pull() {
        ++pullCount;
        Q_EMIT pulled();
        co_return;
    }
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
