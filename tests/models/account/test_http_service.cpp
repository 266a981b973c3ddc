// HttpService against the stand-in API server (direct path) and over a scripted core (the
// core's proxy path): replies, failures, the time limit, redirects, gzip and the same-URL rule.
#include "account_fixture.h"
#include "await_task.h"
#include "gzip.h"
#include "models/account/http_service.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A body that is not JSON gives an empty object.
QJsonObject bodyObject(const HttpReply& r) { return QJsonDocument::fromJson(r.body).object(); }

// Runs the task to its end and returns the HttpError text. Other exceptions pass through, and a
// success gives "<no failure>", so a success can be told apart from an empty error text.
QString failureOf(QCoro::Task<HttpReply> task) {
    try {
        testawait::run(std::move(task));
    } catch (const HttpError& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

// A server that answers every request with the given bytes, as they are, and then closes: for
// replies no well-behaved server sends.
class RawReplyServer : public QTcpServer {
public:
    // Each connection gets the reply once the request head has ended with a blank line; the bytes
    // are written unchanged and the connection is closed. Each socket deletes itself when it
    // disconnects.
    explicit RawReplyServer(QByteArray reply) : _reply(std::move(reply)) {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            // nextPendingConnection returns null when no connection is left, which ends the loop,
            // so several connections arriving together are each handled.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    _request += socket->readAll();
                    // Until the blank line after the headers arrives, nothing is written.
                    if (!_request.contains("\r\n\r\n")) return;
                    socket->write(_reply);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, which url() reads back.
        listen(QHostAddress::LocalHost, 0);
    }
    // The path is fixed; the server gives the same bytes whatever path is asked for.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/x").arg(serverPort()); }

private:
    QByteArray _reply;
    QByteArray _request;
};

}  // namespace

class TestHttpService : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;

    // The service is tied to the fixture's context; tests use it to call sendRequest with an
    // explicit method or a time limit.
    HttpService& service() { return HttpService::of(f->ctx()); }

private Q_SLOTS:
    // A new fixture for each test function and each data row keeps core scripts, server scripts
    // and the proxy flag from leaking between them.
    void init() { f = std::make_unique<AccountFixture>(); }
    void cleanup() { f.reset(); }

    void directGetReturnsTheReplyAsGiven() {
        // /echo answers with a description of the request it got: method, headers and body.
        const HttpReply r = testawait::run(httpGet(f->ctx(), f->server.baseUrl() + "/echo"));
        QCOMPARE(r.statusCode, 200);
        const QJsonObject echo = bodyObject(r);
        QCOMPARE(echo.value("method").toString(), QString("GET"));
        // Without headers of the caller the request says it is JSON.
        QCOMPARE(echo.value("headers").toObject().value("content-type").toString(), QString("application/json"));
        // Reply headers are looked up by lower-case name.
        QCOMPARE(r.headers.value("content-type"), QString("application/json"));
    }

    void givenHeadersAreSentAsTheyAre() {
        // The given headers arrive as they are (the echo lists their names in lower case), and the
        // text body arrives unchanged.
        const HttpReply r = testawait::run(httpPost(f->ctx(), f->server.baseUrl() + "/echo", QString("{\"a\":1}"),
                                                    HttpHeaders{{"Authorization", "Bearer abc"}, {"X-Test", "1"}}));
        const QJsonObject headers = bodyObject(r).value("headers").toObject();
        QCOMPARE(headers.value("authorization").toString(), QString("Bearer abc"));
        QCOMPARE(headers.value("x-test").toString(), QString("1"));
        QCOMPARE(bodyObject(r).value("body").toString(), QString("{\"a\":1}"));
    }

    void httpErrorsAreReplies_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    // Error statuses come back as ordinary replies carrying their body, not as HttpError.
    void httpErrorsAreReplies() {
        QFETCH(int, status);
        f->server.script("/api/thing", status, "{\"error\":\"scripted\"}");
        const HttpReply r = testawait::run(httpGet(f->ctx(), f->server.baseUrl() + "/api/thing"));
        QCOMPARE(r.statusCode, status);
        QCOMPARE(bodyObject(r).value("error").toString(), QString("scripted"));
    }

    void refusedConnectionFails() {
        // A port that was free a moment ago: nobody listens there now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const QString error = failureOf(httpGet(f->ctx(), QString("http://127.0.0.1:%1/api").arg(port)));
        // The wording is left open; only some non-empty error text is required.
        QVERIFY2(!error.isEmpty() && error != "<no failure>", qPrintable(error));
    }

    void overallTimeLimit() {
        f->server.setNeverAnswer("/api/slow");
        // The last argument is the overall limit of 300 ms, which the message quotes.
        const QString error = failureOf(service().sendRequest(QUrl(f->server.baseUrl() + "/api/slow"), HttpMethod::get,
                                                              std::nullopt, {}, 300));
        QCOMPARE(error, QString("The HTTP request timed out after 300 ms"));
        // Only one request reached the server, so the time limit brings no retry.
        QCOMPARE(f->server.requestsTo("/api/slow").size(), 1);
    }

    void redirectWithinTheOriginKeepsAuthorization() {
        // The target is percent-encoded so its "://" and slashes stay one query value.
        const QString to = QUrl::toPercentEncoding(f->server.baseUrl() + "/echo");
        const HttpReply r = testawait::run(httpGet(f->ctx(), f->server.baseUrl() + "/redirect?to=" + to,
                                                   HttpHeaders{{"Authorization", "Bearer secret-token"}}));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(bodyObject(r).value("headers").toObject().value("authorization").toString(), QString("Bearer secret-token"));
    }

    void redirectToAnotherOriginDropsAuthorization() {
        // A second server on another port counts as another origin.
        ApiStandin other;
        QVERIFY(other.start());
        const QString to = QUrl::toPercentEncoding(other.baseUrl() + "/echo");
        const HttpReply r = testawait::run(httpGet(f->ctx(), f->server.baseUrl() + "/redirect?to=" + to,
                                                   HttpHeaders{{"Authorization", "Bearer secret-token"}, {"X-Keep", "1"}}));
        QCOMPARE(r.statusCode, 200);
        const QJsonObject headers = bodyObject(r).value("headers").toObject();
        QVERIFY(!headers.contains("authorization"));
        QCOMPARE(headers.value("x-keep").toString(), QString("1"));
        QCOMPARE(other.requestsTo("/echo").size(), 1);
        QVERIFY(other.requestsTo("/echo").first().header("Authorization").isEmpty());
    }

    void redirectToAnotherSchemeIsRefused() {
        // The target is a percent-encoded file URL; a redirect to any scheme other than the web
        // ones is refused before it is followed.
        const QString error = failureOf(httpGet(f->ctx(), f->server.baseUrl() + "/redirect?to=file%3A%2F%2F%2Fetc%2Fpasswd"));
        QCOMPARE(error, QString("Refused a redirect to a non-web address"));
    }

    void redirectLoopEnds() {
        QCOMPARE(failureOf(httpGet(f->ctx(), f->server.baseUrl() + "/loop")), QString("Too many redirects"));
        // The first request plus kMaxRedirects followed redirects make kMaxRedirects + 1 hits on
        // /loop before the error.
        QCOMPARE(f->server.requestsTo("/loop").size(), HttpService::kMaxRedirects + 1);
    }

    // A body past the limit fails with a clear error, whether it says its length first or
    // streams without one; the stream is cut, not read whole.
    void aBodyPastTheLimitFails_data() {
        QTest::addColumn<QByteArray>("reply");
        // The streamed body is 1024 bytes past the limit. The declared row announces kMaxBodyBytes
        // + 1 but sends only "{", so it must be refused from its header alone.
        const QByteArray big(int(HttpService::kMaxBodyBytes) + 1024, 'a');
        QTest::newRow("declared length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                       QByteArray::number(HttpService::kMaxBodyBytes + 1) + "\r\n\r\n{");
        // With no length and Connection: close, the limit has to be checked while reading.
        QTest::newRow("streamed until close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + big;
    }
    void aBodyPastTheLimitFails() {
        QFETCH(QByteArray, reply);
        RawReplyServer server(reply);
        QCOMPARE(failureOf(httpGet(f->ctx(), server.url())), QString("The reply body is larger than 16 MiB"));
    }

    void aBodyAtTheLimitIsRead() {
        // A body of exactly kMaxBodyBytes is read whole: only larger bodies fail.
        const QByteArray body(int(HttpService::kMaxBodyBytes), 'a');
        RawReplyServer server("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(testawait::run(httpGet(f->ctx(), server.url())).body.size(), body.size());
    }

    // The status line came, the body did not: the request fails, it is no empty 200.
    void aReplyThatBreaksAfterItsStatusLineFails_data() {
        QTest::addColumn<QByteArray>("reply");
        // Rows: a body shorter than its Content-Length, the same for a 404 (which fails rather
        // than coming back as a 404 reply), and a 16-byte body marked gzip that does not inflate.
        QTest::newRow("cut mid-body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"user\":");
        QTest::newRow("error status cut mid-body") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n{");
        QTest::newRow("body that does not inflate")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 16\r\n\r\nnot gzip at all!");
    }
    void aReplyThatBreaksAfterItsStatusLineFails() {
        QFETCH(QByteArray, reply);
        RawReplyServer server(reply);
        const QString error = failureOf(httpGet(f->ctx(), server.url()));
        QVERIFY2(error != "<no failure>" && !error.isEmpty(), qPrintable(error));
    }

    // A request with a body (a password, a peer's hash) never reaches another origin, whatever
    // the redirect's code: not with its body (307, 308, a PUT's 301) and not as the GET a 303
    // would make of it. Within the origin the redirect is followed: a 303, and a 301 or 302 of a
    // POST, as a GET without the body; the others with the method and the body.
    void aBodyNeverFollowsARedirectToAnotherOrigin_data() {
        QTest::addColumn<HttpMethod>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("target");  // same, scheme, host, port
        // 3 methods × 5 codes × 4 targets give 60 rows.
        const QList<std::pair<HttpMethod, const char*>> methods{
            {HttpMethod::post, "POST"}, {HttpMethod::put, "PUT"}, {HttpMethod::delete_, "DELETE"}};
        for (const auto& [method, name] : methods)
            for (int code : {301, 302, 303, 307, 308})
                for (const char* target : {"same", "scheme", "host", "port"})
                    QTest::addRow("%s %d %s", name, code, target) << method << code << QString::fromLatin1(target);
    }
    void aBodyNeverFollowsARedirectToAnotherOrigin() {
        QFETCH(HttpMethod, method);
        QFETCH(int, code);
        QFETCH(QString, target);
        ApiStandin other;
        QVERIFY(other.start());
        const QUrl home(f->server.baseUrl());
        QUrl to(f->server.baseUrl() + "/echo");
        // scheme keeps host and port but uses https. host names the same machine as localhost, a
        // different host. port points at the second server.
        if (target == "scheme") to.setScheme("https");
        else if (target == "host") to.setHost("localhost");
        else if (target == "port") to = QUrl(other.baseUrl() + "/echo");
        const QString body = QStringLiteral("{\"id\":\"123\",\"hash\":\"peer-hash-2\"}");
        // The code and the percent-encoded target go in the query of the redirect URL.
        const QUrl url(f->server.baseUrl() + QString("/redirect?code=%1&to=").arg(code) + QUrl::toPercentEncoding(to.toString()));
        // A lambda, so each call builds a new request task.
        auto send = [&] {
            return service().sendRequest(url, method, HttpHeaders{{"Authorization", "Bearer secret-token"}}, body);
        };
        // For each other-origin row, whatever the method and code, the request fails, and neither
        // server's /echo saw anything, so the refusal comes before any request to the target.
        if (target != "same") {
            QCOMPARE(failureOf(send()), QString("Refused a redirect that would send the request body to another origin"));
            QVERIFY(f->server.requestsTo("/echo").isEmpty());
            QVERIFY(other.requests().isEmpty());
            return;
        }
        const HttpReply r = testawait::run(send());
        QCOMPARE(r.statusCode, 200);
        // E.g. POST with 302 becomes a GET without body, PUT with 302 stays a PUT with the body,
        // and DELETE with 303 becomes a GET.
        const bool becomesGet = code == 303 || (method == HttpMethod::post && code <= 302);
        const QJsonObject echo = bodyObject(r);
        QCOMPARE(echo.value("method").toString(), becomesGet ? QString("GET") : QString(httpMethodName(method)).toUpper());
        QCOMPARE(echo.value("body").toString(), becomesGet ? QString() : body);
        // Within the origin, Authorization is kept in every row.
        QCOMPARE(echo.value("headers").toObject().value("authorization").toString(), QString("Bearer secret-token"));
    }

    void gzipBothWays() {
        const QByteArray plain = "{\"peers\":[\"a\",\"b\",\"c\"]}";
        // The body is sent as gzipped bytes marked with Content-Encoding gzip, and the echo must
        // report it as gzipped with the original text as body.
        const HttpReply r = testawait::run(httpPost(f->ctx(), f->server.baseUrl() + "/echo", standin::gzipCompress(plain),
                                                    HttpHeaders{{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
        QCOMPARE(r.statusCode, 200);
        const QJsonObject echo = bodyObject(r);  // the reply came gzipped and was inflated
        QVERIFY(echo.value("gzipped").toBool());
        QCOMPARE(echo.value("body").toString(), QString::fromUtf8(plain));
        const QList<ApiStandin::Request> seen = f->server.requestsTo("/echo");
        // The request announced gzip, so the reply may come compressed; the body above was read
        // from it as JSON.
        QVERIFY(seen.last().header("Accept-Encoding").contains("gzip"));
    }

    // ---- through the core ----

    void coreCarriesTheRequestWhenItHasAProxy() {
        // With proxy set, the service sends the request through the scripted core calls instead of
        // the network.
        f->proxy = true;
        // A single space means still pending. The third status holds the reply as JSON with body,
        // headers and status_code.
        QStringList statuses{" ", " ", "{\"body\":\"{\\\"ok\\\":true}\",\"headers\":{\"Content-Type\":\"application/json\"},\"status_code\":200}"};
        int polls = 0;
        QVariantList started;
        f->core.script("main_http_request", [&started](const QVariantList& a) -> QVariant {
            started = a;
            return {};
        });
        // std::min keeps returning the third status if polling goes past it, while polls counts
        // every call.
        f->core.script("main_get_http_status", [&](const QVariantList&) -> QVariant { return statuses.at(std::min(polls++, 2)); });
        QElapsedTimer clock;
        clock.start();
        const HttpReply r = testawait::run(httpPost(f->ctx(), "https://api.example.org/api/currentUser", QString("{}"),
                                                    HttpHeaders{{"Authorization", "Bearer t"}}));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.text(), QString("{\"ok\":true}"));
        QCOMPARE(r.headers.value("content-type"), QString("application/json"));
        QCOMPARE(polls, 3);
        // Three polls mean at least two pauses between them.
        QVERIFY(clock.elapsed() >= 190);  // two pauses of 100 ms
        // main_http_request gets the URL, the lower-case method, the text body and the headers as
        // JSON text.
        QCOMPARE(started.value(0).toString(), QString("https://api.example.org/api/currentUser"));
        QCOMPARE(started.value(1).toString(), QString("post"));
        QCOMPARE(started.value(2).toString(), QString("{}"));
        QCOMPARE(QJsonDocument::fromJson(started.value(3).toString().toUtf8()).object(), (QJsonObject{{"Authorization", "Bearer t"}}));
        // The ApiStandin server got nothing: the request went through the core alone.
        QVERIFY(f->server.requests().isEmpty());
    }

    void coreFailures_data() {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("error");
        // A null status is the generic failure; the other rows are parse errors that name the bad
        // key.
        QTest::newRow("null") << QVariant() << "The HTTP request failed";
        QTest::newRow("empty object") << QVariant("{}") << "Failed to parse response: \"body\" must be a text";
        QTest::newRow("not json") << QVariant("<html>") << "Failed to parse response: ";
        QTest::newRow("status text") << QVariant("{\"body\":\"\",\"headers\":{},\"status_code\":\"200\"}")
                                     << "Failed to parse response: \"status_code\" must be an HTTP status";
        QTest::newRow("header number") << QVariant("{\"body\":\"\",\"headers\":{\"a\":1},\"status_code\":200}")
                                       << "Failed to parse response: header \"a\" must be a text";
    }
    void coreFailures() {
        QFETCH(QVariant, status);
        QFETCH(QString, error);
        f->proxy = true;
        f->core.script("main_http_request", QVariant());
        f->core.script("main_get_http_status", status);
        const QString got = failureOf(httpGet(f->ctx(), "https://api.example.org/api/x"));
        // startsWith lets the "not json" row match whatever parser detail follows its prefix.
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }

    // A request without a reply names what did not answer: the proxy when nothing takes a
    // connection at its address (or the address cannot be read), else the server behind it; the
    // place is an origin or host:port, never a path or credentials.
    void noAnswerNamesTheHop_data() {
        QTest::addColumn<QString>("proxy");  // the stored proxy address; "{refusing}", "{answering}"
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("cause");
        QTest::newRow("proxy refuses") << "socks5://{refusing}" << int(NoAnswerFrom::proxy) << "{refusing}" << "Connection refused";
        QTest::newRow("bare proxy address") << "{refusing}" << int(NoAnswerFrom::proxy) << "{refusing}" << "Connection refused";
        QTest::newRow("proxy answers") << "http://{answering}" << int(NoAnswerFrom::server) << "https://api.example.org"
                                       << "The HTTP request failed";
        QTest::newRow("unreadable proxy") << "socks5://no port" << int(NoAnswerFrom::proxy) << "" << "The HTTP request failed";
    }
    void noAnswerNamesTheHop() {
        QFETCH(QString, proxy);
        QFETCH(int, from);
        QFETCH(QString, where);
        QFETCH(QString, cause);
        // answering accepts connections and never replies; probe leaves behind a port where
        // connections are refused.
        QTcpServer answering;
        QVERIFY(answering.listen(QHostAddress::LocalHost, 0));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString refusing = QString("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        const QString answeringAt = QString("127.0.0.1:%1").arg(answering.serverPort());
        // The placeholders become real host:port texts for this run.
        proxy.replace("{refusing}", refusing).replace("{answering}", answeringAt);
        where.replace("{refusing}", refusing);
        f->proxy = true;
        // main_get_socks returns the address, username and password; none of these, nor the URL's
        // own credentials, path or query, may appear in where.
        f->core.script("main_get_socks", QStringList{proxy, "bob", "pw"});
        f->core.script("main_http_request", QVariant());
        f->core.script("main_get_http_status", QVariant());
        try {
            // The URL carries credentials, a path and a query, yet for the server row where must
            // be just its scheme and host.
            testawait::run(httpGet(f->ctx(), "https://bob:pw@api.example.org/api/login?x=1"));
            QFAIL("the request did not fail");
        } catch (const HttpError& e) {
            QCOMPARE(e.text(), QString("The HTTP request failed"));
            QCOMPARE(int(e.noAnswer().from), from);
            QCOMPARE(e.noAnswer().where, where);
            QCOMPARE(e.noAnswer().cause, cause);
            // throughProxy is true only when the proxy answered and the server behind it did not.
            QCOMPARE(e.noAnswer().throughProxy, from == int(NoAnswerFrom::server));
        }
        // Directly, the server is the one that did not answer.
        f->proxy = false;
        try {
            testawait::run(httpGet(f->ctx(), QString("http://%1/api/login").arg(refusing)));
            QFAIL("the request did not fail");
        } catch (const HttpError& e) {
            QCOMPARE(int(e.noAnswer().from), int(NoAnswerFrom::server));
            QCOMPARE(e.noAnswer().where, "http://" + refusing);
            QCOMPARE(e.noAnswer().cause, QString("Connection refused"));
            QVERIFY(!e.noAnswer().throughProxy);
        }
    }

    void aCoreReplyPastTheLimitFails() {
        f->proxy = true;
        f->core.script("main_http_request", QVariant());
        // One character past the limit in the core's body fails with the same message as the
        // direct path.
        const QString big(int(HttpService::kMaxBodyBytes) + 1, QLatin1Char('a'));
        f->core.script("main_get_http_status", QString("{\"body\":\"%1\",\"headers\":{},\"status_code\":200}").arg(big));
        QCOMPARE(failureOf(httpGet(f->ctx(), "https://api.example.org/api/x")), QString("The reply body is larger than 16 MiB"));
    }

    // The core takes a text body only: bytes (a gzipped upload) fail before anything starts.
    void aByteBodyIsRefusedOnTheCorePath() {
        f->proxy = true;
        f->core.script("main_http_request", QVariant());
        f->core.script("main_get_http_status", QString("{\"body\":\"\",\"headers\":{},\"status_code\":200}"));
        const QString error = failureOf(httpPost(f->ctx(), "https://api.example.org/api/ab", standin::gzipCompress("{}"),
                                                 HttpHeaders{{"Content-Encoding", "gzip"}}));
        QCOMPARE(error, QString("A byte body cannot be sent through the proxy: the core takes text only"));
        // The refusal comes before the core is asked: main_http_request was never called.
        QCOMPARE(f->core.callCount("main_http_request"), 0);
    }

    // Two requests for one URL never share the core's pending status: the second starts only
    // after the first got its reply, and each gets its own.
    void sameUrlRequestsTakeTurns() {
        f->proxy = true;
        int started = 0;
        int pending = 0;  // requests the core holds for the URL
        int maxPending = 0;
        f->core.script("main_http_request", [&](const QVariantList& a) -> QVariant {
            ++started;
            ++pending;
            maxPending = std::max(maxPending, pending);
            Q_UNUSED(a);
            return {};
        });
        int polls = 0;
        f->core.script("main_get_http_status", [&](const QVariantList&) -> QVariant {
            // Odd polls report pending. Even polls finish one request and give, as its body, the
            // number started so far.
            if (++polls % 2 == 1) return QString(" ");
            --pending;
            return QString("{\"body\":\"%1\",\"headers\":{},\"status_code\":200}").arg(started);
        });
        // Both tasks are created before either is awaited, so both could ask for the URL at once.
        auto first = httpGet(f->ctx(), "https://api.example.org/api/same");
        auto second = httpGet(f->ctx(), "https://api.example.org/api/same");
        const HttpReply a = testawait::run(std::move(first));
        const HttpReply b = testawait::run(std::move(second));
        // At most one request was pending in the core at any time, yet both started.
        QCOMPARE(maxPending, 1);
        QCOMPARE(started, 2);
        // "1" for the first reply shows the second had not started when the first finished.
        QCOMPARE(a.text(), QString("1"));
        QCOMPARE(b.text(), QString("2"));
    }

    void coreRequestHasATimeLimitToo() {
        f->proxy = true;
        f->core.script("main_http_request", QVariant());
        // The status is always pending, so only the 250 ms limit can end the request.
        f->core.script("main_get_http_status", QString(" "));
        const QString error = failureOf(HttpService::of(f->ctx()).sendRequest(QUrl("https://api.example.org/api/x"),
                                                                               HttpMethod::get, std::nullopt, {}, 250));
        QCOMPARE(error, QString("The HTTP request timed out after 250 ms"));
    }
};

QTEST_GUILESS_MAIN(TestHttpService)
#include "test_http_service.moc"
