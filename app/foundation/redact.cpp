#include "foundation/redact.h"

#include "foundation/link_split.h"
#include "foundation/secret_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace redact {

namespace {

// Replaces every match of `re` in `text` by what `replace` makes of it.
QString replaceMatches(const QString& text, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& replace) {
    QString result;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += replace(m);
        last = m.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

// The text of a JSON string literal's inside ("pass\u0077ord" -> password); none when it does
// not decode.
std::optional<QString> jsonStringText(QStringView inside) {
    const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[\"%1\"]").arg(inside).toUtf8());
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().at(0).isString()) return std::nullopt;
    return doc.array().at(0).toString();
}

// The inside of a JSON string literal holding `text`.
QString jsonStringInside(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(2, array.size() - 4));  // ["..."] without [" and "]
}

// A JSON key as a reader of the text takes it, decoded: a name of letters, digits, '_' and '-'
// that names a secret.
bool isSecretJsonKey(QStringView inside) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_\\-]*$"));
    const auto decoded = inside.contains(QLatin1Char('\\')) ? jsonStringText(inside) : std::optional<QString>(inside.toString());
    return decoded && name.match(*decoded).hasMatch() && isSecretKey(*decoded);
}

std::u16string_view utf16(const QString& text) { return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())}; }

// A link with the secrets the link reader would take masked: the password of its user info and
// the values of secret query keys, each as far as the reader would read it (to the next "&" or
// "#", blanks, commas and semicolons included). The rest stays as written.
QString maskLink(const QString& link) {
    QString out = link;
    for (const link_split::Range& r : link_split::secretRanges(utf16(link))) out.replace(qsizetype(r.start), qsizetype(r.size()), kMask);
    return out;
}

// Links in a free text ("... kestrine://connect/1?password=p sec"). A link inside a JSON string
// runs to the string's end and is read decoded, as a reader of that JSON would hand it on; any
// other link runs to the end of the text, as the link reader would read the text from there.
QString maskLinks(const QString& input) {
    QString out = input;
    qsizetype from = 0;
    for (;;) {
        const size_t found = link_split::findLink(utf16(out), size_t(from));
        if (found == std::u16string_view::npos) break;
        const qsizetype begin = qsizetype(found);
        const bool inJsonString = begin > 0 && out.at(begin - 1) == QLatin1Char('"');
        qsizetype end = out.size();
        if (inJsonString) {
            for (qsizetype i = begin; i < out.size(); ++i) {
                if (out.at(i) == QLatin1Char('\\')) ++i;
                else if (out.at(i) == QLatin1Char('"')) {
                    end = i;
                    break;
                }
            }
        }
        const QString raw = out.mid(begin, end - begin);
        QString masked;
        if (inJsonString && raw.contains(QLatin1Char('\\'))) {
            const auto decoded = jsonStringText(raw);
            const QString link = decoded ? *decoded : raw;
            const QString maskedLink = maskLink(link);
            masked = maskedLink == link ? raw : decoded ? jsonStringInside(maskedLink) : maskedLink;
        } else {
            masked = maskLink(raw);
        }
        out.replace(begin, raw.size(), masked);
        from = begin + masked.size();
        if (from <= begin) from = begin + 1;
    }
    return out;
}

}  // namespace

bool isSecretKey(const QString& key) { return kestrine_secrets::isSecretKey(key.toStdString()); }

