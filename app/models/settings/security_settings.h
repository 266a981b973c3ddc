#pragma once
// The rules behind the Security tab and its dialogs, without widgets: the permission mode, the
// IP whitelist reader, the number fields, the unlock-PIN check with its growing delay, the
// two-factor secret of a set-up link, the change-ID wait, and the selection of trusted devices.

#include "models/account/trusted_device.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Clock;
class WindowContext;

// ---- permission mode ----

enum class AccessMode { custom, full, view };
// "full" and "view" are themselves; every other stored text is custom.
AccessMode accessModeOf(const QString& stored);

// ---- IP whitelist ----

// One whitelist entry: an IPv4 address (four decimal parts 0 to 255, no leading zeros) or an
// IPv6 address of hexadecimal groups (no IPv4 tail), each optionally followed by "/" and a prefix
// length (1 to 32, 1 to 128) written without leading zeros. Addresses are read by Qt's address
// parser, so an IPv6 text must be a real address (at most eight groups, one "::", groups of at
// most four digits); an IPv6 scope is refused.
bool isWhitelistEntry(const QString& entry);

// The editor's text is split at every run of white space (of any kind), commas and semicolons.
struct WhitelistParse {
    // The text to store: the entries joined by "," (the empty text for an empty input).
    QString value;
    // The first entry that is not an address; empty when every entry is one.
    QString invalid;
    bool ok() const { return invalid.isEmpty(); }
};
// Splits at runs of ASCII white space, commas and semicolons and checks every piece.
WhitelistParse parseWhitelist(const QString& text);
// The stored whitelist as the editor shows it: one address per line; the default reads as empty.
QString whitelistEditorText(const QString& stored, const QString& defaultValue);

// ---- number fields (port, time-out) ----

// A whole number from 0 to 65535 without leading zeros (ASCII digits), or the empty text.
bool isPortNumberText(const QString& text);

// ---- unlock PIN ----

// Compares in time that depends only on the lengths, not on where the texts differ.
bool pinMatches(const QString& stored, const QString& typed);

// Slows a PIN prompt down after failed attempts: the n-th failure in a row makes the prompt wait
// kFirstDelayMs * 2^(n-1), at most kMaxDelayMs, before it takes the next attempt. A match starts
// over. One per window, so closing and opening the prompt does not skip the wait. It never holds
// the PIN.
class PinAttemptGuard {
public:
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;

    explicit PinAttemptGuard(Clock* clock) : _clock(clock) {}
    // The guard of the window (made on first use).
    static PinAttemptGuard& of(WindowContext& ctx);

    // Milliseconds until the next attempt is taken; 0 when it is taken now.
    qint64 waitMs() const;
    // Checks an attempt; none while the wait runs (the attempt is not counted), else whether it
    // matched.
    std::optional<bool> attempt(const QString& stored, const QString& typed);
    int failures() const { return _failures; }
    // The wait after the n-th failure in a row.
    static qint64 delayAfter(int failures);

private:
    Clock* _clock;
    int _failures = 0;
    qint64 _readyAtMs = 0;
};

// ---- two-factor set-up ----

// The first "secret=" value of a set-up link, up to the next "&"; none when absent.
std::optional<QString> twoFactorSecretOf(const QString& link);

// ---- change ID ----

namespace change_id_wait {
inline constexpr qint64 kPollMs = 100;
// The wait for the core's answer ends after this many polls (one minute).
inline constexpr int kMaxPolls = 600;
}  // namespace change_id_wait

// ---- trusted devices ----

// The rows of the trusted-device manager and the hwids selected among them, in selection order.
class TrustedDeviceSelection : public QObject {
    Q_OBJECT
public:
    explicit TrustedDeviceSelection(QList<TrustedDevice> devices = {}, QObject* parent = nullptr);

    const QList<TrustedDevice>& devices() const { return _devices; }
    const QList<QByteArray>& selection() const { return _selection; }
    bool isSelected(const QByteArray& hwid) const { return _selection.contains(hwid); }
    // True exactly when the selection is not empty and holds one entry per device.
    bool allSelected() const;

    // Ticking moves the hwid to the end of the selection; unticking removes it.
    void setSelected(const QByteArray& hwid, bool on);
    // Ticking selects every device in list order; unticking clears the selection.
    void setAllSelected(bool on);
    // The removal request: one array of byte numbers per selected hwid, in selection order.
    QString removalJson() const;
    // Drops the selected devices from the list (all of them: `all`) and clears the selection.
    void removeSelected();

Q_SIGNALS:
    void changed();

private:
    QList<TrustedDevice> _devices;
    QList<QByteArray> _selection;
};
