#pragma once
// One server configuration (the ID, relay and API servers and the key) and its clipboard text:
// the compact JSON object {"host","relay","api","key"} as UTF-8, base64 encoded, characters
// reversed. Reading accepts that form and a plain JSON object; any other text is refused with a
// reason, never half read.
//
// `setServerConfig` normalises, checks and stores a configuration through the window's core.

#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

struct ServerConfig {
    // Texts longer than this are refused before any decoding (a real one is a few hundred bytes).
    static constexpr qsizetype kMaxTextLength = 64 * 1024;

    QString idServer;
    QString relayServer;
    QString apiServer;
    QString key;

    ServerConfig() = default;
    // Each value with surrounding white space removed.
    ServerConfig(const QString& idServer, const QString& relayServer, const QString& apiServer, const QString& key);

    // The clipboard text of this configuration.
    QString encode() const;
    // Reads a clipboard text; none (and the reason in `error`) when it is neither form, when a
    // member is neither a text nor null, or when it is too long. Members other than the four are
    // ignored; a missing or null member reads as the empty text. Values are kept as written.
    static std::optional<ServerConfig> decode(const QString& text, QString* error = nullptr);

    bool operator==(const ServerConfig&) const = default;
};

// A server address as stored: white space removed, then one trailing "/" (a second stays).
QString normalizeServerAddress(const QString& address);

// What `setServerConfig` found: whether it stored the configuration, the normalised values, and
// the error texts of the ID, relay and API fields. An absent error leaves the field's error as it
// was; an empty one clears it.
struct ServerConfigResult {
    bool stored = false;
    ServerConfig normalized;
    std::optional<QString> idError;
    std::optional<QString> relayError;
    std::optional<QString> apiError;
};

// Normalises the configuration, asks the core to check the ID and relay servers (empty fields
// skip their checks), requires http:// or https:// of a non-empty API server, and stores the four
// options in order. When the API server in use changed and a user is signed in, that user is
// logged out from the previous server (not awaited).
QCoro::Task<ServerConfigResult> setServerConfig(QPointer<WindowContext> ctx, ServerConfig config);
