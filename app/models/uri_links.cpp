/*
 * Turns command-line options and links into connection requests, and formats peer ids for display.
 * readRequestOptions walks an argument list into a RequestOptions. urlLinkToCmdArgs splits a link
 * by hand through splitLink and picks a kind option from the authority and path. It then appends
 * the query's key, password, switch_uuid and relay in the same option form that readRequestOptions
 * reads. formatID strips blanks through trimID and groups a numeric id in threes.
 * IDTextEditingController keeps the resulting text and signals each change.
 */
#include "models/uri_links.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

std::optional<UriLinkType> kindOption(const QString& arg) {
    // Both "--connect" and "--play" map to a remote-desktop request.
    if (arg == QLatin1String("--connect") || arg == QLatin1String("--play")) return UriLinkType::remoteDesktop;
    if (arg == QLatin1String("--file-transfer")) return UriLinkType::fileTransfer;
    if (arg == QLatin1String("--port-forward")) return UriLinkType::portForward;
    if (arg == QLatin1String("--rdp")) return UriLinkType::rdp;
    return std::nullopt;
}

struct LinkParts {
    QString authority;  // lower case
    QString path;       // as written
    QString query;      // raw query text
};

// Splits scheme://authority/path?query#fragment without normalising anything but the
// authority's case.
std::optional<LinkParts> splitLink(const QString& link) {
    // A link without a scheme such as "name:" yields no parts at all.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    const auto m = scheme.match(link);
    if (!m.hasMatch()) return std::nullopt;
    QString rest = link.mid(m.capturedLength());
    LinkParts parts;
    const auto hash = rest.indexOf(QLatin1Char('#'));
    // The fragment is cut before the query is looked for, so a '?' inside the fragment is never
    // taken as the query.
    if (hash >= 0) rest.truncate(hash);
    const auto q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        parts.query = rest.mid(q + 1);
        rest.truncate(q);
    }
    // Only "//" starts an authority; "scheme:123" keeps "123" as the path with an empty authority.
    if (rest.startsWith(QLatin1String("//"))) {
        rest.remove(0, 2);
        const auto slash = rest.indexOf(QLatin1Char('/'));
        QString authority = slash >= 0 ? rest.left(slash) : rest;
        parts.path = slash >= 0 ? rest.mid(slash) : QString();
        // User info and port are not part of the host name.
        const auto at = authority.lastIndexOf(QLatin1Char('@'));
        // The last '@' is used, so user info that itself contains '@' is dropped whole.
        if (at >= 0) authority = authority.mid(at + 1);
        const auto colon = authority.lastIndexOf(QLatin1Char(':'));
        // The port is cut at the last colon unless the authority is bracketed, in which case it is
        // kept whole with any port. For example, "user@Peer:21118" becomes "peer".
        if (colon >= 0 && !authority.startsWith(QLatin1Char('['))) authority.truncate(colon);
        // Percent-decoding happens after the split, so an encoded '@' or ':' stays inside the host
        // name.
        parts.authority = QUrl::fromPercentEncoding(authority.toUtf8()).toLower();
        // A decoded authority that holds whitespace, '/' or '\' rejects the whole link.
        if (parts.authority.contains(QRegularExpression(QStringLiteral("[\\s/\\\\]")))) return std::nullopt;
    } else {
        parts.path = rest;
    }
    return parts;
}

std::optional<QString> queryValue(const QUrlQuery& query, const QString& key) {
    // Checking presence first separates an absent item from an empty one: "?password=" still
    // yields an empty password.
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

RequestOptions readRequestOptions(const QStringList& args) {
    RequestOptions out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (const auto kind = kindOption(arg)) {
            // An option that needs a value but stands last is skipped, and the loop ends there.
            if (!hasValue) continue;
            out.type = kind;
            // The pre-increment consumes the value so it is not read again as an option. For
            // example, ["--connect","--relay"] gives the id "--relay", and forceRelay stays false.
            out.id = args.at(++i);
        } else if (arg == QLatin1String("--password")) {
            if (!hasValue) continue;
            out.password = args.at(++i);
        } else if (arg == QLatin1String("--switch_uuid")) {
            if (!hasValue) continue;
            out.switchUuid = args.at(++i);
        } else if (arg == QLatin1String("--relay")) {
            out.forceRelay = true;
        }
    }
    return out;
}

