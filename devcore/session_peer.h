#pragma once
// The simulated peer of the development core's sessions (session_peer.cpp).

#include "core.h"

namespace devcore {

// The session operations the peer answers; registered after the plain handlers.
void registerPeerHandlers(QHash<QString, Handler>& handlers);
// The session options a peer stores, over the session defaults; registered after them.
void registerPeerOptionHandlers(QHash<QString, Handler>& handlers);
// Forgets every simulated session (the state lock is held).
void resetPeerSimulation();
// The simulated sessions with the peer (the state lock is held).
QStringList sessionsOfPeer(const QString& peerId);
// Ends the frame ticker; the core calls it when it goes.
void stopPeerSimulation();

// The peer's folder tree and this computer's folders for file-transfer sessions (file_peer.cpp).
void registerFilePeerHandlers(QHash<QString, Handler>& handlers);
// Cancels every running transfer (the state lock is held); stopFileJobs also waits for them.
void cancelFileJobs();
void stopFileJobs();

}  // namespace devcore
