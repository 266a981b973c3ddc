// The server configuration text of the clipboard import (`ServerConfig::decode`) and, on the
// same text, the IP whitelist reader of the security settings.
//
// Input: the whole text, as the clipboard would hold it.
//
// Checks: a text is read or refused with a reason; a configuration written again reads back as
// the same configuration; a whitelist that is accepted holds only entries that are accepted one
// by one, and reads back unchanged.
#include "fuzz_support.h"

#include "models/settings/security_settings.h"
#include "models/settings/server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QString error;
    const std::optional<ServerConfig> config = ServerConfig::decode(text, &error);
    fuzz::check(config.has_value() || !error.isEmpty(), QStringLiteral("a configuration refused without a reason"));
    if (config) {
        const ServerConfig trimmed(config->idServer, config->relayServer, config->apiServer, config->key);
        const std::optional<ServerConfig> again = ServerConfig::decode(trimmed.encode(), &error);
        fuzz::check(again.has_value(), QStringLiteral("a written configuration does not read back: ") + error);
        fuzz::check(*again == trimmed, QStringLiteral("a configuration reads back differently"));
    }

    const WhitelistParse whitelist = parseWhitelist(text);
    if (whitelist.ok()) {
        if (!whitelist.value.isEmpty())
            for (const QString& entry : whitelist.value.split(QLatin1Char(',')))
                fuzz::check(isWhitelistEntry(entry), QStringLiteral("a whitelist kept an entry it refuses alone"));
        fuzz::check(parseWhitelist(whitelist.value).value == whitelist.value, QStringLiteral("a whitelist reads back differently"));
    } else {
        fuzz::check(!isWhitelistEntry(whitelist.invalid), QStringLiteral("a whitelist refused an entry it accepts alone"));
    }
    return 0;
}
