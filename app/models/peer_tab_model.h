#pragma once
// The peer-list tab state.

#include <QObject>

class PeerTabModel : public QObject {
    Q_OBJECT
public:
    PeerTabModel() = default;

Q_SIGNALS:
    void changed();
};
