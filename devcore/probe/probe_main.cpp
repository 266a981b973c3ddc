// kestrine-probe: talks to a core library through its C exports.
//
//   kestrine-probe [--lib PATH] call <operation> [text arguments...]
//   kestrine-probe [--lib PATH] events <application type> [--count N]
//   kestrine-probe list
//   kestrine-probe [--lib PATH] technician '<action JSON>'
//   kestrine-probe [--lib PATH] peer '<action JSON>'
//
// "technician" hands an action of the development core's scripted technician (see
// devcore_control.h: connect, chat, voice_call, file_log, send_folder, refuse_permissions,
// disconnect) to the connection manager that runs on the same state folder. "peer" hands an
// action of the simulated peer of outgoing sessions ({"action":"chat","text":"..."}) to the
// program whose sessions run on that state folder. Both wait for the receipt: the probe says
// "taken" and exits with 0 once a running core took the action, and says why and exits with 1
// when the core refused it or when nothing took it. A "connect" that no connection manager
// takes starts one (the program beside the probe, with --cm), as the service does when a client
// connects, and hands the action to it.
//
// The state folder is KESTRINE_DEVCORE_DIR, or when it is unset the one scripts/run uses
// ($XDG_DATA_HOME/pallisant-remote-dev, by default ~/.local/share/pallisant-remote-dev).
//
// Arguments are given as texts and converted to the operation's argument types: bool as
// true/false (also 1/0, Y/N), numbers in decimal (-1 is accepted for unsigned ones), session ids
// in their text form, i32 lists as comma-separated numbers, bytes as the text's UTF-8 bytes, and
// "@none" for an absent optional text. Fixed arguments are sent by the probe itself. The result
// is printed as text for text results and as JSON otherwise; a failed call prints the error and
// exits with 1.
#include "kestrine_abi.h"
#include "kestrine_op_macros.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace {

void* gLibrary = nullptr;
kestrine_new_uint_8_list_fn gNewU8 = nullptr;
kestrine_new_int_32_list_fn gNewI32 = nullptr;
kestrine_free_sync_return_fn gFreeSync = nullptr;

struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- posted values -------------------------------------------------------------------------

QJsonValue toJson(const KestrinePostedValue* v) {
    if (!v)
        return QJsonValue();
    switch (v->kind) {
    case KESTRINE_KIND_BOOL:
        return v->value.as_bool;
    case KESTRINE_KIND_INT32:
        return v->value.as_int32;
    case KESTRINE_KIND_INT64:
        return qint64(v->value.as_int64);
    case KESTRINE_KIND_DOUBLE:
        return v->value.as_double;
    case KESTRINE_KIND_STRING:
        return QString::fromUtf8(v->value.as_string ? v->value.as_string : "");
    case KESTRINE_KIND_ARRAY: {
        QJsonArray items;
        for (intptr_t i = 0; i < v->value.as_array.length; ++i)
            items.append(toJson(v->value.as_array.values[i]));
        return items;
    }
    case KESTRINE_KIND_TYPED_DATA:
    case KESTRINE_KIND_EXTERNAL_TYPED_DATA: {
        const int32_t type = v->kind == KESTRINE_KIND_TYPED_DATA ? v->value.as_typed_data.type
                                                                 : v->value.as_external_typed_data.type;
        const intptr_t length = v->kind == KESTRINE_KIND_TYPED_DATA ? v->value.as_typed_data.length
                                                                    : v->value.as_external_typed_data.length;
        const uint8_t* data = v->kind == KESTRINE_KIND_TYPED_DATA ? v->value.as_typed_data.values
                                                                  : v->value.as_external_typed_data.data;
        QJsonArray items;
        for (intptr_t i = 0; i < length; ++i) {
            if (type == KESTRINE_TYPED_INT32)
                items.append(reinterpret_cast<const int32_t*>(data)[i]);
            else if (type == KESTRINE_TYPED_UINT8 || type == KESTRINE_TYPED_BYTE_DATA)
                items.append(int(data[i]));
            else
                return QStringLiteral("<typed data of type %1, %2 elements>").arg(type).arg(length);
        }
        return items;
    }
    default:
        return QJsonValue();
    }
}

