// What the development core does for the security and network settings: the unlock PIN, the
// change of this computer's ID (answered through main_get_async_status), two-factor set-up with
// real time-based codes, the notification bot, trusted devices, RDP session sharing, the proxy
// and the check of a server address.
//
// Secrets (the PIN, the two-factor secret, the bot token, the proxy password) are kept in memory
// only, per state folder, never in a file of the state folder; the option "2fa" and "bot" hold
// only the mark that one is set up.
#include "core.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>

namespace devcore {

namespace {

// Per-folder secrets live here, not in a file. pending2fa and active2fa form a two-step hand-over:
// a key only becomes active once a code made from it has verified.
struct Secrets {
    QString unlockPin;
    QByteArray pending2fa;   // made by main_generate2fa, kept once a code verifies
    QByteArray active2fa;
    QString proxyPassword;
    QString pendingId;       // a change of ID in progress
    int statusPolls = 0;     // answers of " " left before it completes
    // The status is " " while an ID change is running, an empty string once my_id was written, or
    // else the error text; main_get_async_status answers it as is.
    QString asyncStatus;
};

// State folder -> its secrets. Handlers run under the core's lock.
Secrets& secretsOf(Core& core) {
    // operator[] creates a default entry the first time a folder is looked up, so a folder that
    // never stored anything reads empty secrets; the map lasts for the whole process.
    static QHash<QString, Secrets> all;
    return all[core.folder()];
}

Answer text(const QString& value) { return Answer::of(value); }
Answer flag(bool value) { return Answer::of(value); }
Answer unit() { return Answer::of(QJsonValue()); }

QString base32(const QByteArray& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    int buffer = 0, bits = 0;
    // Bits gather in buffer and leave five at a time, most significant first; no '=' padding is
    // added. A 20-byte key is 160 bits, which is exactly 32 characters.
    for (char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // A leftover of 1 to 4 bits is padded with zeros on the right. For the single byte 0xFF, index
    // 31 gives '7', then (0xFF << 2) & 31 = 28 gives '4', so the result is "74".
    if (bits > 0) out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// RFC 6238 with SHA-1, 30 s steps, six digits.
QString totp(const QByteArray& key, qint64 step) {
    // The counter is the step number as eight big-endian bytes: step 1 becomes seven zero bytes
    // and then 0x01.
    QByteArray counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // Dynamic truncation: the low nibble of the last byte picks an offset from 0 to 15. The SHA-1
    // MAC has 20 bytes, so offset + 3 never leaves it.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    // The top bit is masked off, which keeps the four bytes a 31-bit number.
    const quint32 binary = (quint32(mac.at(offset) & 0x7f) << 24) | (quint32(quint8(mac.at(offset + 1))) << 16) |
                           (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    // The last six decimal digits, zero-padded, so 1234 becomes "001234".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

bool codeMatches(const QByteArray& key, const QString& code) {
    // The previous, current and next 30-second steps are accepted. At 95 s the step is 3, so the
    // codes of steps 2, 3 and 4 all match, which allows for clock drift of about one step either
    // way.
    const qint64 step = QDateTime::currentSecsSinceEpoch() / 30;
    for (qint64 s = step - 1; s <= step + 1; ++s)
        if (totp(key, s) == code) return true;
    return false;
}

// An IPv6 address, with or without a zone ("%eth0").
bool isIpv6(const QString& host) {
    const qsizetype zone = host.indexOf(QLatin1Char('%'));
    // A '%' in first place (no address) or in last place (empty zone) is rejected; the zone text
    // itself is not checked.
    if (zone == 0 || zone == host.size() - 1) return false;
    const QByteArray address = (zone < 0 ? host : host.left(zone)).toLatin1();
    unsigned char bytes[16];
    // inet_pton returns 1 only for a valid textual IPv6 address.
    return inet_pton(AF_INET6, address.constData(), bytes) == 1;
}

// host, host:port, [v6]:port; a port from 1 to 65535.
QString serverError(const QString& server) {
    const QString s = server.trimmed();
    if (s.isEmpty()) return QStringLiteral("Invalid server address");
    QString host = s;
    QString port;
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0) return QStringLiteral("Invalid server address");
        // The host is the text between the brackets. Only a valid IPv6 address passes the check at
        // the end of this branch.
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            // After ']' only nothing or ":port" may follow.
            if (!rest.startsWith(QLatin1Char(':'))) return QStringLiteral("Invalid server address");
            port = rest.mid(1);
        }
        if (!isIpv6(host)) return QStringLiteral("Invalid server address");
    } else {
        // The split is at the last colon. An unbracketed "::1" therefore gives the host ":", which
        // fails the name pattern below.
        const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = s.left(colon);
            port = s.mid(colon + 1);
        }
        // The host is one or more dot-separated labels of 1 to 63 letters, digits or hyphens, each
        // starting with a letter or digit; a dotted IPv4 address also matches.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$"));
        if (!name.match(host).hasMatch()) return QStringLiteral("Invalid server address");
    }
    // The port is checked only when a colon supplied one. "example.com:0" gives 0, which answers
    // "Invalid port".
    if (!port.isNull()) {
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n < 1 || n > 65535) return QStringLiteral("Invalid port");
    }
    return QString();
}

// Text that is not a JSON array, or an unset value, reads as an empty list.
QJsonArray trustedDevices(Core& core) {
    return QJsonDocument::fromJson(core.values().text(QStringLiteral("trusted_devices")).toUtf8()).array();
}

void setTrustedDevices(Core& core, const QJsonArray& devices) {
    core.values().setText(QStringLiteral("trusted_devices"), QString::fromUtf8(QJsonDocument(devices).toJson(QJsonDocument::Compact)));
}

}  // namespace

