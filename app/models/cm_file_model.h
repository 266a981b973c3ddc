#pragma once
// The incoming side's file log.

#include <QObject>

class CmFileModel : public QObject {
    Q_OBJECT
public:
    CmFileModel() = default;

Q_SIGNALS:
    void changed();
};
