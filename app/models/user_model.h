#pragma once
// The signed-in account.

#include "foundation/observable.h"

#include <QObject>
#include <QString>

class UserModel : public QObject {
    Q_OBJECT
public:
    UserModel() = default;

    // The signed-in user's name; the empty text while nobody is signed in.
    Observable<QString> userName;

Q_SIGNALS:
    void changed();
};
