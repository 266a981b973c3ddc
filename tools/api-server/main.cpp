// kestrine-api-standin: runs the stand-in API server on 127.0.0.1.
//
//   kestrine-api-standin [--port N] [--data accounts.json] [--socks-port N] [--verbose]
//
// Prints "listening on http://127.0.0.1:<port>" once it listens (and "socks5 relay on
// socks5://127.0.0.1:<port>" with --socks-port); runs until interrupted. --verbose prints one line
// per request ("POST /api/ab gzip") and per relayed connection.
#include "api_standin.h"
#include "socks_relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

// Parses the options, loads the optional data file, then starts the server and, with --socks-port,
// the relay. It exits with 2 for unreadable options or data and with 1 when it cannot listen;
// otherwise it returns what the event loop returns.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-api-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in API server for trying the account features locally."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."), QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("JSON file with accounts and providers."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("socks-port"), QStringLiteral("Also run a SOCKS5 relay on this port of 127.0.0.1 (0: any free port)."),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Print every request and relayed connection.")});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    // toUInt parses values beyond the port range, such as "70000", so the range check below must
    // run before the value is narrowed to quint16.
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "Failed to read --port: not a port number\n";
        return 2;
    }
    ApiStandin server;
    if (parser.isSet(QStringLiteral("data"))) {
        QFile file(parser.value(QStringLiteral("data")));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "Failed to open " << file.fileName() << ": " << file.errorString() << "\n";
            return 2;
        }
        // A nonzero parseError.error means the text is not valid JSON. A zero error with a
        // non-object document, such as a top-level array, gets the "not a JSON object" message
        // instead.
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject()) {
            err << "Failed to read " << file.fileName() << ": " << (parseError.error ? parseError.errorString() : QStringLiteral("not a JSON object")) << "\n";
            return 2;
        }
        // load answers with an empty string on success. On error it leaves the server unchanged,
        // but the program stops anyway.
        const QString problem = server.load(doc.object());
        if (!problem.isEmpty()) {
            err << "Failed to read " << file.fileName() << ": " << problem << "\n";
            return 2;
        }
    }
    // start answers 0 when it cannot listen. With port 0 it answers the port it was given, so
    // baseUrl below shows the real address.
    if (!server.start(quint16(port))) {
        err << "Failed to listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // The line is printed only after listening has succeeded, so a script can wait for it before
    // it sends requests.
    QTextStream(stdout) << "listening on " << server.baseUrl() << Qt::endl;
    const bool verbose = parser.isSet(QStringLiteral("verbose"));
    if (verbose) {
        // The signal carries only the path, so the lambda prints the newest entry of the request
        // log to show the method and whether the body came gzipped.
        QObject::connect(&server, &ApiStandin::requestSeen, &server, [&server](const QString&) {
            const ApiStandin::Request r = server.requests().last();
            QTextStream(stdout) << r.method << ' ' << r.path << (r.bodyWasGzipped ? " gzip" : "") << Qt::endl;
        });
    }
    // The relay is declared outside the if, so it stays alive until app.exec returns even when it
    // is never started.
    SocksRelay relay;
    if (parser.isSet(QStringLiteral("socks-port"))) {
        // portOk is reused from the --port check, and the same parse-then-range-check rule
        // applies.
        const uint socksPort = parser.value(QStringLiteral("socks-port")).toUInt(&portOk);
        if (!portOk || socksPort > 65535) {
            err << "Failed to read --socks-port: not a port number\n";
            return 2;
        }
        if (!relay.start(quint16(socksPort))) {
            err << "Failed to listen on 127.0.0.1:" << socksPort << "\n";
            return 1;
        }
        QTextStream(stdout) << "socks5 relay on " << relay.proxyUrl() << Qt::endl;
        if (verbose)
            QObject::connect(&relay, &SocksRelay::connected, &relay,
                             [](const QString& target) { QTextStream(stdout) << "relayed to " << target << Qt::endl; });
    }
    // The event loop serves both listeners until the process is interrupted.
    return app.exec();
}