QString show(const QJsonValue& value, bool plainText) {
    if (plainText && value.isString())
        return value.toString();
    const QJsonDocument doc = QJsonDocument(QJsonArray{value});
    QString text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

// ---- messages from the core ----------------------------------------------------------------

std::mutex gMutex;
std::condition_variable gArrived;
std::deque<std::pair<int64_t, QJsonValue>> gMessages;

bool postMessage(int64_t port, KestrinePostedValue* message) {
    QJsonValue copy = toJson(message);
    {
        std::lock_guard lock(gMutex);
        gMessages.emplace_back(port, std::move(copy));
    }
    gArrived.notify_all();
    return true;
}

bool nextMessage(int64_t port, QJsonValue* out, std::chrono::seconds wait) {
    std::unique_lock lock(gMutex);
    const bool got = gArrived.wait_for(lock, wait, [&] {
        for (const auto& m : gMessages)
            if (m.first == port)
                return true;
        return false;
    });
    if (!got)
        return false;
    for (auto it = gMessages.begin(); it != gMessages.end(); ++it) {
        if (it->first == port) {
            *out = it->second;
            gMessages.erase(it);
            return true;
        }
    }
    return false;
}

// ---- argument conversion -------------------------------------------------------------------

struct Inputs {
    QStringList texts;
    int index = 0;
    QString next() { return texts.at(index++); }
};

wire_uint_8_list* bytesList(const QByteArray& bytes) {
    wire_uint_8_list* list = gNewU8(int32_t(bytes.size()));
    if (!list)
        throw std::runtime_error("the core refused a list of " + std::to_string(bytes.size()) + " bytes");
    if (!bytes.isEmpty())
        std::memcpy(list->ptr, bytes.constData(), size_t(bytes.size()));
    return list;
}

wire_uint_8_list* convString(const QString& text) { return bytesList(text.toUtf8()); }
wire_uint_8_list* convBytes(const QString& text) { return bytesList(text.toUtf8()); }
wire_uint_8_list* convOptString(const QString& text) {
    return text == QLatin1String("@none") ? nullptr : convString(text);
}
wire_uint_8_list* convSessionId(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        throw Usage("not a session id: " + text.toStdString());
    return bytesList(id.toRfc4122());
}
bool convBool(const QString& text) {
    const QString t = text.toLower();
    if (t == "true" || t == "1" || t == "y")
        return true;
    if (t == "false" || t == "0" || t == "n" || t.isEmpty())
        return false;
    throw Usage("not a bool: " + text.toStdString());
}
qint64 number(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw Usage("not a number: " + text.toStdString());
    return n;
}
int32_t convI32(const QString& text) { return int32_t(number(text)); }
[[maybe_unused]] uint64_t convU64(const QString& text) { return uint64_t(number(text)); }
uintptr_t convUsize(const QString& text) { return uintptr_t(number(text)); }
wire_int_32_list* convI32List(const QString& text) {
    QList<int32_t> items;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.append(int32_t(number(part.trimmed())));
    wire_int_32_list* list = gNewI32(int32_t(items.size()));
    if (!list)
        throw std::runtime_error("the core refused an i32 list");
    for (qsizetype i = 0; i < items.size(); ++i)
        list->ptr[i] = items[i];
    return list;
}

wire_uint_8_list* fixedString(const char* value) { return convString(QString::fromUtf8(value)); }
[[maybe_unused]] bool fixedBool(bool value) { return value; }
[[maybe_unused]] int32_t fixedI32(int32_t value) { return value; }
[[maybe_unused]] uint64_t fixedU64(uint64_t value) { return value; }

#define P_WIRE_String wire_uint_8_list*
#define P_WIRE_SessionId wire_uint_8_list*
#define P_WIRE_Bytes wire_uint_8_list*
#define P_WIRE_OptString wire_uint_8_list*
#define P_WIRE_I32List wire_int_32_list*
#define P_WIRE_Bool bool
#define P_WIRE_I32 int32_t
#define P_WIRE_U64 uint64_t
#define P_WIRE_Usize uintptr_t

#define P_TYPE_ARG(Type, name) , P_WIRE_##Type
#define P_TYPE_FIXED(Type, name, value) , P_WIRE_##Type
#define P_TYPE(arg) KESTRINE_DISPATCH(P_TYPE_, arg)
// Braced initialisation evaluates left to right, so the inputs are taken in argument order.
#define P_CONV_ARG(Type, name) , conv##Type(in.next())
#define P_CONV_FIXED(Type, name, value) , fixed##Type(value)
#define P_CONV(arg) KESTRINE_DISPATCH(P_CONV_, arg)
#define P_COUNT_ARG(Type, name) +1
#define P_COUNT_FIXED(Type, name, value) +0
#define P_COUNT(arg) KESTRINE_DISPATCH(P_COUNT_, arg)
#define P_DESCR_ARG(Type, name) " " #name ":" #Type
#define P_DESCR_FIXED(Type, name, value) " " #name "=" #value
#define P_DESCR(arg) KESTRINE_DISPATCH(P_DESCR_, arg)

enum class Form { ASYNC, SYNC, STREAM };

struct Operation {
    const char* name;
    Form form;
    const char* result;
    int inputs;
    const char* description;
    // Calls the export: for ASYNC and STREAM with the port; for SYNC it returns the sync return.
    WireSyncReturn (*invoke)(void* symbol, int64_t port, Inputs& in);
};

#define P_INVOKE_ASYNC(...)                                                                       \
    [](void* symbol, int64_t port, Inputs& in) -> WireSyncReturn {                                \
        (void)in;                                                                                 \
        using Fn = void (*)(int64_t KESTRINE_FOR_EACH(P_TYPE, __VA_ARGS__));                      \
        std::tuple<int64_t KESTRINE_FOR_EACH(P_TYPE, __VA_ARGS__)> args{port KESTRINE_FOR_EACH(P_CONV, __VA_ARGS__)}; \
        std::apply(reinterpret_cast<Fn>(symbol), args);                                           \
        return nullptr;                                                                           \
    }
#define P_INVOKE_STREAM P_INVOKE_ASYNC
#define P_INVOKE_SYNC(...)                                                                        \
    [](void* symbol, int64_t, Inputs& in) -> WireSyncReturn {                                     \
        (void)in;                                                                                 \
        using Fn = WireSyncReturn (*)(KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(P_TYPE, __VA_ARGS__))); \
        std::tuple<KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(P_TYPE, __VA_ARGS__))> args{           \
            KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(P_CONV, __VA_ARGS__))};                        \
        return std::apply(reinterpret_cast<Fn>(symbol), args);                                    \
    }

