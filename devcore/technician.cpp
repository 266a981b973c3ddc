// A scripted technician on the incoming side: it connects as a client, chats, asks for voice
// calls, logs file actions, makes the core refuse permission switches and leaves. Tests drive it through the control
// API (devcore_technician); another process (kestrine-probe technician ...) drops its actions
// into the state folder's inbox, which a core with a connection-manager stream reads.
#include "core.h"
#include "devcore_control.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace devcore {

namespace {

const char* const kInboxName = "technician.inbox";

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A full Client record: the action's keys over a waiting remote-control client.
QJsonObject clientRecord(const QJsonObject& given) {
    QJsonObject client{{"id", 1},           {"authorized", false},       {"is_file_transfer", false},
                       {"port_forward", ""}, {"name", "Técnico"},        {"peer_id", "123456789"},
                       {"keyboard", true},  {"clipboard", true},        {"audio", true},
                       {"file", true},      {"restart", true},          {"recording", false},
                       {"block_input", false}, {"disconnected", false}, {"from_switch", false},
                       {"in_voice_call", false}, {"incoming_voice_call", false}};
    for (auto it = given.begin(); it != given.end(); ++it) client.insert(it.key(), it.value());
    return client;
}

int toCm(Core& core, const QJsonObject& event) { return core.injectEvent(QStringLiteral("cm"), compact(event)); }

std::atomic<bool> gInboxStop{false};
std::once_flag gInboxOnce;
std::thread* gInboxThread = nullptr;

void stopInbox() {
    gInboxStop = true;
    if (gInboxThread && gInboxThread->joinable()) gInboxThread->join();
    delete gInboxThread;
    gInboxThread = nullptr;
}

QString inboxPath(const QString& folder) { return folder + QLatin1Char('/') + QLatin1String(kInboxName); }

// Where the inbox of a folder starts for this core: its size when the core took the folder up
// (a connection-manager stream opened), noted at once so that an action written right after is
// not mistaken for an old one while the reader thread is still asleep.
std::mutex gStartMutex;
QHash<QString, qint64> gStartOffsets;

void noteInboxStart(const QString& folder) {
    std::lock_guard lock(gStartMutex);
    if (!gStartOffsets.contains(folder)) gStartOffsets.insert(folder, QFile(inboxPath(folder)).size());
}

qint64 inboxStart(const QString& folder) {
    std::lock_guard lock(gStartMutex);
    const auto it = gStartOffsets.constFind(folder);
    if (it != gStartOffsets.constEnd()) return *it;
    const qint64 size = QFile(inboxPath(folder)).size();
    gStartOffsets.insert(folder, size);
    return size;
}

// Follows the inbox of the core's current state folder; actions written before a folder was
// taken up are not run.
void readInbox() {
    QString folder;
    qint64 offset = 0;
    QByteArray pending;
    while (!gInboxStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const QString current = Core::instance().stateFolder();
        if (current != folder) {
            folder = current;
            offset = inboxStart(folder);
            pending.clear();
        }
        QFile file(inboxPath(folder));
        if (!file.exists()) continue;
        if (file.size() < offset) offset = 0;  // the inbox was started over
        if (file.size() == offset || !file.open(QIODevice::ReadOnly)) continue;
        file.seek(offset);
        pending += file.readAll();
        offset = file.pos();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty()) continue;
            QString error;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (!doc.isObject() || technicianAct(Core::instance(), doc.object(), &error) < 0)
                qDebug().noquote() << "[devcore] Failed to run the technician's action" << line << ":"
                                   << (error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        }
    }
}

}  // namespace

int technicianAct(Core& core, const QJsonObject& action, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    const QString kind = action.value(QStringLiteral("action")).toString();
    const QJsonValue idValue = action.value(QStringLiteral("id"));
    const qint64 id = idValue.toInteger(-1);
    if (kind == QLatin1String("connect")) {
        const QJsonObject client = clientRecord(action.value(QStringLiteral("client")).toObject());
        return core.addClient(client);
    }
    if (kind == QLatin1String("refuse_permissions")) {
        if (action.value(QStringLiteral("on")).toBool(true))
            core.scriptError(QStringLiteral("cm_switch_permission"), QStringLiteral("1"),
                             QStringLiteral("The technician refused the change"), QJsonValue());
        else
            core.clearScript(QStringLiteral("cm_switch_permission"));
        return 0;
    }
    if (!idValue.isDouble() || id < 0) return fail(QStringLiteral("the action needs a connection \"id\""));
    if (kind == QLatin1String("chat")) {
        const QString text = action.value(QStringLiteral("text")).toString();
        return toCm(core, QJsonObject{{"name", "chat_server_mode"}, {"id", QString::number(id)}, {"text", text}});
    }
    if (kind == QLatin1String("voice_call")) {
        const QString state = action.value(QStringLiteral("state")).toString();
        if (state != QLatin1String("incoming") && state != QLatin1String("started") && state != QLatin1String("closed"))
            return fail(QStringLiteral("\"state\" is \"incoming\", \"started\" or \"closed\""));
        const std::optional<QJsonObject> client = core.editClient(id, [&](QJsonObject& c) {
            c.insert(QStringLiteral("incoming_voice_call"), state == QLatin1String("incoming"));
            c.insert(QStringLiteral("in_voice_call"), state == QLatin1String("started"));
        });
        if (!client) return fail(QStringLiteral("no client %1").arg(id));
        toCm(core, QJsonObject{{"name", "on_voice_call_" + state}});
        return toCm(core, QJsonObject{{"name", "update_voice_call_state"}, {"client", compact(*client)}});
    }
    if (kind == QLatin1String("file_log")) {
        // One file action of the client, as the core logs it: "log" is "transfer", "remove",
        // "create_dir" or "rename"; "record" its record (the connection id is filled in).
        const QString log = action.value(QStringLiteral("log")).toString(QStringLiteral("transfer"));
        if (log != QLatin1String("transfer") && log != QLatin1String("remove") && log != QLatin1String("create_dir") &&
            log != QLatin1String("rename"))
            return fail(QStringLiteral("\"log\" is \"transfer\", \"remove\", \"create_dir\" or \"rename\""));
        QJsonObject record = action.value(QStringLiteral("record")).toObject();
        record.insert(QStringLiteral("connId"), id);
        return toCm(core, QJsonObject{{"name", "cm_file_transfer_log"}, {log, compact(record)}});
    }
    if (kind == QLatin1String("disconnect")) {
        return core.removeClient(id, action.value(QStringLiteral("close")).toBool(false));
    }
    return fail(QStringLiteral("unknown action \"%1\"").arg(kind));
}

bool technicianPost(Core& core, const QJsonObject& action) {
    QFile file(inboxPath(core.stateFolder()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return file.write(QJsonDocument(action).toJson(QJsonDocument::Compact) + '\n') > 0;
}

void watchTechnicianInbox(const QString& folder) {
    noteInboxStart(folder);
    std::call_once(gInboxOnce, [] {
        gInboxThread = new std::thread(readInbox);
        // Runs before the core itself goes away at exit.
        std::atexit(stopInbox);
    });
}

}  // namespace devcore
