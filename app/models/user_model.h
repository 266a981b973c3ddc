#pragma once
// The signed-in account.

#include <QObject>

class UserModel : public QObject {
    Q_OBJECT
public:
    UserModel() = default;

Q_SIGNALS:
    void changed();
};