const Operation kOperations[] = {
#define KESTRINE_OP(FORM, op, method, Result, ...)                                                  \
    {#op, Form::FORM, #Result, 0 KESTRINE_FOR_EACH(P_COUNT, __VA_ARGS__),                          \
     "" KESTRINE_FOR_EACH(P_DESCR, __VA_ARGS__), P_INVOKE_##FORM(__VA_ARGS__)},
#include "kestrine_operations.def"
#undef KESTRINE_OP
};

const Operation* findOperation(const QString& name) {
    for (const Operation& op : kOperations)
        if (name == QLatin1String(op.name))
            return &op;
    return nullptr;
}

void* symbol(const char* name) {
    void* address = dlsym(gLibrary, name);
    if (!address)
        throw std::runtime_error(std::string("the core has no export ") + name);
    return address;
}

QString libraryPath(QStringList& args) {
    const qsizetype at = args.indexOf(QStringLiteral("--lib"));
    if (at >= 0 && at + 1 < args.size()) {
        const QString path = args.at(at + 1);
        args.remove(at, 2);
        return path;
    }
    if (qEnvironmentVariableIsSet("KESTRINE_LIB"))
        return qEnvironmentVariable("KESTRINE_LIB");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libkestrine.so"));
    if (QFileInfo::exists(beside))
        return QFileInfo(beside).canonicalFilePath();
    return QStringLiteral("libkestrine.so");
}

void openCore(const QString& path) {
    gLibrary = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!gLibrary)
        throw std::runtime_error(std::string("cannot open the core library: ") + dlerror());
    gNewU8 = reinterpret_cast<kestrine_new_uint_8_list_fn>(symbol("new_uint_8_list_0"));
    gNewI32 = reinterpret_cast<kestrine_new_int_32_list_fn>(symbol("new_int_32_list_0"));
    gFreeSync = reinterpret_cast<kestrine_free_sync_return_fn>(symbol("free_WireSyncReturn"));
    reinterpret_cast<kestrine_set_post_message_fn>(symbol(KESTRINE_SETUP_EXPORT))(&postMessage);
}

