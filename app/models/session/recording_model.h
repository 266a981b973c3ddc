#pragma once
// Two small models of a session bundle: the recording of the remote screen (the core records;
// this model tells it what and tells the peer whether recording is on) and whether the toolbar
// may offer an elevation request.

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class FFI;
class PeerInfo;

class RecordingModel : public QObject {
    Q_OBJECT
public:
    explicit RecordingModel(QPointer<FFI> parent) : _parent(parent) {}
    bool recording = false;

    // Every operation needs the bundle and a single current display; otherwise it does nothing.
    // A recording starts only when the peer's permissions do not deny "recording".
    QCoro::Task<> toggle();
    void onSwitchDisplay();
    QCoro::Task<> onClose();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> _sendStatusMessage(QPointer<FFI> parent, bool status);
    QPointer<FFI> _parent;
};

class ElevationModel : public QObject {
    Q_OBJECT
public:
    ElevationModel() = default;
    bool canElevate = false;
    bool portableServiceRunning = false;
    // Reset by every "peer_info": a Windows peer without secure attention sequence may elevate.
    void onPeerInfo(const PeerInfo& pi);
};
