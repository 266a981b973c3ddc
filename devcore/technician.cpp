// A scripted technician on the incoming side: it connects as a client, chats, asks for voice
// calls, logs file actions (one at a time, or a whole folder of files sent as a real core reports
// it: one "transfer" list of every file, then each file's progress and end), makes the core
// refuse permission switches and leaves. Tests drive it through the control
// API (devcore_technician); another process (kestrine-probe technician ...) drops its actions
// into the state folder's inbox, which a core with a connection-manager stream reads.
//
// Every inbox has a receipt file beside it ("<inbox>.taken", JSON lines) through which the
// process that posted an action learns whether anybody took it: a reader that takes the folder
// up writes {"ready": <inbox size then>, "pid": <its process>}, and after each action it ran
// {"end": <inbox offset after the action's line>, "pid": ..., "reached": <streams>} or, for an
// action it refused, the same with "error" in place of "reached".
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
#include <unistd.h>
#include <vector>

namespace devcore {

namespace {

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

// ---- Inboxes: actions that a process hands to the core of another process ----

std::atomic<bool> gInboxStop{false};
std::mutex gInboxMutex;
QHash<QString, std::thread*> gInboxThreads;  // by inbox file name, one thread each

void stopInboxes() {
    gInboxStop = true;
    QHash<QString, std::thread*> threads;
    {
        std::lock_guard lock(gInboxMutex);
        threads.swap(gInboxThreads);
    }
    for (std::thread* t : std::as_const(threads)) {
        if (t->joinable()) t->join();
        delete t;
    }
}

QString inboxPath(const InboxKind& inbox, const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(inbox.file);
}

// One line of the inbox's receipt file.
void writeReceipt(const QString& inboxFile, QJsonObject receipt) {
    receipt.insert(QStringLiteral("pid"), qint64(::getpid()));
    QFile file(inboxFile + QStringLiteral(".taken"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(QJsonDocument(receipt).toJson(QJsonDocument::Compact) + '\n') <= 0)
        qDebug().noquote() << "[devcore] Failed to write the receipt of" << inboxFile << ":" << file.errorString();
}

// Where an inbox of a folder starts for this core: its size when the core took the folder up
// (a stream that follows the inbox opened), noted at once so that an action written right after
// is not mistaken for an old one while the reader thread is still asleep.
std::mutex gStartMutex;
QHash<QString, qint64> gStartOffsets;

qint64 inboxStart(const InboxKind& inbox, const QString& folder) {
    std::lock_guard lock(gStartMutex);
    const QString path = inboxPath(inbox, folder);
    const auto it = gStartOffsets.constFind(path);
    if (it != gStartOffsets.constEnd()) return *it;
    const qint64 size = QFile(path).size();
    gStartOffsets.insert(path, size);
    writeReceipt(path, QJsonObject{{QStringLiteral("ready"), size}});
    return size;
}

// Follows an inbox of the core's current state folder; actions written before a folder was
// taken up are not run.
void readInbox(InboxKind inbox) {
    QString folder;
    qint64 offset = 0;
    QByteArray pending;  // read from the inbox at `offset - pending.size()`, not yet a whole line
    while (!gInboxStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const QString current = Core::instance().stateFolder();
        if (current != folder) {
            folder = current;
            offset = inboxStart(inbox, folder);
            pending.clear();
        }
        const QString path = inboxPath(inbox, folder);
        QFile file(path);
        if (!file.exists()) continue;
        if (file.size() < offset) {  // the inbox was started over
            offset = 0;
            pending.clear();
        }
        if (file.size() == offset || !file.open(QIODevice::ReadOnly)) continue;
        file.seek(offset);
        pending += file.readAll();
        offset = file.pos();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const qint64 lineEnd = offset - pending.size() + end + 1;
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty()) continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            QString error = doc.isObject() ? QString() : QStringLiteral("not a JSON object");
            int reached = doc.isObject() ? inbox.act(Core::instance(), doc.object(), &error) : -1;
            if (reached == 0 && inbox.unreached) {
                error = QLatin1String(inbox.unreached);
                reached = -1;
            }
            if (reached < 0) {
                qDebug().noquote() << "[devcore] Failed to run the" << inbox.who << "action" << line << ":" << error;
                writeReceipt(path, QJsonObject{{QStringLiteral("end"), lineEnd}, {QStringLiteral("error"), error}});
            } else {
                writeReceipt(path, QJsonObject{{QStringLiteral("end"), lineEnd}, {QStringLiteral("reached"), reached}});
            }
        }
    }
}

// Folder transfers run on threads of their own, stopped and joined when the process ends.
std::mutex gTransferMutex;
std::vector<std::thread> gTransfers;
std::atomic<bool> gTransfersStop{false};

void stopTransfers() {
    gTransfersStop = true;
    std::vector<std::thread> running;
    {
        std::lock_guard lock(gTransferMutex);
        running.swap(gTransfers);
    }
    for (std::thread& t : running)
        if (t.joinable()) t.join();
}

// Why client `id` cannot act: it never connected or it has left; empty while it is connected.
QString clientAbsence(Core& core, qint64 id) {
    const std::optional<QJsonObject> client = core.editClient(id, [](QJsonObject&) {});
    if (!client) return QStringLiteral("no client %1").arg(id);
    if (client->value(QStringLiteral("disconnected")).toBool()) return QStringLiteral("client %1 has left").arg(id);
    return QString();
}

bool clientListed(Core& core, qint64 id) { return clientAbsence(core, id).isEmpty(); }

// The files of a folder sent by the client: the list of every job first, then per file a
// progress event halfway and the end, `pace` events a second, while the client stays.
std::atomic<qint64> gNextJobId{1};  // job ids are unique in the process, as the core's are

void sendFolder(qint64 connId, QString folder, int files, qint64 size, int pace, bool isRemote) {
    Core& core = Core::instance();
    const qint64 firstId = gNextJobId.fetch_add(files);
    auto job = [&](int i, qint64 finished, qint64 transferred, bool done) {
        return QJsonObject{{"connId", connId},   {"id", firstId + i},           {"path", folder + QStringLiteral("/file%1.txt").arg(i + 1, 4, 10, QLatin1Char('0'))},
                           {"isRemote", isRemote}, {"totalSize", size},   {"finishedSize", finished},
                           {"transferred", transferred}, {"done", done}};
    };
    QJsonArray all;
    for (int i = 0; i < files; ++i) all.append(job(i, 0, 0, false));
    toCm(core, QJsonObject{{"name", "cm_file_transfer_log"},
                           {"transfer", QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))}});
    const auto gap = std::chrono::microseconds(1000000 / std::max(1, pace));
    qint64 transferred = 0;
    for (int i = 0; i < files && !gTransfersStop; ++i) {
        for (const bool done : {false, true}) {
            std::this_thread::sleep_for(gap);
            if (gTransfersStop || !clientListed(core, connId)) {
                qDebug().noquote() << "[devcore] the technician's folder transfer stopped at file" << i + 1;
                return;
            }
            const qint64 finished = done ? size : size / 2;
            transferred += done ? size - size / 2 : size / 2;
            toCm(core, QJsonObject{{"name", "cm_file_transfer_log"},
                                   {"transfer", compact(job(i, finished, transferred, done))}});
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
        const int reached = core.addClient(client);
        return reached < 0 ? fail(QStringLiteral("the client's \"id\" is not a number")) : reached;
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
    const QString absence = clientAbsence(core, id);
    if (kind == QLatin1String("chat")) {
        if (!absence.isEmpty()) return fail(absence);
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
        if (!absence.isEmpty()) return fail(absence);
        QJsonObject record = action.value(QStringLiteral("record")).toObject();
        record.insert(QStringLiteral("connId"), id);
        return toCm(core, QJsonObject{{"name", "cm_file_transfer_log"}, {log, compact(record)}});
    }
    if (kind == QLatin1String("send_folder")) {
        // {"action":"send_folder","id":..,"files":2000,"size":4096,"pace":400,"path":"...","remote":true}
        const int files = action.value(QStringLiteral("files")).toInt(100);
        const qint64 size = action.value(QStringLiteral("size")).toInteger(4096);
        const int pace = action.value(QStringLiteral("pace")).toInt(400);
        if (files < 1 || files > 100000 || size < 1 || pace < 1 || pace > 100000)
            return fail(QStringLiteral("\"files\" 1 to 100000, \"size\" above 0, \"pace\" 1 to 100000 events a second"));
        if (!absence.isEmpty()) return fail(absence);
        const QString folder = action.value(QStringLiteral("path")).toString(QStringLiteral("C:/Users/Tecnico/Fotos"));
        const bool isRemote = action.value(QStringLiteral("remote")).toBool(true);
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(stopTransfers); });
        std::lock_guard lock(gTransferMutex);
        gTransfers.emplace_back(sendFolder, id, folder, files, size, pace, isRemote);
        return 1;
    }
    if (kind == QLatin1String("disconnect")) {
        const int reached = core.removeClient(id, action.value(QStringLiteral("close")).toBool(false));
        return reached < 0 ? fail(absence) : reached;
    }
    return fail(QStringLiteral("unknown action \"%1\"").arg(kind));
}

bool inboxPost(Core& core, const InboxKind& inbox, const QJsonObject& action) {
    QFile file(inboxPath(inbox, core.stateFolder()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return file.write(QJsonDocument(action).toJson(QJsonDocument::Compact) + '\n') > 0;
}

void watchInbox(const InboxKind& inbox, const QString& folder) {
    inboxStart(inbox, folder);
    static std::once_flag once;
    std::call_once(once, [] {
        // Runs before the core itself goes away at exit.
        std::atexit(stopInboxes);
    });
    std::lock_guard lock(gInboxMutex);
    if (!gInboxThreads.contains(QLatin1String(inbox.file)))
        gInboxThreads.insert(QLatin1String(inbox.file), new std::thread(readInbox, inbox));
}

namespace {
const InboxKind kTechnicianInbox{"technician.inbox", "technician's", technicianAct};
}  // namespace

bool technicianPost(Core& core, const QJsonObject& action) { return inboxPost(core, kTechnicianInbox, action); }

void watchTechnicianInbox(const QString& folder) { watchInbox(kTechnicianInbox, folder); }

}  // namespace devcore
