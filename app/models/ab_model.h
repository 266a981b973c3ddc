#pragma once
// The address books.

#include <QObject>

class AbModel : public QObject {
    Q_OBJECT
public:
    AbModel() = default;

Q_SIGNALS:
    void changed();
};
