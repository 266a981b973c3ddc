#pragma once
// Keyboard, mouse and touch input of a session.

#include <QObject>
#include <QPointer>

class FFI;

class InputModel : public QObject {
    Q_OBJECT
public:
    explicit InputModel(QPointer<FFI> parent) : _parent(parent) {}
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    // Releases the held modifier flags.
    void resetModifiers() { shift = ctrl = alt = command = false; }

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};
