// The simulated peer's chat: a test or another process (kestrine-probe peer '<action>') makes the
// peer's user write in the chat of the live remote-desktop sessions.
#include "core.h"
#include "session_peer.h"

#include <mutex>

namespace devcore {

int peerAct(Core& core, const QJsonObject& action, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    const QString kind = action.value(QStringLiteral("action")).toString();
    if (kind != QLatin1String("chat")) return fail(QStringLiteral("unknown action \"%1\"").arg(kind));
    const QJsonValue message = action.value(QStringLiteral("text"));
    if (!message.isString()) return fail(QStringLiteral("the chat action needs a \"text\""));
    std::lock_guard lock(core.stateMutex());
    return peerSendChat(core, action.value(QStringLiteral("peer")).toString(), message.toString());
}

namespace {
const InboxKind kPeerInbox{"peer.inbox", "peer's", peerAct, "no remote-desktop session is open"};
}  // namespace

bool peerPost(Core& core, const QJsonObject& action) { return inboxPost(core, kPeerInbox, action); }

void watchPeerInbox(const QString& folder) { watchInbox(kPeerInbox, folder); }

}  // namespace devcore
