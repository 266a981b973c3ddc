#pragma once
// File-transfer panes and jobs of a session.

#include <QObject>
#include <QPointer>

class FFI;

class FileModel : public QObject {
    Q_OBJECT
public:
    explicit FileModel(QPointer<FFI> parent) : _parent(parent) {}

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};
