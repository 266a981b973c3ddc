/*
 * Holds the widget-free checks behind the security settings: the permission-mode reader, the
 * whitelist entry and list parsers, the port test, a PIN comparison with a per-window guard that
 * spaces out failed attempts, the two-factor secret extractor and a device selection model. The
 * whitelist and port checks share the private number reader, and parseWhitelist runs every piece
 * through isWhitelistEntry. PinAttemptGuard::attempt calls pinMatches and records the next allowed
 * time from the window clock. TrustedDeviceSelection emits changed after every edit.
 */
#include "models/settings/security_settings.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <arpa/inet.h>

AccessMode accessModeOf(const QString& stored) {
    if (stored == QLatin1String("full")) return AccessMode::full;
    if (stored == QLatin1String("view")) return AccessMode::view;
    return AccessMode::custom;
}

namespace {

bool isAsciiDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A decimal number without leading zeros from `low` to `high`.
bool isPlainNumber(const QString& text, int low, int high) {
    // The five-digit cap keeps the value within int before the bounds check; "007" fails on its
    // leading zero while "0" alone passes.
    if (!isAsciiDigits(text) || text.size() > 5) return false;
    if (text.size() > 1 && text.front() == QLatin1Char('0')) return false;
    const int value = text.toInt();
    return value >= low && value <= high;
}

}  // namespace

bool isWhitelistEntry(const QString& entry) {
    if (entry.isEmpty() || entry.size() > 64) return false;
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString address = slash < 0 ? entry : entry.left(slash);
    const QString prefix = slash < 0 ? QString() : entry.mid(slash + 1);
    if (address.isEmpty()) return false;
    for (QChar c : address) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char('.') || c == QLatin1Char(':');
        if (!allowed) return false;  // no scope, no names, no other notations
    }
    // The system's address reader (not Qt Network's, which would bring its libraries into every
    // start): an IPv4 entry is the four-part decimal form exactly as the system writes it back.
    const QByteArray text = address.toLatin1();
    unsigned char bytes[16];
    // An IPv6 entry is written in hexadecimal groups only: the forms with an IPv4 tail
    // ("::ffff:1.2.3.4") are not entries.
    if (address.contains(QLatin1Char(':')) && address.contains(QLatin1Char('.'))) return false;
    if (inet_pton(AF_INET, text.constData(), bytes) == 1) {
        char canonical[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, bytes, canonical, sizeof canonical) || text != canonical) return false;
        return slash < 0 || isPlainNumber(prefix, 1, 32);
    }
    // IPv6 text gets no round-trip comparison, so any form that inet_pton accepts passes, with a
    // prefix from 1 to 128.
    if (inet_pton(AF_INET6, text.constData(), bytes) == 1) return slash < 0 || isPlainNumber(prefix, 1, 128);
    return false;
}

