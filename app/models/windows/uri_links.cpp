#include "models/windows/uri_links.h"

#include "foundation/link_split.h"
#include "foundation/redact.h"

#include <QRegularExpression>
#include <algorithm>
#include <QUrl>
#include <QUrlQuery>

namespace {

std::optional<UriLinkType> kindOption(const QString& arg) {
    if (arg == QLatin1String("--connect") || arg == QLatin1String("--play")) return UriLinkType::remoteDesktop;
    if (arg == QLatin1String("--file-transfer")) return UriLinkType::fileTransfer;
    if (arg == QLatin1String("--port-forward")) return UriLinkType::portForward;
    if (arg == QLatin1String("--rdp")) return UriLinkType::rdp;
    return std::nullopt;
}

struct LinkParts {
    QString scheme;     // as written
    bool hasAuthority = false;
    QString authority;  // the whole authority, the host in lower case
    QString path;       // as written
    bool hasQuery = false;
    QString query;      // raw query text
};

bool isUnreserved(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
           u == '_' || u == '~' || u >= 0x80;
}
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
bool isSubDelim(QChar c) { return QStringLiteral("!$&'()*+,;=").contains(c); }

// Characters of a user info or a host name (RFC 3986), percent escapes included.
bool isAuthorityText(const QString& text, bool colonAllowed) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2))) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && !(colonAllowed && c == QLatin1Char(':'))) {
            return false;
        }
    }
    return true;
}

// The authority as a URI parser normalises it: user info and port as written, the host in lower
// case with its percent escapes decoded. None when it is not an authority at all (a bad port,
// a character an authority cannot hold, a host that decodes to a separator).
std::optional<QString> normaliseAuthority(const QString& authority) {
    QString rest = authority;
    QString userInfo;
    const auto at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        userInfo = rest.left(at);
        rest = rest.mid(at + 1);
        if (!isAuthorityText(userInfo, true)) return std::nullopt;
    }
    QString host = rest;
    QString port;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const auto close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) return std::nullopt;
        host = rest.left(close + 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) return std::nullopt;
            hasPort = true;
            port = after.mid(1);
        }
        static const QRegularExpression literal(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
        if (!literal.match(host).hasMatch()) return std::nullopt;
        host = host.toLower();
    } else {
        const auto colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = rest.left(colon);
            hasPort = true;
            port = rest.mid(colon + 1);
        }
        if (!isAuthorityText(host, false)) return std::nullopt;
        host = QUrl::fromPercentEncoding(host.toUtf8()).toLower();
        static const QRegularExpression separator(QStringLiteral("[\\s/\\\\?#@:\\[\\]]"));
        if (host.contains(separator)) return std::nullopt;
    }
    for (QChar c : port)
        if (!c.isDigit() || c.unicode() > 0x7f) return std::nullopt;
    QString out;
    if (at >= 0) out += userInfo + QLatin1Char('@');
    out += host;
    if (hasPort) out += QLatin1Char(':') + port;
    return out;
}

// Splits scheme://authority/path?query#fragment (foundation/link_split.h, the split the log's
// redaction reads too). The authority is taken whole (user info, host and port); a parser that
// keeps only the host would open a session to the wrong peer for "scheme://123456789@host.example".
// It is split by hand: a URL parser would turn a numeric authority such as 123456789 into an IPv4
// address.
std::optional<LinkParts> splitLink(const QString& link) {
    const auto layout = link_split::split(std::u16string_view(reinterpret_cast<const char16_t*>(link.utf16()), size_t(link.size())));
    if (!layout) return std::nullopt;
    auto text = [&link](link_split::Range r) { return link.mid(qsizetype(r.start), qsizetype(r.size())); };
    LinkParts parts;
    parts.scheme = text(layout->scheme);
    if (layout->query) {
        parts.hasQuery = true;
        parts.query = text(*layout->query);
    }
    if (layout->authority) {
        parts.hasAuthority = true;
        const auto authority = normaliseAuthority(text(*layout->authority));
        if (!authority) return std::nullopt;
        parts.authority = *authority;
    }
    parts.path = text(layout->path);
    return parts;
}

