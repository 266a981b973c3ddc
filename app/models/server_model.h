#pragma once
// The incoming-connection model of a bundle: this computer's id, passwords and connected
// clients. Completed by the connection-manager subsystem.

#include <QObject>
#include <QPointer>

class FFI;

class ServerModel : public QObject {
    Q_OBJECT
public:
    explicit ServerModel(QPointer<FFI> parent) : _parent(parent) {}

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};