WhitelistParse parseWhitelist(const QString& text) {
    WhitelistParse out;
    const QString trimmed = text.trimmed();
    // An all-blank text gives an empty value and no invalid piece, so ok() holds and the stored
    // whitelist becomes empty.
    if (trimmed.isEmpty()) return out;
    // White space of any kind (a no-break space from a pasted list too), commas and semicolons.
    static const QRegularExpression separators(QStringLiteral("[\\s,;\\x{FEFF}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList pieces;
    for (const QString& piece : trimmed.split(separators, Qt::SkipEmptyParts)) {
        if (!isWhitelistEntry(piece)) {
            out.invalid = piece;
            return out;
        }
        pieces << piece;
    }
    out.value = pieces.join(QLatin1Char(','));
    return out;
}

QString whitelistEditorText(const QString& stored, const QString& defaultValue) {
    // The default reads as an empty editor; any other stored text has each comma turned into a
    // line break.
    if (stored == defaultValue) return QString();
    return stored.split(QLatin1Char(',')).join(QLatin1Char('\n'));
}

// The empty text passes, so a cleared field is accepted; "65536" and "080" both fail.
bool isPortNumberText(const QString& text) { return text.isEmpty() || isPlainNumber(text, 0, 65535); }

bool pinMatches(const QString& stored, const QString& typed) {
    const QByteArray a = stored.toUtf8();
    const QByteArray b = typed.trimmed().toUtf8();
    // Every byte of the longer text is visited whatever the contents.
    const qsizetype n = std::max(a.size(), b.size());
    // The typed PIN loses surrounding white space but the stored one does not; seeding with the
    // XOR of the lengths makes a matching but shorter prefix fail, and missing bytes compare as 0.
    unsigned difference = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    // An empty stored PIN never matches, not even an empty typed one.
    return difference == 0 && !a.isEmpty();
}

PinAttemptGuard& PinAttemptGuard::of(WindowContext& ctx) {
    // The guard is made on first lookup under one registry key, so every prompt of the window
    // shares its failure count and wait.
    return *ctx.registry().findOrPut<PinAttemptGuard>(
        QStringLiteral("settings.pinAttempts"), [&ctx] { return std::make_unique<PinAttemptGuard>(ctx.clock()); },
        /*permanent=*/true);
}

qint64 PinAttemptGuard::delayAfter(int failures) {
    if (failures <= 0) return 0;
    qint64 delay = kFirstDelayMs;
    // Doubling stops at the cap: 3 failures give 1000, 2000, then 4000 ms; 6 failures reach 32000,
    // which is cut to 30000.
    for (int i = 1; i < failures && delay < kMaxDelayMs; ++i) delay *= 2;
    return std::min(delay, kMaxDelayMs);
}

qint64 PinAttemptGuard::waitMs() const {
    const qint64 now = _clock ? _clock->nowMs() : 0;
    return std::max<qint64>(0, _readyAtMs - now);
}

std::optional<bool> PinAttemptGuard::attempt(const QString& stored, const QString& typed) {
    // During the wait nothing is compared and _failures does not grow, so repeated presses do not
    // lengthen the delay.
    if (waitMs() > 0) return std::nullopt;
    if (pinMatches(stored, typed)) {
        _failures = 0;
        _readyAtMs = 0;
        return true;
    }
    ++_failures;
    _readyAtMs = (_clock ? _clock->nowMs() : 0) + delayAfter(_failures);
    return false;
}

std::optional<QString> twoFactorSecretOf(const QString& link) {
    // The captured value has at least one character and ends before the next "&" or at the end of
    // the link; the first match wins.
    static const QRegularExpression secret(QStringLiteral("secret=([^&]+)"));
    const QRegularExpressionMatch m = secret.match(link);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

TrustedDeviceSelection::TrustedDeviceSelection(QList<TrustedDevice> devices, QObject* parent)
    : QObject(parent), _devices(std::move(devices)) {}

bool TrustedDeviceSelection::allSelected() const {
    // An empty selection is never all, even when the device list is empty too.
    return !_selection.isEmpty() && _selection.size() == _devices.size();
}

void TrustedDeviceSelection::setSelected(const QByteArray& hwid, bool on) {
    // Removing before appending keeps each hwid once and moves a re-ticked one to the end.
    _selection.removeAll(hwid);
    if (on) _selection << hwid;
    Q_EMIT changed();
}

void TrustedDeviceSelection::setAllSelected(bool on) {
    _selection.clear();
    if (on)
        for (const TrustedDevice& d : _devices)
            if (!_selection.contains(d.hwid)) _selection << d.hwid;
    Q_EMIT changed();
}

QString TrustedDeviceSelection::removalJson() const {
    QJsonArray request;
    for (const QByteArray& hwid : _selection) {
        QJsonArray bytes;
        // Each byte becomes a number from 0 to 255, so an hwid of bytes 0x01, 0xFF gives
        // [[1,255]].
        for (char c : hwid) bytes.append(int(static_cast<unsigned char>(c)));
        request.append(bytes);
    }
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

void TrustedDeviceSelection::removeSelected() {
    const QList<QByteArray> selected = _selection;
    _devices.removeIf([&selected](const TrustedDevice& d) { return selected.contains(d.hwid); });
    _selection.clear();
    Q_EMIT changed();
}