std::optional<QString> queryValue(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

namespace {

// How the reader took each element of an option list.
enum class ArgRole { skipped, option, value, secretValue };

// Reads the options; `roles`, when given, gets how each element was taken.
RequestOptions readOptions(const QStringList& args, QList<ArgRole>* roles) {
    RequestOptions out;
    if (roles) roles->fill(ArgRole::skipped, args.size());
    auto take = [&](qsizetype option, ArgRole valueRole) {
        if (!roles) return;
        (*roles)[option] = ArgRole::option;
        (*roles)[option + 1] = valueRole;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (const auto kind = kindOption(arg)) {
            if (!hasValue) continue;
            take(i, ArgRole::value);
            out.type = kind;
            out.id = args.at(++i);
        } else if (arg == QLatin1String("--password")) {
            if (!hasValue) continue;
            take(i, ArgRole::secretValue);
            out.password = args.at(++i);
        } else if (arg == QLatin1String("--switch_uuid")) {
            if (!hasValue) continue;
            take(i, ArgRole::secretValue);
            out.switchUuid = args.at(++i);
        } else if (arg == QLatin1String("--relay")) {
            if (roles) (*roles)[i] = ArgRole::option;
            out.forceRelay = true;
        }
    }
    return out;
}

bool isSecretOption(const QString& arg) { return arg.startsWith(QLatin1String("--")) && redact::isSecretKey(arg); }

}  // namespace

RequestOptions readRequestOptions(const QStringList& args) { return readOptions(args, nullptr); }

QStringList redactedRequestArgs(const QStringList& args) {
    QList<ArgRole> roles;
    readOptions(args, &roles);
    QStringList out;
    out.reserve(args.size());
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Whatever follows a secret option is masked, also when the reader takes it for an option
        // of its own ("--play --password --play": the second "--play" may be the password); a
        // secret option itself stays readable, its own value is masked next.
        if (i > 0 && isSecretOption(args.at(i - 1)) && !isSecretOption(arg)) {
            out << redact::kMask;
            continue;
        }
        switch (roles.at(i)) {
        case ArgRole::option:
        case ArgRole::value: out << arg; continue;
        case ArgRole::secretValue: out << redact::kMask; continue;
        case ArgRole::skipped: break;
        }
        // What the reader skips is masked by its look: an element right after a secret option
        // ("--connect --password pw" reads "--password" as the peer id and skips "pw"), an element
        // "--pin=1234", a link, secrets inside a text.
        const auto eq = arg.indexOf(QLatin1Char('='));
        if (i > 0 && isSecretOption(args.at(i - 1))) out << redact::kMask;
        else if (eq > 2 && isSecretOption(arg.left(eq))) out << arg.left(eq + 1) + redact::kMask;
        else if (arg.contains(QLatin1String("://")) && splitLink(arg)) out << redactedLink(arg);
        else out << redact::text(arg);
    }
    return out;
}

QString redactedLink(const QString& link) {
    if (link.isEmpty()) return link;
    const auto parts = splitLink(link);
    if (!parts) return QStringLiteral("(not a link: a text of %1 bytes)").arg(link.toUtf8().size());
    QString out = parts->scheme + QLatin1Char(':');
    if (parts->hasAuthority) {
        out += QStringLiteral("//");
        // A password in the user info ("user:password@host") is masked too.
        QString authority = parts->authority;
        const auto at = authority.indexOf(QLatin1Char('@'));
        const auto colon = authority.indexOf(QLatin1Char(':'));
        if (at >= 0 && colon >= 0 && colon < at) authority = authority.left(colon + 1) + redact::kMask + authority.mid(at);
        out += authority;
    }
    out += parts->path;
    if (parts->hasQuery) {
        QStringList items;
        for (const auto& [key, value] : QUrlQuery(parts->query).queryItems(QUrl::FullyDecoded))
            items << key + QLatin1Char('=') + (redact::isSecretKey(key) ? redact::kMask : value);
        out += QLatin1Char('?') + items.join(QLatin1Char('&'));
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
        id = path.mid(5);
    } else if (authority == QLatin1String("config") || authority == QLatin1String("password")) {
        return std::nullopt;
    } else if (authority == QLatin1String("connect") || authority == QLatin1String("play") ||
               authority == QLatin1String("file-transfer") || authority == QLatin1String("port-forward") ||
               authority == QLatin1String("rdp")) {
        if (path.size() <= 1) return std::nullopt;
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
        if (const auto key = queryValue(query, QStringLiteral("key"))) id += QStringLiteral("?key=") + *key;
    }
    QStringList args{kindArg, id};
    if (const auto password = queryValue(query, QStringLiteral("password"))) args << QStringLiteral("--password") << *password;
    if (const auto uuid = queryValue(query, QStringLiteral("switch_uuid"))) args << QStringLiteral("--switch_uuid") << *uuid;
    if (query.hasQueryItem(QStringLiteral("relay"))) args << QStringLiteral("--relay");
    return args;
}

QString trimID(const QString& id) {
    QString out = id;
    out.remove(QLatin1Char(' '));
    return out;
}

QString formatID(const QString& input) {
    QString id = trimID(input);
    QString suffix;
    if (id.size() >= 2 && (id.endsWith(QLatin1String("\\r")) || id.endsWith(QLatin1String("/r")))) {
        suffix = id.right(2);
        id.chop(2);
    }
    // A whole number: an optional sign and ASCII digits. Checked by hand: the main window formats
    // its own ID at start, and a regular expression there costs its engine's memory.
    const QStringView digits = QStringView(id).mid(id.startsWith(QLatin1Char('+')) || id.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return input;
    if (id.size() > 3) {
        const qsizetype first = id.size() % 3 == 0 ? 3 : id.size() % 3;
        QStringList groups{id.left(first)};
        for (qsizetype i = first; i < id.size(); i += 3) groups << id.mid(i, 3);
        id = groups.join(QLatin1Char(' '));
    }
    return id + suffix;
}

void IDTextEditingController::setText(const QString& text) {
    if (_text == text) return;
    _text = text;
    Q_EMIT textChanged(text);
}
