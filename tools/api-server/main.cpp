// kestrine-api-standin: runs the stand-in API server on 127.0.0.1.
//
//   kestrine-api-standin [--port N] [--data accounts.json]
//
// Prints "listening on http://127.0.0.1:<port>" once it listens; runs until interrupted.
#include "api_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-api-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in API server for trying the account features locally."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."), QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("JSON file with accounts and providers."), QStringLiteral("file")});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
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
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject()) {
            err << "Failed to read " << file.fileName() << ": " << (parseError.error ? parseError.errorString() : QStringLiteral("not a JSON object")) << "\n";
            return 2;
        }
        const QString problem = server.load(doc.object());
        if (!problem.isEmpty()) {
            err << "Failed to read " << file.fileName() << ": " << problem << "\n";
            return 2;
        }
    }
    if (!server.start(quint16(port))) {
        err << "Failed to listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    QTextStream(stdout) << "listening on " << server.baseUrl() << Qt::endl;
    return app.exec();
}