// The proxy password stays empty until main_set_socks stores one for this state folder.
QString proxyPassword(Core& core) { return secretsOf(core).proxyPassword; }

void registerSecurityHandlers(QHash<QString, Handler>& h) {
    h["main_get_unlock_pin"] = [](Core& core, const Call&) { return text(secretsOf(core).unlockPin); };
    h["main_set_unlock_pin"] = [](Core& core, const Call& call) {
        const QString pin = call.text(0);
        // An empty PIN clears the lock. Otherwise it needs 4 to 10 characters: "123" gets the
        // error and the old PIN stays.
        if (!pin.isEmpty() && (pin.size() < 4 || pin.size() > 10)) return text(QStringLiteral("The PIN must have 4 to 10 characters"));
        secretsOf(core).unlockPin = pin;
        return text(QString());
    };

    h["main_change_id"] = [](Core& core, const Call& call) {
        Secrets& s = secretsOf(core);
        s.pendingId = call.text(0);
        // The change resolves on the third poll: polls one and two answer " ".
        s.statusPolls = 3;
        s.asyncStatus = QStringLiteral(" ");
        return unit();
    };
    h["main_get_async_status"] = [](Core& core, const Call&) {
        Secrets& s = secretsOf(core);
        // Each poll counts down only while the status is " ". Once the change is decided, the
        // result is answered again on every poll until the next main_change_id.
        if (s.asyncStatus == QLatin1String(" ") && --s.statusPolls <= 0) {
            // A letter, then 5 to 15 letters, digits or underscores: 6 to 16 characters in all.
            static const QRegularExpression rule(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{5,15}$"));
            if (!rule.match(s.pendingId).hasMatch()) {
                s.asyncStatus = QStringLiteral("Invalid ID");
            } else if (s.pendingId.compare(QStringLiteral("taken_id"), Qt::CaseInsensitive) == 0) {
                s.asyncStatus = QStringLiteral("Not available");
            } else {
                core.values().setText(QStringLiteral("my_id"), s.pendingId);
                s.asyncStatus = QString();
            }
        }
        return text(s.asyncStatus);
    };

    h["main_generate2fa"] = [](Core& core, const Call&) {
        QByteArray key(20, '\0');
        // The 20 random bytes give 32 base32 characters. Each call replaces the pending key, so
        // only the latest generated link can verify.
        for (char& c : key) c = char(QRandomGenerator::system()->bounded(256));
        secretsOf(core).pending2fa = key;
        const QString app = QString::fromLatin1(QUrl::toPercentEncoding(core.config().appName));
        return text(QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%1")
                        .arg(app, core.values().text(QStringLiteral("my_id")), base32(key)));
    };
    h["main_verify2fa"] = [](Core& core, const Call& call) {
        Secrets& s = secretsOf(core);
        // Without a pending key (none generated, or already verified) every code fails.
        if (s.pending2fa.isEmpty() || !codeMatches(s.pending2fa, call.text(0).trimmed())) return flag(false);
        s.active2fa = s.pending2fa;
        s.pending2fa.clear();
        // Only the mark is stored; the key itself stays in memory.
        core.options().setText(QStringLiteral("2fa"), QStringLiteral("set"));
        return flag(true);
    };
    h["main_has_valid_2fa_sync"] = [](Core& core, const Call&) {
        // This checks the stored mark only, not whether an active key is held in memory.
        return flag(!core.options().text(QStringLiteral("2fa")).isEmpty());
    };
    h["main_verify_bot"] = [](Core& core, const Call& call) {
        // The token is 5 to 12 digits, a colon, then 20 to 64 letters, digits, '_' or '-'. It is
        // not kept; only the mark is.
        static const QRegularExpression token(QStringLiteral("^[0-9]{5,12}:[A-Za-z0-9_-]{20,64}$"));
        if (!token.match(call.text(0)).hasMatch()) return text(QStringLiteral("Invalid token"));
        core.options().setText(QStringLiteral("bot"), QStringLiteral("set"));
        return text(QString());
    };
    h["main_has_valid_bot_sync"] = [](Core& core, const Call&) {
        return flag(!core.options().text(QStringLiteral("bot")).isEmpty());
    };

    h["main_get_trusted_devices"] = [](Core& core, const Call&) {
        return text(QString::fromUtf8(QJsonDocument(trustedDevices(core)).toJson(QJsonDocument::Compact)));
    };
    h["main_clear_trusted_devices"] = [](Core& core, const Call&) {
        setTrustedDevices(core, QJsonArray());
        return unit();
    };
    h["main_remove_trusted_devices"] = [](Core& core, const Call& call) {
        // The argument is a JSON array of hwid values. contains compares JSON values, so type and
        // value must both match.
        const QJsonArray remove = QJsonDocument::fromJson(call.text(0).toUtf8()).array();
        QJsonArray kept;
        for (const QJsonValue& device : trustedDevices(core))
            if (!remove.contains(device.toObject().value(QStringLiteral("hwid")))) kept.append(device);
        setTrustedDevices(core, kept);
        return unit();
    };

    h["main_is_share_rdp"] = [](Core& core, const Call&) { return flag(core.values().text(QStringLiteral("share_rdp")) == QLatin1String("Y")); };
    h["main_set_share_rdp"] = [](Core& core, const Call& call) {
        // Off is stored as an empty string, which main_is_share_rdp reads as not "Y".
        core.values().setText(QStringLiteral("share_rdp"), call.flag(0) ? QStringLiteral("Y") : QString());
        return unit();
    };

    h["main_get_socks"] = [](Core& core, const Call&) {
        const QString proxy = core.options().text(QStringLiteral("proxy-url"));
        // With no proxy URL the answer is an empty array; otherwise it is [url, username,
        // password].
        if (proxy.isEmpty()) return Answer::of(QJsonArray());
        return Answer::of(QJsonArray{proxy, core.options().text(QStringLiteral("proxy-username")), secretsOf(core).proxyPassword});
    };
    h["main_set_socks"] = [](Core& core, const Call& call) {
        // An empty URL turns the proxy off for main_get_socks, even though the username and
        // password stay stored.
        core.options().setText(QStringLiteral("proxy-url"), call.text(0));
        core.options().setText(QStringLiteral("proxy-username"), call.text(1));
        secretsOf(core).proxyPassword = call.text(2);
        return unit();
    };
    // An empty answer means the address is valid.
    h["main_test_if_valid_server"] = [](Core&, const Call& call) { return text(serverError(call.text(0))); };
}

}  // namespace devcore
