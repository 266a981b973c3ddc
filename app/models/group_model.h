#pragma once
// The device groups.

#include <QObject>

class GroupModel : public QObject {
    Q_OBJECT
public:
    GroupModel() = default;

Q_SIGNALS:
    void changed();
};
