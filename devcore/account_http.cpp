// The HTTP requests that the development core carries for the interface while a proxy is set, as
// the core does: main_get_proxy_status is true while the option "proxy-url" is not empty, and then
// main_http_request sends the request through that proxy (SOCKS5, or HTTP for an "http://" or
// "https://" address; the user name and password of main_set_socks authenticate) on a worker
// thread, and main_get_http_status answers " " while it travels, null when it got no HTTP reply,
// else {"body", "headers", "status_code"}, once.
//
// Bodies are texts and go out as their UTF-8 bytes, with the headers as given. Replies come back
// as text: a compressed one is inflated (the transport asks for compression itself) and reported
// without its "Content-Encoding" and "Content-Length".
#include "core.h"
#include "net_module.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUrl>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace devcore {

namespace {

constexpr int kRequestTimeoutMs = 30000;

// A request as the core carries it: its URL as the interface gave it (the key of its status).
struct Carried {
    QString url;
    NetModule::Request request;
};

// The proxy of "proxy-url": "socks5://host:port", "http://host:port", "https://host:port" or a
// bare "host:port" (SOCKS5).
std::optional<NetModule::Proxy> proxyOf(const QString& address, const QString& user, const QString& password) {
    const QString text = address.trimmed();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("socks5://") + text);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    NetModule::Proxy proxy;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) proxy.http = true;
    else if (scheme != QLatin1String("socks5")) return std::nullopt;
    proxy.host = url.host();
    proxy.port = quint16(url.port());
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

class HttpCarrier {
public:
    ~HttpCarrier() {
        _cancel = true;
        std::lock_guard lock(_workersMutex);
        for (Worker& worker : _workers) worker.thread.join();
    }

    // Starts the request for its URL (a newer request for the URL takes its place); without a
    // proxy it fails at once.
    void start(std::optional<Carried> request, const QString& url) {
        quint64 generation = 0;
        {
            std::lock_guard lock(_mutex);
            generation = ++_generation;
            _states[url] = State{generation, request.has_value(), std::nullopt};
        }
        if (!request) return;
        std::lock_guard lock(_workersMutex);
        // Workers that ended are joined here, so the list holds only those still travelling.
        for (auto it = _workers.begin(); it != _workers.end();) {
            if (*it->done) {
                it->thread.join();
                it = _workers.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        _workers.push_back(Worker{std::thread([this, request = std::move(*request), generation, done] {
                                      run(request, generation);
                                      *done = true;
                                  }),
                                  done});
    }

    // " " while the request travels, null when it failed or none is known, else the reply text
    // (handed out once).
    QJsonValue status(const QString& url) {
        std::lock_guard lock(_mutex);
        auto it = _states.find(url);
        if (it == _states.end()) return QJsonValue();
        if (it->pending) return QStringLiteral(" ");
        const std::optional<QString> reply = it->reply;
        _states.erase(it);
        return reply ? QJsonValue(*reply) : QJsonValue();
    }

private:
    struct State {
        quint64 generation = 0;
        bool pending = true;
        std::optional<QString> reply;  // none: no HTTP reply
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void finish(const QString& url, quint64 generation, std::optional<QString> reply) {
        std::lock_guard lock(_mutex);
        auto it = _states.find(url);
        if (it == _states.end() || it->generation != generation) return;  // a newer request took the URL
        it->pending = false;
        it->reply = std::move(reply);
    }

    void run(const Carried& carried, quint64 generation) {
        NetModule* net = netModule();
        const NetModule::Reply reply = net ? net->request(carried.request, kRequestTimeoutMs, _cancel) : NetModule::Reply{};
        if (!net || reply.transportError) {
            qDebug().noquote() << "[devcore] Failed to carry the HTTP request to" << carried.request.url.path() << ":"
                               << (net ? reply.error : QStringLiteral("the network library cannot be opened"));
            finish(carried.url, generation, std::nullopt);
            return;
        }
        QJsonObject headers;
        for (const auto& [name, value] : reply.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "content-encoding" || lower == "content-length") continue;  // the body is plain text now
            headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
        }
        const QJsonObject out{{"body", QString::fromUtf8(reply.body)}, {"headers", headers}, {"status_code", reply.status}};
        finish(carried.url, generation, QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    }

    std::mutex _mutex;
    QHash<QString, State> _states;
    quint64 _generation = 0;
    std::mutex _workersMutex;
    std::list<Worker> _workers;
    std::atomic<bool> _cancel{false};
};

HttpCarrier& carrier() {
    static HttpCarrier instance;
    return instance;
}

}  // namespace

void registerAccountHttpHandlers(QHash<QString, Handler>& h) {
    h["main_get_proxy_status"] = [](Core& core, const Call&) {
        return Answer::of(!core.options().text(QStringLiteral("proxy-url")).trimmed().isEmpty());
    };
    h["main_http_request"] = [](Core& core, const Call& call) {
        const QString url = call.text(0);
        const std::optional<NetModule::Proxy> proxy =
            proxyOf(core.options().text(QStringLiteral("proxy-url")), core.options().text(QStringLiteral("proxy-username")),
                    proxyPassword(core));
        if (!proxy) {
            // Without a proxy that can be read the core carries nothing: the request fails.
            carrier().start(std::nullopt, url);
            return Answer::of(QJsonValue());
        }
        Carried carried;
        carried.url = url;
        NetModule::Request& request = carried.request;
        request.url = QUrl(url);
        request.method = call.text(1).toUpper().toLatin1();
        request.proxy = *proxy;
        const QJsonObject headers = QJsonDocument::fromJson(call.text(3).toUtf8()).object();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            const QString name = it.key();
            // The transport asks for compression itself and inflates what comes back.
            if (name.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0) continue;
            request.headers.append({name.toLatin1(), it.value().toString().toUtf8()});
        }
        if (!call.args.at(2).isNull()) {
            request.body = call.text(2).toUtf8();
        }
        carrier().start(std::move(carried), url);
        return Answer::of(QJsonValue());
    };
    h["main_get_http_status"] = [](Core&, const Call& call) { return Answer::of(carrier().status(call.text(0))); };
}

}  // namespace devcore
