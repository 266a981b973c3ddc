// The external-provider login of the development core. main_account_auth starts a worker thread
// that asks the API server (the option "api-server") for the provider's login page and then
// asks every second whether the provider approved; main_account_auth_result reports its state
// as {"state_msg", "failed_msg", "url", "auth_body"} and, once approved, stores the access token
// as the local option "access_token", as the real core does. main_account_auth_cancel ends it.
// The requests go through the network library (net_module.h), opened with the first login.
#include "core.h"
#include "net_module.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <thread>

namespace devcore {

namespace {

// Time between two asks whether the provider approved. run sleeps it in 50 ms slices, so a cancel
// is seen within about 50 ms rather than a full second.
constexpr int kPollMs = 1000;
// At most 300 asks, so about five minutes of waiting, plus the time the requests themselves take,
// before the state gets "Timed out".
constexpr int kMaxPolls = 300;
// Limit given to every request, both the first one and each poll.
constexpr int kRequestTimeoutMs = 10000;

// One login at a time. The worker thread writes the state under _mutex and the handler thread
// reads it through state(). Starting again first stops and joins the running worker.
class AuthFlow {
public:
    // The only instance is a function-local static, so at exit this cancels and joins the worker
    // before _mutex and _state are destroyed.
    ~AuthFlow() { stop(); }

    void start(const QString& apiServer, const QString& op, const QString& id, const QString& uuid) {
        // Joining the previous worker before the state is reset keeps an old run from writing into
        // the new login's state.
        stop();
        {
            std::lock_guard lock(_mutex);
            // url and auth_body start as null, and failed_msg starts as an empty text, so the
            // reported object always has all four keys.
            _state = QJsonObject{{"state_msg", "Requesting the login page"}, {"failed_msg", ""}, {"url", QJsonValue()},
                                 {"auth_body", QJsonValue()}};
            // Cleared so that state() hands out the new login's token once again.
            _tokenStored = false;
        }
        // Cleared after stop() set it, so the new worker does not quit at once.
        _cancel = false;
        // The texts are captured by value, so the worker never reads the handler's arguments after
        // start returns.
        _worker = std::thread([this, apiServer, op, id, uuid] { run(apiServer, op, id, uuid); });
    }

    void stop() {
        // The join blocks the calling handler until the worker notices the flag; between polls
        // that takes at most about 50 ms.
        _cancel = true;
        if (_worker.joinable()) _worker.join();
        std::lock_guard lock(_mutex);
        // An empty state makes state() return an empty text, which is what the result handler
        // reports after a cancel or before any login.
        _state = {};
    }

    // The state text; the token taken out when the login succeeded and not yet stored.
    QString state(QString* tokenToStore) {
        std::lock_guard lock(_mutex);
        if (_state.isEmpty()) return QString();
        const QJsonObject body = _state.value(QStringLiteral("auth_body")).toObject();
        // _tokenStored hands the token out only on the first call after success. Later calls still
        // return the whole state, auth_body included.
        if (!_tokenStored && body.value(QStringLiteral("access_token")).isString()) {
            *tokenToStore = body.value(QStringLiteral("access_token")).toString();
            _tokenStored = true;
        }
        return QString::fromUtf8(QJsonDocument(_state).toJson(QJsonDocument::Compact));
    }

private:
    void set(const QString& key, const QJsonValue& value) {
        std::lock_guard lock(_mutex);
        _state.insert(key, value);
    }

