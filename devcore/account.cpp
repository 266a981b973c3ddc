// What the development core does for the account: the API server in use (the option
// "api-server"), this device's unique id and its login description. The HTTP requests it
// carries while a proxy is set are in account_http.cpp.
#include "core.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QUuid>

namespace devcore {

namespace {
Answer text(const QString& value) { return Answer::of(value); }
}  // namespace

void registerAccountHandlers(QHash<QString, Handler>& h) {
    h["main_get_api_server"] = [](Core& core, const Call&) {
        QString server = core.options().text(QStringLiteral("api-server")).trimmed();
        while (server.endsWith(QLatin1Char('/'))) server.chop(1);
        return text(server);
    };
    h["main_get_uuid"] = [](Core& core, const Call&) {
        QString uuid = core.values().text(QStringLiteral("uuid"));
        if (uuid.isEmpty()) {
            uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            core.values().setText(QStringLiteral("uuid"), uuid);
        }
        return text(uuid);
    };
    h["main_get_login_device_info"] = [](Core& core, const Call&) {
        const QJsonObject info{{"os", QSysInfo::productType()}, {"type", "client"}, {"name", QSysInfo::machineHostName()},
                               {"app", core.config().appName}};
        return text(QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
    };
}

}  // namespace devcore
