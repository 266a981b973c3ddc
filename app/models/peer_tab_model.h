#pragma once
// The peer-list tab state.

#include <QObject>

class PeerTabModel : public QObject {
    Q_OBJECT
public:
    PeerTabModel() = default;

    // Whether the Shift key is held (the main window's key listener tells it).
    bool isShiftDown() const { return _isShiftDown; }
    // Records the Shift state; listeners hear of it only when it changed while the peer list is
    // selecting several peers.
    void setShiftDown(bool down) {
        if (_isShiftDown == down) return;
        _isShiftDown = down;
        if (multiSelectionMode) Q_EMIT changed();
    }
    bool multiSelectionMode = false;

Q_SIGNALS:
    void changed();

private:
    bool _isShiftDown = false;
};