std::optional<QStringList> urlLinkToCmdArgs(const QString& link) {
    const auto parts = splitLink(link);
    if (!parts) return std::nullopt;
    const QString& authority = parts->authority;
    const QString& path = parts->path;

    static const QRegularExpression onlySlashes(QStringLiteral("^/*$"));
    QString kindArg;
    QString id;
    if (authority.isEmpty() && onlySlashes.match(path).hasMatch()) {
        return QStringList{};
    } else if (authority == QLatin1String("connection")) {
        if (!path.startsWith(QLatin1String("/new/"))) return std::nullopt;
        kindArg = QStringLiteral("--connect");
        // Everything after "/new/" is the id: "/new/123" gives "123", and "/new/" alone gives an
        // empty id.
        id = path.mid(5);
    } else if (authority == QLatin1String("config") || authority == QLatin1String("password")) {
        // These two are rejected before the catch-all host branch below, which would otherwise
        // accept them as peer ids.
        return std::nullopt;
    } else if (authority == QLatin1String("connect") || authority == QLatin1String("play") ||
               authority == QLatin1String("file-transfer") || authority == QLatin1String("port-forward") ||
               authority == QLatin1String("rdp")) {
        // A path of just "/" or nothing carries no id.
        if (path.size() <= 1) return std::nullopt;
        // The option is built from the authority, so "file-transfer" becomes "--file-transfer" and
        // "play" becomes "--play".
        kindArg = QStringLiteral("--") + authority;
        id = path.mid(1);
    } else if (authority.size() >= 3 &&
               (path.size() <= 1 || path == QLatin1String("/r") || path.startsWith(QLatin1String("/r@")))) {
        kindArg = QStringLiteral("--connect");
        id = path.size() > 1 ? authority + path : authority;
    } else {
        return std::nullopt;
    }

    const QUrlQuery query(parts->query);
    if (!id.isEmpty()) {
        // For example, "?key=abc" turns the id "123" into "123?key=abc"; an empty id gets no key.
        if (const auto key = queryValue(query, QStringLiteral("key"))) id += QStringLiteral("?key=") + *key;
    }
    QStringList args{kindArg, id};
    if (const auto password = queryValue(query, QStringLiteral("password"))) args << QStringLiteral("--password") << *password;
    if (const auto uuid = queryValue(query, QStringLiteral("switch_uuid"))) args << QStringLiteral("--switch_uuid") << *uuid;
    // The presence of "relay" is enough, whatever its value.
    if (query.hasQueryItem(QStringLiteral("relay"))) args << QStringLiteral("--relay");
    return args;
}

QString trimID(const QString& id) {
    QString out = id;
    // Only space characters are removed; tabs and other whitespace stay.
    out.remove(QLatin1Char(' '));
    return out;
}

QString formatID(const QString& input) {
    QString id = trimID(input);
    QString suffix;
    // The "\\r" literal is the two characters backslash and 'r', the same length as "/r".
    if (id.size() >= 2 && (id.endsWith(QLatin1String("\\r")) || id.endsWith(QLatin1String("/r")))) {
        suffix = id.right(2);
        id.chop(2);
    }
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // A non-integer returns the original input, blanks and suffix included.
    if (!integer.match(id).hasMatch()) return input;
    if (id.size() > 3) {
        // The first group takes the remainder. For example, "1234567" (7 characters) starts with 1
        // and gives "1 234 567". A sign counts as a character, so "+1234" gives "+1 234".
        const qsizetype first = id.size() % 3 == 0 ? 3 : id.size() % 3;
        QStringList groups{id.left(first)};
        for (qsizetype i = first; i < id.size(); i += 3) groups << id.mid(i, 3);
        id = groups.join(QLatin1Char(' '));
    }
    return id + suffix;
}

void IDTextEditingController::setText(const QString& text) {
    // Setting the same text again emits no textChanged.
    if (_text == text) return;
    _text = text;
    Q_EMIT textChanged(text);
}
