#pragma once
// The simulated peer of the development core's sessions (session_peer.cpp).

#include "core.h"

namespace devcore {

// The session operations the peer answers; registered after the plain handlers.
void registerPeerHandlers(QHash<QString, Handler>& handlers);
// Forgets every simulated session (the state lock is held).
void resetPeerSimulation();
// The simulated sessions with the peer (the state lock is held).
QStringList sessionsOfPeer(const QString& peerId);
// Ends the frame ticker; the core calls it when it goes.
void stopPeerSimulation();

}  // namespace devcore