    // A JSON object reply, or none (with the failure set) when the request failed.
    std::optional<QJsonObject> request(NetModule& net, const QUrl& url, const QByteArray* body) {
        NetModule::Request req;
        req.url = url;
        req.followRedirects = true;
        if (body) {
            req.method = "POST";
            req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            req.body = *body;
        }
        const NetModule::Reply reply = net.request(req, kRequestTimeoutMs, _cancel);  // a cancel ends it at once
        // A transport failure leaves its error text in failed_msg. A JSON object reply is returned
        // whatever its HTTP status, so run checks its "error" member.
        if (reply.transportError) {
            set(QStringLiteral("failed_msg"), reply.error);
            return std::nullopt;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        // A reply that is not a JSON object, whether an array or an empty body, ends the flow as a
        // bad response.
        if (!doc.isObject()) {
            set(QStringLiteral("failed_msg"), QStringLiteral("Bad response from the API server"));
            return std::nullopt;
        }
        return doc.object();
    }

    void run(const QString& apiServer, const QString& op, const QString& id, const QString& uuid) {
        // An unset option, or one made only of spaces and slashes, fails here before any request
        // is sent.
        if (apiServer.isEmpty()) {
            set(QStringLiteral("failed_msg"), QStringLiteral("No API server"));
            return;
        }
        // A null module ends the flow with a message instead of being dereferenced.
        NetModule* net = netModule();
        if (!net) {
            set(QStringLiteral("failed_msg"), QStringLiteral("The network library cannot be opened"));
            return;
        }
        const QByteArray body = QJsonDocument(QJsonObject{{"op", op}, {"id", id}, {"uuid", uuid}}).toJson(QJsonDocument::Compact);
        const std::optional<QJsonObject> started = request(*net, QUrl(apiServer + QStringLiteral("/api/oidc/auth")), &body);
        // A failed request has already set failed_msg. A cancel returns without writing anything,
        // and stop() then clears the state.
        if (!started || _cancel) return;
        // A refusal by the server shows in failed_msg, while state_msg stays "Requesting the login
        // page".
        if (started->contains(QStringLiteral("error"))) {
            set(QStringLiteral("failed_msg"), started->value(QStringLiteral("error")).toString());
            return;
        }
        // The code from the first reply ties every poll to this login; if it is missing, an empty
        // text is sent.
        const QString code = started->value(QStringLiteral("code")).toString();
        set(QStringLiteral("url"), started->value(QStringLiteral("url")));
        set(QStringLiteral("state_msg"), QStringLiteral("Waiting for the provider"));
        for (int poll = 0; poll < kMaxPolls; ++poll) {
            // 20 slices of 50 ms make one 1000 ms pause.
            for (int waited = 0; waited < kPollMs; waited += 50) {
                if (_cancel) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The URL becomes the server followed by /api/oidc/auth-query?code=…&id=…&uuid=…, sent
            // as a GET because no body is given.
            QUrl url(apiServer + QStringLiteral("/api/oidc/auth-query"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("code"), code);
            query.addQueryItem(QStringLiteral("id"), id);
            query.addQueryItem(QStringLiteral("uuid"), uuid);
            url.setQuery(query);
            const std::optional<QJsonObject> answer = request(*net, url, nullptr);
            if (!answer || _cancel) return;
            // A string access_token means success. The whole reply is stored as auth_body, so
            // state() can take the token out of it.
            if (answer->value(QStringLiteral("access_token")).isString()) {
                set(QStringLiteral("state_msg"), QStringLiteral("Login successful"));
                set(QStringLiteral("auth_body"), *answer);
                return;
            }
            const QString error = answer->value(QStringLiteral("error")).toString();
            // This one error text, or an empty one, means the provider has not approved yet, so
            // polling goes on. Any other error ends the flow.
            if (!error.isEmpty() && error != QLatin1String("No authed oidc is found")) {
                set(QStringLiteral("failed_msg"), error);
                return;
            }
        }
        set(QStringLiteral("failed_msg"), QStringLiteral("Timed out"));
    }

    // Guards _state and _tokenStored, which the worker (through set) and the handler thread
    // (through state, start and stop) share.
    std::mutex _mutex;
    QJsonObject _state;
    bool _tokenStored = false;
    // Atomic because the worker and the network request read it without the mutex.
    std::atomic<bool> _cancel{false};
    // Joined in stop(), which start() and the destructor call, so a joinable thread is never
    // overwritten.
    std::thread _worker;
};

// Built on first use; the three handlers share this one flow.
AuthFlow& flow() {
    static AuthFlow instance;
    return instance;
}

}  // namespace

void registerAccountAuthHandlers(QHash<QString, Handler>& h) {
    h["main_account_auth"] = [](Core& core, const Call& call) {
        // Trailing slashes are removed, so a server given as "…/" still joins as
        // "…/api/oidc/auth".
        QString server = core.options().text(QStringLiteral("api-server")).trimmed();
        while (server.endsWith(QLatin1Char('/'))) server.chop(1);
        // call.text(0) is the op sent to the server. An unset uuid goes as an empty text, because
        // only main_get_uuid creates it.
        flow().start(server, call.text(0), core.values().text(QStringLiteral("my_id")), core.values().text(QStringLiteral("uuid")));
        // Answers null at once; progress is followed through main_account_auth_result.
        return Answer::of(QJsonValue());
    };
    h["main_account_auth_cancel"] = [](Core&, const Call&) {
        flow().stop();
        return Answer::of(QJsonValue());
    };
    h["main_account_auth_result"] = [](Core& core, const Call&) {
        QString token;
        const QString state = flow().state(&token);
        // The option is set only on the first result call after success, since state() hands the
        // token out once.
        if (!token.isEmpty()) core.localOptions().setText(QStringLiteral("access_token"), token);
        return Answer::of(state);
    };
}

}  // namespace devcore
