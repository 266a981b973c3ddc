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
// The peer's user sends a chat message to its live sessions (all peers when `peerId` is empty);
// the sessions reached (the state lock is held).
int peerSendChat(Core& core, const QString& peerId, const QString& message);
// Ends the frame ticker; the core calls it when it goes.
void stopPeerSimulation();

// The peer's folder tree and this computer's folders for file-transfer sessions (file_peer.cpp).
void registerFilePeerHandlers(QHash<QString, Handler>& handlers);
// Cancels every running transfer (the state lock is held); stopFileJobs also waits for them.
void cancelFileJobs();
void stopFileJobs();

// The tunnels of port-forward sessions: recorded in the peer's record, each local port listening
// and echoing (port_forward.cpp); registered after the file peer.
void registerPortForwardHandlers(QHash<QString, Handler>& handlers);
// Whether the session was registered as a port-forward session (the state lock is held).
bool isPortForwardSession(const QString& sessionId);
// Forgets the port-forward sessions and closes every listener (the state lock is held).
void resetTunnels();

}  // namespace devcore