void printLine(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

// Prints a reply message [0, payload] / [1, code, message, details]; the exit code.
int printReply(const QJsonValue& message, bool plainText) {
    const QJsonArray reply = message.toArray();
    const int action = reply.at(0).toInt(-1);
    if (action == 0) {
        printLine(show(reply.at(1), plainText));
        return 0;
    }
    if (action == 1) {
        return fail(QStringLiteral("error %1: %2 %3")
                        .arg(reply.at(1).toString(), reply.at(2).toString(), show(reply.at(3), false)));
    }
    return fail(QStringLiteral("unexpected message %1").arg(show(message, false)));
}

int call(const QStringList& args) {
    if (args.isEmpty())
        throw Usage("call needs an operation");
    const Operation* op = findOperation(args.first());
    if (!op)
        throw Usage("unknown operation " + args.first().toStdString());
    Inputs in{args.mid(1), 0};
    if (in.texts.size() != op->inputs) {
        throw Usage(std::string(op->name) + " takes " + std::to_string(op->inputs) + " argument(s):" + op->description);
    }
    const std::string exportName = std::string("wire_") + op->name;
    void* address = symbol(exportName.c_str());
    const bool plainText = QLatin1String(op->result) == QLatin1String("String") && op->form != Form::STREAM;
    if (op->form == Form::SYNC) {
        WireSyncReturn ret = op->invoke(address, 0, in);
        const QJsonArray pair = toJson(ret).toArray();
        gFreeSync(ret);
        if (pair.size() != 2 || !pair.at(1).isBool())
            return fail(QStringLiteral("malformed sync return %1").arg(show(pair, false)));
        if (!pair.at(1).toBool())
            return fail(QStringLiteral("error EXECUTE_SYNC: %1").arg(pair.at(0).toString()));
        printLine(show(pair.at(0), plainText));
        return 0;
    }
    const int64_t port = 1;
    op->invoke(address, port, in);
    QJsonValue message;
    if (op->form == Form::ASYNC) {
        if (!nextMessage(port, &message, std::chrono::seconds(10)))
            return fail(QStringLiteral("no answer within 10 s"));
        return printReply(message, plainText);
    }
    // A stream other than the global events: print its items until it ends.
    while (nextMessage(port, &message, std::chrono::seconds(3600))) {
        const QJsonArray item = message.toArray();
        if (item.at(0).toInt(-1) == 2)
            return 0;
        if (item.at(0).toInt(-1) != 0)
            return printReply(message, false);
        printLine(show(item.at(1), true));
    }
    return 0;
}

int events(QStringList args) {
    long limit = -1;
    const qsizetype at = args.indexOf(QStringLiteral("--count"));
    if (at >= 0 && at + 1 < args.size()) {
        limit = args.at(at + 1).toLong();
        args.remove(at, 2);
    }
    if (args.size() != 1)
        throw Usage("events needs one application type (\"main\", \"cm\", \"remote,3\" ...)");
    const int64_t port = 1;
    Inputs in{args, 0};
    findOperation(QStringLiteral("start_global_event_stream"))->invoke(symbol("wire_start_global_event_stream"), port, in);
    QJsonValue message;
    for (long seen = 0; limit < 0 || seen < limit;) {
        if (!nextMessage(port, &message, std::chrono::seconds(3600)))
            continue;
        const QJsonArray item = message.toArray();
        if (item.at(0).toInt(-1) == 0) {
            printLine(show(item.at(1), true));
            ++seen;
        } else if (item.at(0).toInt(-1) == 2) {
            return 0;
        } else {
            return printReply(message, false);
        }
    }
    return 0;
}

// ---- actions for a running development core -------------------------------------------------

// The state folder of the development core: KESTRINE_DEVCORE_DIR, else scripts/run's.
QString stateFolder() {
    if (qEnvironmentVariableIsSet("KESTRINE_DEVCORE_DIR")) return qEnvironmentVariable("KESTRINE_DEVCORE_DIR");
    const QString data = qEnvironmentVariableIsEmpty("XDG_DATA_HOME") ? QDir::homePath() + QStringLiteral("/.local/share")
                                                                     : qEnvironmentVariable("XDG_DATA_HOME");
    return data + QStringLiteral("/pallisant-remote-dev");
}

// Who takes the actions of a command: the inbox file in the state folder that the core reads
// (devcore/technician.cpp), and what runs that core.
struct Taker {
    const char* who;
    const char* inbox;
    const char* nobody;  // what is missing when nothing takes the action
};
const Taker kTechnician{"technician", "technician.inbox", "no connection manager runs on"};
const Taker kPeer{"peer", "peer.inbox", "no remote-desktop session runs on"};

bool processLives(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Appends one line to the inbox in one write; the inbox offset after it, or -1.
qint64 appendLine(const QString& path, const QByteArray& line) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const QByteArray bytes = line + '\n';
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    return written == ssize_t(bytes.size()) ? qint64(end) : -1;
}

// What the receipts of an inbox say about the line that ends at `end`. Several cores may follow
// one state folder (a window that once had a session, and the one that has it now): the line
// is taken when any of them took it, and refused only when every one that read it refused it.
struct Receipt {
    std::optional<QJsonObject> taken;    // a receipt that ran the line
    std::optional<QJsonObject> refused;  // a receipt that refused it
    QSet<qint64> readers;                // living readers that took the folder up before the line
    QSet<qint64> answered;               // the processes that answered the line
    bool readerAfter = false;            // a living reader took the folder up after the line
    bool allRefused() const { return refused && !taken && answered.contains(readers); }
};

Receipt readReceipts(const QString& inboxPath, qint64 end) {
    Receipt r;
    QFile file(inboxPath + QStringLiteral(".taken"));
    if (!file.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const qint64 pid = o.value(QStringLiteral("pid")).toInteger();
        if (o.value(QStringLiteral("end")).toInteger(-1) == end) {
            r.answered.insert(pid);
            std::optional<QJsonObject>& kind = o.contains(QStringLiteral("error")) ? r.refused : r.taken;
            if (!kind) kind = o;
        }
        const qint64 ready = o.value(QStringLiteral("ready")).toInteger(-1);
        if (ready < 0 || !processLives(pid)) continue;
        if (ready < end) r.readers.insert(pid);
        else r.readerAfter = true;
    }
    return r;
}

// Posts the line and waits for its receipt; none when nothing took it. A reader polls its inbox
// a few times a second: without a living reader the wait is short.
std::optional<QJsonObject> deliver(const QString& inboxPath, const QByteArray& line) {
    const qint64 end = appendLine(inboxPath, line);
    if (end < 0) throw std::runtime_error("cannot write " + inboxPath.toStdString());
    QDeadlineTimer grace(1500), limit(20000);
    std::optional<QJsonObject> refused;
    while (!limit.hasExpired()) {
        const Receipt r = readReceipts(inboxPath, end);
        if (r.taken) return r.taken;
        if (r.allRefused()) return r.refused;
        refused = r.refused;
        if (r.readers.isEmpty() && grace.hasExpired()) break;
        QThread::msleep(50);
    }
    return refused;
}

// Starts the connection manager beside the probe on the state folder (under Xvfb without a
// display, as scripts/run does) and waits until it reads the inbox from its present end on.
bool startConnectionManager(const QString& inboxPath, const QString& folder) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/pallisant-remote");
    if (!QFileInfo::exists(program)) return false;
    const QString log = folder + QStringLiteral("/connection-manager.log");
    QProcess process;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        process.setProgram(QStringLiteral("xvfb-run"));
        process.setArguments({QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"), program,
                              QStringLiteral("--cm")});
    } else {
        process.setProgram(program);
        process.setArguments({QStringLiteral("--cm")});
    }
    process.setStandardOutputFile(log);
    process.setStandardErrorFile(log, QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return false;
    printLine(QStringLiteral("kestrine-probe: started the connection manager (%1 --cm, output in %2)").arg(program, log));
    const qint64 now = QFileInfo(inboxPath).size();
    QDeadlineTimer limit(60000);
    while (!limit.hasExpired() && processLives(pid)) {
        if (readReceipts(inboxPath, now).readerAfter) return true;
        QThread::msleep(100);
    }
    return false;
}

