/*
 * Keeps the incoming side's list of connected clients, its connect status, its temporary password
 * and options, and the connection-manager window's visibility in step with the core. A status tick
 * every kStatusTickMs reads the connect status. In the connection-manager window it also compares
 * the client count with the core and shows, hides or closes the window, and then it refreshes the
 * password and options. Core events arrive through handleEvent and change _clients directly, while
 * updateClientState rebuilds the list from the core's full state. Both keep the tab controller's
 * tabs at the same indexes as _clients, keyed by the decimal client id, and changes are announced
 * through changed.
 */
#include "models/cm/server_model.h"

#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "models/session/bundle_dialogs.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_window.h"
#include "models/session/model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kVerificationMethod = QStringLiteral("verification-method");
const QString kTemporaryPasswordLength = QStringLiteral("temporary-password-length");
const QString kApproveMode = QStringLiteral("approve-mode");

// Strings come back without quotes, and objects and lists as compact JSON. Any other value is
// written inside a list and the brackets are cut off, so 3 gives "3" and null gives "null".
QString compact(const QJsonValue& value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isString()) return value.toString();
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

// ---- Client ----

ClientType Client::type() const {
    // A file-transfer connection counts as file even when it also has a port forward.
    if (isFileTransfer) return ClientType::file;
    if (!portForward.isEmpty()) return ClientType::portForward;
    return ClientType::remote;
}

// Every key is required: the id, three texts and thirteen flags. The first missing or mistyped key
// fails, and its name goes into error when error is given.
std::optional<Client> Client::fromJson(const QJsonObject& json, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<Client> {
        if (error) *error = why;
        return std::nullopt;
    };
    Client c;
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!id.isDouble()) return fail(QStringLiteral("\"id\" is missing or not a number"));
    // Range and wholeness are checked on the double: converting one outside the range of qint64
    // is undefined. 2^63 itself is just out of range, hence the strict upper bound.
    const double idNumber = id.toDouble();
    if (!std::isfinite(idNumber) || idNumber < -9223372036854775808.0 || idNumber >= 9223372036854775808.0 ||
        idNumber != std::trunc(idNumber))
        return fail(QStringLiteral("\"id\" is not an integer"));
    c.id = qint64(idNumber);
    // The key-to-field tables let one loop check and fill each field.
    const std::pair<const char*, QString*> texts[] = {
        {"port_forward", &c.portForward}, {"name", &c.name}, {"peer_id", &c.peerId}};
    for (const auto& [key, out] : texts) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isString()) return fail(QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key)));
        *out = v.toString();
    }
    const std::pair<const char*, bool*> flags[] = {
        {"authorized", &c.authorized},   {"is_file_transfer", &c.isFileTransfer}, {"keyboard", &c.keyboard},
        {"clipboard", &c.clipboard},     {"audio", &c.audio},                     {"file", &c.file},
        {"restart", &c.restart},         {"recording", &c.recording},             {"block_input", &c.blockInput},
        {"disconnected", &c.disconnected}, {"from_switch", &c.fromSwitch},        {"in_voice_call", &c.inVoiceCall},
        {"incoming_voice_call", &c.incomingVoiceCall}};
    for (const auto& [key, out] : flags) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isBool()) return fail(QStringLiteral("\"%1\" is missing or not a boolean").arg(QLatin1String(key)));
        *out = v.toBool();
    }
    return c;
}