QString text(const QString& input) {
    QString out = maskLinks(input);

    // JSON: "password": "value"  /  "password":123, the key matched after decoding its escapes.
    static const QRegularExpression json(
        QStringLiteral("(\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"));
    out = replaceMatches(out, json, [](const QRegularExpressionMatch& m) {
        // A flag under a secret-looking key ({"pin": true}, the toolbar's pin) holds no secret.
        const QString value = m.captured(3);
        if (isSecretJsonKey(m.capturedView(2)) && value != QLatin1String("null") && value != QLatin1String("\"\"") &&
            value != QLatin1String("true") && value != QLatin1String("false"))
            return m.captured(1) + QLatin1Char('"') + kMask + QLatin1Char('"');
        return m.captured(0);
    });

    // JSON lists of arguments: ["--password", "x"] and ["--password=x"], options matched after
    // decoding. The string after a secret option is masked, unless it is a secret option itself
    // (the argument reader takes "--relay" after "--password" for the password).
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression listSeparator(QStringLiteral("^\\s*,\\s*$"));
    {
        struct Literal {
            qsizetype start, end;
            std::optional<QString> text;
        };
        QList<Literal> literals;
        for (auto it = literal.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            literals.append({m.capturedStart(), m.capturedEnd(), jsonStringText(m.capturedView(1))});
        }
        static const QRegularExpression option(QStringLiteral("^--?[A-Za-z0-9_.\\-]+$"));
        auto isSecretOption = [](const std::optional<QString>& t) { return t && option.match(*t).hasMatch() && isSecretKey(*t); };
        static const QRegularExpression keyFollows(QStringLiteral("^\\s*:"));
        for (qsizetype i = literals.size() - 1; i >= 0; --i) {
            const Literal& l = literals.at(i);
            if (!l.text) continue;
            QString replacement;
            const qsizetype eq = l.text->indexOf(QLatin1Char('='));
            const bool afterSecretOption =
                i > 0 && isSecretOption(literals.at(i - 1).text) &&
                listSeparator.match(QStringView(out).mid(literals.at(i - 1).end, l.start - literals.at(i - 1).end)).hasMatch();
            const bool isKey = keyFollows.match(QStringView(out).mid(l.end)).hasMatch();
            if (afterSecretOption && !isKey && !l.text->isEmpty() && !isSecretOption(l.text))
                replacement = QLatin1Char('"') + kMask + QLatin1Char('"');
            else if (eq > 0 && eq + 1 < l.text->size() && isSecretOption(l.text->left(eq)))
                replacement = QLatin1Char('"') + jsonStringInside(l.text->left(eq + 1)) + kMask + QLatin1Char('"');
            else
                continue;
            out.replace(l.start, l.end - l.start, replacement);
        }
    }

    // Query strings and key=value lists: password=value. A quote ends the value only where it
    // closes a JSON string the pair stands in (a quote followed by , } ] a blank or the end).
    static const QRegularExpression kv(
        QStringLiteral("(^|[?&;,\\s])([A-Za-z0-9_\\-]+)=([^&;,\\s\"]*(?:\"(?![,}\\]\\s]|$)[^&;,\\s\"]*)*)"));
    out = replaceMatches(out, kv, [](const QRegularExpressionMatch& m) {
        if (isSecretKey(m.captured(2)) && !m.captured(3).isEmpty()) return m.captured(1) + m.captured(2) + QLatin1Char('=') + kMask;
        return m.captured(0);
    });

    // Command lines: --password value (any value but a secret option, which keeps its own value
    // masked next). A value stays inside the text around the option: a quoted
    // value ends where a value ends, and a bare value neither starts at a quote that closes a JSON
    // string nor takes in one at its end. (An option in a JSON string would otherwise take the
    // string's end and the next member's start for its value.)
    static const QRegularExpression opt(QStringLiteral(
        R"re((--([A-Za-z0-9_\-]+))(\s+|\s*,\s*))re"
        R"re(("[^"]*"[^\s,\]})"]*(?=$|[\s,\]})])|(?:"(?=[^\s,\]})":]))?[^\s,\]"](?:[^\s,\]"]|"(?!$|[\s,\]})"]))*))re"));
    out = replaceMatches(out, opt, [](const QRegularExpressionMatch& m) {
        const QString value = m.captured(4);
        if (isSecretKey(m.captured(2)) && value != kMask && !(value.startsWith(QLatin1String("--")) && isSecretKey(value)))
            return m.captured(1) + m.captured(3) + kMask;
        return m.captured(0);
    });
    return out;
}

}  // namespace redact