// Hands one action to the scripted technician or the simulated peer of a running development
// core (through the inbox in the state folder) and says whether it was taken.
int postAction(const QStringList& args, const Taker& taker) {
    if (args.size() != 1)
        throw Usage(QStringLiteral("%1 needs one action as JSON").arg(QLatin1String(taker.who)).toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(args.first().toUtf8());
    if (!doc.isObject()) throw Usage("the action is not a JSON object: " + args.first().toStdString());
    const QString folder = stateFolder();
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("kestrine-probe: cannot make the state folder %1").arg(folder));
    const QString inbox = folder + QLatin1Char('/') + QLatin1String(taker.inbox);
    const QByteArray line = doc.toJson(QJsonDocument::Compact);
    std::optional<QJsonObject> receipt = deliver(inbox, line);
    const bool connect = &taker == &kTechnician && doc.object().value(QStringLiteral("action")).toString() == QLatin1String("connect");
    if (!receipt && connect && startConnectionManager(inbox, folder)) receipt = deliver(inbox, line);
    if (!receipt)
        return fail(QStringLiteral("kestrine-probe: nothing took the %1 action: %2 %3%4")
                        .arg(QLatin1String(taker.who), QLatin1String(taker.nobody), folder,
                             &taker == &kTechnician ? QStringLiteral(" (a \"connect\" starts one; it closes itself a few seconds "
                                                                     "after its last client leaves)")
                                                    : QString()));
    const QString error = receipt->value(QStringLiteral("error")).toString();
    if (!error.isEmpty())
        return fail(QStringLiteral("kestrine-probe: the %1 action was refused: %2").arg(QLatin1String(taker.who), error));
    printLine(QStringLiteral("taken"));
    return 0;
}