std::optional<Client> Client::fromJsonText(const QString& text, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (!doc.isObject()) {
        // A parse error reports the parser's own text; valid JSON that is not an object reports
        // "not a JSON object".
        if (error) *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return fromJson(doc.object(), error);
}

std::optional<int> parseConnectStatus(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue statusNum = doc.object().value(QLatin1String("status_num"));
    // Answers nothing when the text is not an object, or when "status_num" is missing or is not a
    // number.
    if (!doc.isObject() || !statusNum.isDouble()) return std::nullopt;
    return statusNum.toInt();
}

// The tag of a client's login dialog, such as "LOGIN7" for client 7; adding and removing
// connections dismiss the dialog by this tag.
QString getLoginDialogTag(qint64 id) { return QStringLiteral("LOGIN") + QString::number(id); }

// ---- ServerModel ----

ServerModel::ServerModel(QPointer<FFI> parent)
    : idPlaceholder(translate(QStringLiteral("Generating ..."))),
      _parent(parent),
      _ctx(parent ? &parent->context() : nullptr),
      _clock(_ctx ? _ctx->clock() : Clock::system()),
      _passwordText(translate(QStringLiteral("Generating ..."))),
      _tabController(std::make_unique<DesktopTabController>(DesktopTabType::cm, _ctx.data())) {
    // The id shows the placeholder until fetchID reads the real one.
    _serverId.setText(idPlaceholder);
    // The status tick runs for the model's whole life. The first one follows at once when the
    // core says its options are in sync.
    _statusTimer = new ClockTimer(_clock, this);
    _statusTimer->start(kStatusTickMs, [this] { spawn(tick(), QStringLiteral("run the status tick")); });
    // The first tick waits for the next event-loop turn and then for the core's option sync. The
    // coroutine holds a QPointer, so it stops if the model is destroyed in the meantime.
    QTimer::singleShot(0, this, [this] { spawn([](QPointer<ServerModel> self) -> QCoro::Task<> {
        if (!self || !self->_ctx) co_return;
        const bool synced = co_await self->_ctx->core().optionSynced();
        if (self && synced) co_await self->tick();
    }(this), QStringLiteral("run the first status tick")); });
}

ServerModel::~ServerModel() {
    // A pending minimise must not run on a destroyed model.
    if (_cmHiddenTimer) _clock->cancel(*_cmHiddenTimer);
}

WindowContext* ServerModel::context() const { return _ctx.data(); }

bool ServerModel::inCmWindow() const { return _ctx && _ctx->desktopType == DesktopType::cm; }

CmWindow* ServerModel::cmWindow() const { return _ctx && _ctx->hasCmWindow() ? &_ctx->cmWindow() : nullptr; }

QString ServerModel::verificationMethod() const {
    static const QStringList known{QStringLiteral("use-temporary-password"), QStringLiteral("use-permanent-password"),
                                   QStringLiteral("use-both-passwords")};
    // An unknown method, or one not read yet, reads as "use-both-passwords".
    return known.contains(_verificationMethod) ? _verificationMethod : QStringLiteral("use-both-passwords");
}

QString ServerModel::temporaryPasswordLength() const {
    static const QStringList known{QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10")};
    // Only the lengths 6, 8 and 10 are passed on; anything else, including the value before the
    // first read, reads as "6".
    return known.contains(_temporaryPasswordLength) ? _temporaryPasswordLength : QStringLiteral("6");
}

void ServerModel::cancelCmHiddenTimer() {
    if (!_cmHiddenTimer) return;
    _clock->cancel(*_cmHiddenTimer);
    // Cancelling also clears the id, so a second call finds nothing and returns.
    _cmHiddenTimer.reset();
    qDebug().noquote() << "CM hidden timer has been canceled";
}

QCoro::Task<> ServerModel::startService() {
    QPointer<ServerModel> self(this);
    // The flag and the signal come before any await, so views see the start at once.
    serviceStarted = true;
    Q_EMIT changed();
    if (QPointer<FFI> parent = _parent) {
        // The event listener is updated first with the session id. The model may be gone after any
        // await, so each await is followed by a check of self.
        co_await parent->ffiModel->updateEventListener(parent->sessionIdText(), QString());
        if (!self) co_return;
    }
    if (!_ctx) co_return;
    co_await _ctx->core().mainStartService();
    if (!self) co_return;
    // Spawned rather than awaited, so startService ends once the core service has started.
    spawn(updateClientState(), QStringLiteral("update the client state"));
}

QCoro::Task<> ServerModel::tick() {
    QPointer<ServerModel> self(this);
    if (!_ctx) co_return;
    try {
        const QString statusText = co_await _ctx->core().mainGetConnectStatus();
        if (!self || !_ctx) co_return;
        const std::optional<int> statusNum = parseConnectStatus(statusText);
        // A status without a number counts as a failed tick.
        if (!statusNum) throw std::runtime_error("the connect status has no numeric \"status_num\"");
        const int status = *statusNum;
        // changed fires only when the status differs.
        if (status != connectStatus) {
            connectStatus = status;
            Q_EMIT changed();
        }
        if (inCmWindow()) {
            co_await checkClients();
            if (!self || !_ctx) co_return;
        }
    } catch (...) {
        // Any failure is logged and skips this tick's password refresh; the next tick tries again.
        qDebug().noquote() << "Failed to run the status tick:" << currentExceptionText();
        co_return;
    }
    // Spawned so that the tick does not wait for the password reads.
    spawn(updatePasswordModel(), QStringLiteral("update the password model"));
}

QCoro::Task<> ServerModel::checkClients() {
    // A check still waiting on the core covers this tick too: one empty state of the core counts
    // once, however the ticks overlap.
    if (_clientCheckRunning) co_return;
    QPointer<ServerModel> self(this);
    _clientCheckRunning = true;
    std::optional<QString> mismatch;
    try {
        // The core answers with a value only when its client count differs from the one given.
        mismatch = co_await _ctx->core().cmCheckClientsLength(_clients.size());
    } catch (...) {
        // The flag is cleared on failure too, or no later check would run; the error then reaches
        // the handler in tick.
        if (self) _clientCheckRunning = false;
        throw;
    }
    if (!self) co_return;
    _clientCheckRunning = false;
    if (mismatch) {
        qDebug().noquote() << "clients not match!";
        // A mismatch rebuilds the list from the core and skips the window rules for this tick.
        spawn(updateClientState(), QStringLiteral("update the client state"));
        co_return;
    }
    CmWindow* window = cmWindow();
    if (!_clients.isEmpty()) {
        // Any client resets the empty count, and the window is shown unless hideCm is set.
        emptyClientTicks = 0;
        if (!hideCm && window) window->showCmWindow();
        co_return;
    }
    if (window) window->hideCmWindow();
    // The count is read before it grows, so the close happens on exactly one check: the one that
    // finds kEmptyTicksBeforeClose earlier empty checks in a row. Later empty checks only hide the
    // window.
    const int before = emptyClientTicks++;
    if (before == kEmptyTicksBeforeClose && window) window->close();
}

QCoro::Task<> ServerModel::updatePasswordModel() {
    QPointer<ServerModel> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    // The four reads and the stop-service option run one after another; if the model or the
    // context is gone after any of them, the refresh ends.
    const QString temporaryPassword = co_await ctx->core().mainGetTemporaryPassword();
    if (!self || !ctx) co_return;
    const QString verificationMethod = co_await ctx->core().mainGetOption(kVerificationMethod);
    if (!self || !ctx) co_return;
    const QString length = co_await ctx->core().mainGetOption(kTemporaryPasswordLength);
    if (!self || !ctx) co_return;
    const QString approveMode = co_await ctx->core().mainGetOption(kApproveMode);
    if (!self || !ctx) co_return;
    bool isChanged = false;
    if (approveMode != _approveMode) {
        _approveMode = approveMode;
        isChanged = true;
    }
    const bool stopped = co_await mainGetBoolOption(ctx, QStringLiteral("stop-service"));
    if (!self || !ctx) co_return;
    const QString before = _passwordText;
    // The password shows "-" while the service is stopped, while only the permanent password is
    // used, or while the approve mode is "click". Otherwise a non-empty temporary password
    // replaces the text, and an empty one keeps the text shown before.
    if (stopped || verificationMethod == QLatin1String("use-permanent-password") || approveMode == QLatin1String("click")) {
        _passwordText = QStringLiteral("-");
    } else if (!temporaryPassword.isEmpty() && temporaryPassword != _passwordText) {
        _passwordText = temporaryPassword;
    }
    if (_passwordText != before) isChanged = true;
    if (verificationMethod != _verificationMethod) {
        _verificationMethod = verificationMethod;
        isChanged = true;
    }
    if (length != _temporaryPasswordLength) {
        // The first read only fills the cache; a later change makes the core draw a new password.
        if (!_temporaryPasswordLength.isEmpty())
            spawn(ctx->core().mainUpdateTemporaryPassword(), QStringLiteral("update the temporary password"));
        _temporaryPasswordLength = length;
        Q_EMIT changed();
    } else if (isChanged) {
        Q_EMIT changed();
    }
}

QCoro::Task<> ServerModel::setVerificationMethod(QString method) {
    // These setters only write the option; the next status tick's password refresh reads it back
    // and updates the model.
    if (!_ctx) co_return;
    co_await _ctx->core().mainSetOption(kVerificationMethod, method);
}

QCoro::Task<> ServerModel::setTemporaryPasswordLength(QString length) {
    if (!_ctx) co_return;
    co_await _ctx->core().mainSetOption(kTemporaryPasswordLength, length);
}

QCoro::Task<> ServerModel::setApproveMode(QString mode) {
    if (!_ctx) co_return;
    co_await _ctx->core().mainSetOption(kApproveMode, mode);
}

QCoro::Task<> ServerModel::fetchID() {
    QPointer<ServerModel> self(this);
    if (!_ctx) co_return;
    const QString id = co_await _ctx->core().mainGetMyId();
    if (!self) co_return;
    // changed fires only for a different id.
    if (id != _serverId.id()) {
        _serverId.setId(id);
        Q_EMIT changed();
    }
}

QCoro::Task<> ServerModel::updateClientState() {
    QPointer<ServerModel> self(this);
    if (!_ctx) co_return;
    const QString text = co_await _ctx->core().cmGetClientsState();
    if (!self) co_return;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    // A reply that is not a JSON list is logged and leaves the clients as they are.
    if (!doc.isArray()) {
        const QString error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not a JSON list");
        qDebug().noquote() << QStringLiteral("Failed to decode clientsJson: '") + text + QStringLiteral("', error ") + error;
        co_return;
    }
    QList<Client> listed;
    for (const QJsonValue& element : doc.array()) {
        // This text is reported when the element is not an object; fromJson overwrites it with its
        // own reason.
        QString error = QStringLiteral("not a JSON object");
        const std::optional<Client> client = element.isObject() ? Client::fromJson(element.toObject(), &error) : std::nullopt;
        if (!client) {
            qDebug().noquote() << QStringLiteral("Failed to decode clientJson '") + compact(element) +
                                      QStringLiteral("', error ") + error;
            continue;
        }
        // One entry per id: the tabs are keyed by id, so a second entry would put the clients
        // and the tabs out of step, and a later removal by index would take the wrong tab.
        if (std::any_of(listed.cbegin(), listed.cend(), [&](const Client& c) { return c.id == client->id; })) {
            qDebug().noquote() << QStringLiteral("Failed to decode clientJson: the id %1 is listed twice, the later entry is dropped")
                                      .arg(client->id);
            continue;
        }
        listed.append(*client);
    }
    // Only what changed changes: a client the core still lists keeps its tab, its card (with
    // its connected time) and its unread count, and takes the core's fields; one it no longer
    // lists goes with its tab (directly, as the whole list would: no removal callback); a new
    // one is added with its tab.
    auto find = [](const QList<Client>& in, qint64 id) {
        return std::find_if(in.cbegin(), in.cend(), [id](const Client& c) { return c.id == id; });
    };
    // Walks from the end, so removing index i leaves the indexes below it, and their tabs, in
    // place.
    for (qsizetype i = _clients.size() - 1; i >= 0; --i) {
        if (find(listed, _clients[i].id) != listed.cend()) continue;
        _clients.removeAt(i);
        _tabController->drop(int(i));
    }
    for (qsizetype i = 0; i < _clients.size(); ++i) {
        Client& kept = _clients[i];
        const std::shared_ptr<Observable<int>> unread = kept.unreadChatCount;
        // Each kept client takes the core's fields but keeps its own unread counter object.
        kept = *find(listed, kept.id);
        kept.unreadChatCount = unread;
        // The label is written only when the name differs, so unchanged names leave the tab state
        // alone.
        if (_tabController->state().tabs.value(i).label != kept.name)
            _tabController->state.update([i, &kept](DesktopTabState& s) { s.tabs[i].label = kept.name; });
    }
    // New clients are appended after the kept ones, in the core's order.
    for (const Client& client : std::as_const(listed)) {
        if (find(_clients, client.id) != _clients.cend()) continue;
        _clients.append(client);
        addTab(client);
    }
    if (inCmWindow()) {
        if (CmWindow* window = cmWindow()) {
            // Only in the connection-manager window: an empty list hides it, and a non-empty one
            // shows it unless hideCm is set.
            if (_clients.isEmpty()) window->hideCmWindow();
            else if (!hideCm) window->showCmWindow();
        }
    }
    // Views refresh after every rebuild: the clients may have changed at an equal count.
    Q_EMIT changed();
}

void ServerModel::addTab(const Client& client) {
    const QString key = QString::number(client.id);
    TabInfo tab;
    tab.key = key;
    tab.label = client.name;
    tab.closable = false;
    // The tap does nothing, and the tab cannot be closed.
    tab.onTap = [] {};
    _tabController->add(std::move(tab));
    // The window comes to the front on the next event-loop turn, unless hideCm is set.
    QTimer::singleShot(0, this, [this] {
        if (!hideCm) bringMainWindowToFront();
    });
    // An authorized client starts, or restarts, the wait after which the window minimises.
    if (client.authorized) startMinimiseTimer();
    // A peer that connects again keeps its chat history under the new connection id.
    if (_parent && _parent->chatModel) _parent->chatModel->updateConnIdOfKey(MessageKey(client.peerId, client.id));
}

bool ServerModel::setClientPermission(qint64 id, const QString& name, bool enabled) {
    for (Client& c : _clients) {
        if (c.id != id) continue;
        // An unknown id or permission name answers false. A known one answers true even when the
        // value was already set, and only a real change emits changed.
        bool* field = c.permission(name);
        if (!field) return false;
        if (*field != enabled) {
            *field = enabled;
            Q_EMIT changed();
        }
        return true;
    }
    return false;
}

void ServerModel::notePermissionRefused(qint64 id, const QString& name, const QString& reason) {
    Q_EMIT permissionRefused(id, name, reason);
}

bool* Client::permission(const QString& name) {
    // Maps seven permission names to their fields; any other name gives null.
    if (name == QLatin1String("keyboard")) return &keyboard;
    if (name == QLatin1String("clipboard")) return &clipboard;
    if (name == QLatin1String("audio")) return &audio;
    if (name == QLatin1String("file")) return &file;
    if (name == QLatin1String("restart")) return &restart;
    if (name == QLatin1String("recording")) return &recording;
    if (name == QLatin1String("block_input")) return &blockInput;
    return nullptr;
}

void ServerModel::startMinimiseTimer() {
    // A newer admitted client restarts the wait; the earlier timer must not minimise early.
    if (_cmHiddenTimer) _clock->cancel(*_cmHiddenTimer);
    // The id is cleared when the timer fires, so cancelCmHiddenTimer and the destructor do not
    // cancel a timer that already ran. The minimise is skipped while hideCm is set.
    _cmHiddenTimer = _clock->schedule(kCmHiddenDelayMs, this, [this] {
        _cmHiddenTimer.reset();
        if (!hideCm)
            if (CmWindow* window = cmWindow()) window->minimize();
    });
}

void ServerModel::bringMainWindowToFront() {
    if (CmWindow* window = cmWindow()) window->windowOnTop();
}

const Client* ServerModel::clientOfTab(const QString& key) const {
    for (const Client& client : _clients)
        if (QString::number(client.id) == key) return &client;
    return nullptr;
}

void ServerModel::removeClientAt(qsizetype index) {
    // The client and its tab go at the same index, which keeps the two lists in step.
    _clients.removeAt(index);
    _tabController->remove(int(index));
}

void ServerModel::addConnection(const QJsonObject& evt) {
    try {
        const QJsonValue clientText = evt.value(QLatin1String("client"));
        // A missing client text or a malformed client is logged and changes nothing.
        if (!clientText.isString()) throw std::runtime_error("the event has no client text");
        QString error;
        const std::optional<Client> client = Client::fromJsonText(clientText.toString(), &error);
        if (!client) throw std::runtime_error(error.toStdString());
        qsizetype listed = -1;
        for (qsizetype i = 0; i < _clients.size(); ++i)
            if (_clients[i].id == client->id) listed = i;
        // An authorized client closes its login dialog and either marks the listed client
        // authorized or joins the list. An unauthorized client that is already listed is ignored.
        if (client->authorized) {
            if (_parent && _parent->hasDialogManager()) _parent->dialogManager().dismissByTag(getLoginDialogTag(client->id));
            if (listed >= 0) _clients[listed].authorized = true;
            else _clients.append(*client);
        } else {
            if (listed >= 0) return;
            _clients.append(*client);
        }
        addTab(*client);
        // A new connection of a peer replaces that peer's first disconnected one.
        for (qsizetype i = 0; i < _clients.size(); ++i) {
            const Client& c = _clients[i];
            if (c.disconnected && c.peerId == client->peerId && c.id != client->id) {
                removeClientAt(i);
                break;
            }
        }
        // The window is shown only in the connection-manager window, and only while hideCm is not
        // set.
        if (inCmWindow() && !hideCm)
            if (CmWindow* window = cmWindow()) window->showCmWindow();
        Q_EMIT changed();
    } catch (...) {
        qDebug().noquote() << "Failed to call loginRequest,error:" << currentExceptionText();
    }
}

void ServerModel::onClientRemove(const QJsonObject& evt) {
    try {
        bool ok = false;
        // The id comes as decimal text; anything else is logged, and the event is ignored.
        const qint64 id = evt.value(QLatin1String("id")).toString().toLongLong(&ok, 10);
        if (!ok) throw std::runtime_error("the id is not a decimal integer");
        // "close" must be the text "true" to drop the client and its tab. Otherwise the client
        // stays, marked disconnected, so that addConnection can replace it when the same peer
        // connects again.
        const bool close = evt.value(QLatin1String("close")).toString() == QLatin1String("true");
        for (qsizetype i = 0; i < _clients.size(); ++i) {
            if (_clients[i].id != id) continue;
            if (close) removeClientAt(i);
            else _clients[i].disconnected = true;
            if (_parent && _parent->hasDialogManager()) _parent->dialogManager().dismissByTag(getLoginDialogTag(id));
            break;
        }
        // An empty list hides the connection-manager window, and changed fires even when no client
        // had the id.
        if (inCmWindow() && _clients.isEmpty())
            if (CmWindow* window = cmWindow()) window->hideCmWindow();
        Q_EMIT changed();
    } catch (...) {
        qDebug().noquote() << "onClientRemove failed,error:" << currentExceptionText();
    }
}

void ServerModel::setShowElevation(bool show) {
    // The same value emits nothing.
    if (show == showElevation) return;
    showElevation = show;
    Q_EMIT changed();
}

void ServerModel::updateVoiceCallState(const QJsonObject& evt) {
    try {
        QString error;
        const std::optional<Client> client = Client::fromJsonText(evt.value(QLatin1String("client")).toString(), &error);
        if (!client) throw std::runtime_error(error.toStdString());
        for (Client& c : _clients) {
            if (c.id != client->id) continue;
            // Only the two voice-call flags are taken from the event, and an incoming call brings
            // the window to the front on the next turn. An unknown id changes nothing and emits
            // nothing.
            c.inVoiceCall = client->inVoiceCall;
            c.incomingVoiceCall = client->incomingVoiceCall;
            if (client->incomingVoiceCall) QTimer::singleShot(0, this, [this] { bringMainWindowToFront(); });
            Q_EMIT changed();
            return;
        }
    } catch (...) {
        qDebug().noquote() << "updateVoiceCallState failed:" << currentExceptionText();
    }
}

QCoro::Task<> ServerModel::sendLoginResponse(qint64 clientId, bool res) {
    // The answer is sent without waiting for it.
    if (_ctx) spawn(_ctx->core().cmLoginRes(int(clientId), res), QStringLiteral("answer the login request"));
    for (Client& c : _clients)
        if (c.id == clientId) c.authorized = true;
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> ServerModel::closeAll() {
    QPointer<ServerModel> self(this);
    if (_ctx) {
        std::vector<QCoro::Task<>> closing;
        // One close task per client, awaited in turn; a failing one is logged and the rest still
        // run. The list and the tabs are cleared only if the model outlives all of them.
        for (const Client& c : _clients) closing.push_back(_ctx->core().cmCloseConnection(int(c.id)));
        for (auto& task : closing) {
            try {
                co_await std::move(task);
            } catch (...) {
                qDebug().noquote() << "Failed to close a connection:" << currentExceptionText();
            }
            if (!self) co_return;
        }
    }
    _clients.clear();
    _tabController->clear();
}

void ServerModel::jumpTo(qint64 id) {
    int index = -1;
    for (int i = 0; i < _clients.size(); ++i)
        if (_clients[i].id == id) index = i;
    _tabController->jumpTo(index);
}

bool ServerModel::handleEvent(const QJsonObject& evt) {
    // Answers whether the event had one of the four names handled here. For "show_elevation",
    // "show" must be the text "true" to set showElevation.
    const QString name = evt.value(QLatin1String("name")).toString();
    if (name == QLatin1String("add_connection")) addConnection(evt);
    else if (name == QLatin1String("on_client_remove")) onClientRemove(evt);
    else if (name == QLatin1String("update_voice_call_state")) updateVoiceCallState(evt);
    else if (name == QLatin1String("show_elevation")) setShowElevation(evt.value(QLatin1String("show")).toString() == QLatin1String("true"));
    else return false;
    return true;
}