int list() {
    for (const Operation& op : kOperations) {
        const char* form = op.form == Form::ASYNC ? "async" : op.form == Form::SYNC ? "sync" : "stream";
        printLine(QStringLiteral("%1 %2 -> %3%4").arg(QLatin1String(form), QLatin1String(op.name), QLatin1String(op.result),
                                                     QLatin1String(op.description)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        const QString path = libraryPath(args);
        if (args.isEmpty())
            throw Usage("missing command");
        const QString command = args.takeFirst();
        if (command == QLatin1String("list"))
            return list();
        // The same state folder as scripts/run when none is given: a core opened here reads it.
        if (!qEnvironmentVariableIsSet("KESTRINE_DEVCORE_DIR")) qputenv("KESTRINE_DEVCORE_DIR", QFile::encodeName(stateFolder()));
        if (command == QLatin1String("technician"))
            return postAction(args, kTechnician);
        if (command == QLatin1String("peer"))
            return postAction(args, kPeer);
        openCore(path);
        if (command == QLatin1String("call"))
            return call(args);
        if (command == QLatin1String("events"))
            return events(args);
        throw Usage("unknown command " + command.toStdString());
    } catch (const Usage& usage) {
        return fail(QStringLiteral("kestrine-probe: %1\nusage: kestrine-probe [--lib PATH] call <operation> [args...]\n"
                                   "       kestrine-probe [--lib PATH] events <application type> [--count N]\n"
                                   "       kestrine-probe [--lib PATH] technician '<action JSON>'\n"
                                   "       kestrine-probe [--lib PATH] peer '<action JSON>'\n"
                                   "       kestrine-probe list")
                        .arg(QString::fromStdString(usage.what())));
    } catch (const std::exception& error) {
        return fail(QStringLiteral("kestrine-probe: %1").arg(QString::fromStdString(error.what())));
    }
}
