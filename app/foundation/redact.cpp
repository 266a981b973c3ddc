#include "foundation/redact.h"

#include "foundation/link_split.h"
#include "foundation/secret_args.h"
#include "foundation/secret_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <vector>

namespace redact {

namespace {

// "--password" or "--switch_uuid": the argument reader takes the next element for its value.
bool takesAnyValue(QStringView arg) { return kestrine_secrets::takesAnyValue(arg.toString().toStdString()); }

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

// A JSON key as a reader of the text takes it, decoded, that names a secret: whatever other
// characters it holds ("p secret", "pass\u0077ord").
bool isSecretJsonKey(QStringView inside) {
    const auto decoded = inside.contains(QLatin1Char('\\')) ? jsonStringText(inside) : std::optional<QString>(inside.toString());
    return decoded && isSecretKey(*decoded);
}

// A JSON string literal, its inside captured.
const QRegularExpression& jsonLiteral() {
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    return literal;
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

// The values of secret options in a command line, found: "--password value", "--pin, value"
// and "--token=value". The element right after the option is its value whatever it looks like
// (the argument reader takes "--relay" after "--password" for the password), unless it is a
// secret option itself with something after it, which is left for its own value; with only
// blanks and commas after it, it is the value ("--token --pin-2024"). The argument reader's own
// "--password" and "--switch_uuid" (the whole element, without "=") take even a secret option
// with more after it ("--password --pin-2024 --relay": the password is "--pin-2024"); that one
// is masked and, as another reader may take it for an option, its own value too. A value
// starting with a quote runs at least to the closing quote. From there, as the text cannot tell
// where a value that holds blanks or commas ends, it runs to the next option (a blank or a comma
// before "--") or the end of the text.
using RangeSink = std::function<void(qsizetype start, qsizetype end)>;

// A text of blanks and commas only: no element of a command line or an argument list.
const QRegularExpression& onlySeparators() {
    static const QRegularExpression separators(QStringLiteral(R"re(^[\s,]*$)re"));
    return separators;
}

void optionValueRanges(const QString& text, const RangeSink& found) {
    static const QRegularExpression option(QStringLiteral(R"re(--([^\s,=]*)(\s+|\s*,\s*|=))re"));
    static const QRegularExpression nextOption(QStringLiteral(R"re((?:\s+|\s*,\s*)--)re"));
    static const QRegularExpression element(QStringLiteral(R"re([^\s,=]*)re"));
    static const QRegularExpression elementEnd(QStringLiteral(R"re([^\s,]*(\s+|\s*,\s*))re"));
    static const QRegularExpression blankElementEnd(QStringLiteral(R"re(\S*(\s+))re"));
    static const QRegularExpression commaElement(QStringLiteral(R"re([^\s,]*)re"));
    static const QRegularExpression blankElement(QStringLiteral(R"re(\S*)re"));
    qsizetype from = 0;
    auto mask = [&](qsizetype start, qsizetype end) {
        if (end > start) found(start, end);
    };
    for (auto m = option.match(text, from); m.hasMatch(); m = option.match(text, from)) {
        qsizetype start = m.capturedEnd();
        // The argument reader takes a whole element that starts with "--" and names a secret, "="
        // and commas and all, as an option ("--passw=ord:x", "--pin=1234--password", "--x,secret"):
        // the next element is its value, whatever the text after "=" is. Free text cannot tell
        // whether a comma ends an element: either reading that makes an option counts.
        qsizetype optionTextEnd = -1;  // where the text of such an option ends
        qsizetype valueStart = -1;     // and where the element after it begins
        for (const QRegularExpression* elementOf : {&elementEnd, &blankElementEnd}) {
            const auto whole = elementOf->match(text, m.capturedStart(), QRegularExpression::NormalMatch,
                                                QRegularExpression::AnchorAtOffsetMatchOption);
            if (whole.hasMatch() && whole.capturedStart(1) > m.capturedEnd(1) &&
                isSecretKey(text.mid(m.capturedStart(), whole.capturedStart(1) - m.capturedStart()))) {
                optionTextEnd = whole.capturedStart(1);
                valueStart = whole.capturedEnd();
                break;
            }
        }
        const bool wholeIsOption = valueStart >= 0;
        const bool secretName = isSecretKey(m.captured(1));
        // "--password" or "--switch_uuid" as the argument reader matches it, the value right after it.
        const bool readerValue = takesAnyValue(QStringView(text).mid(m.capturedStart(), m.capturedEnd(1) - m.capturedStart())) &&
                                 m.captured(2) != QLatin1String("=") && (!wholeIsOption || valueStart == start);
        if (!secretName && !wholeIsOption) {
            from = m.capturedEnd(1);
            continue;
        }
        // Where the masked text begins: right after a secret name and its "=" or comma, or at the
        // element after the option.
        qsizetype maskFrom = start;
        if (wholeIsOption) {
            start = valueStart;
            if (!secretName) maskFrom = start;
        }
        // The next element is a secret option of its own when the reader takes it as one in any
        // reading of where it ends (at "=", a comma or a blank): it is left for its own value.
        auto isSecretOptionAt = [&](qsizetype at) {
            if (!QStringView(text).mid(at).startsWith(QLatin1String("--"))) return false;
            for (const QRegularExpression* elementOf : {&element, &commaElement, &blankElement}) {
                const QString e = elementOf->match(text, at, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption).captured(0);
                if (isSecretKey(e)) return true;
            }
            return false;
        };
        // Only blanks and commas after the element at `at`, read to its last reading's end.
        auto nothingAfter = [&](qsizetype at) {
            const auto e = blankElement.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            return onlySeparators().match(QStringView(text).mid(e.capturedEnd())).hasMatch();
        };
        const bool secretOptionAfter = isSecretOptionAt(start);
        if (secretOptionAfter && !readerValue && !nothingAfter(start)) {
            if (maskFrom < start) mask(maskFrom, optionTextEnd);
            from = start;
            continue;
        }
        qsizetype searchFrom = start + 1;
        if (start < text.size() && text.at(start) == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), start + 1);
            if (close > 0) searchFrom = close + 1;
        }
        const auto next = nextOption.match(text, std::min(searchFrom, text.size()));
        qsizetype end = next.hasMatch() ? next.capturedStart() : text.size();
        while (end > start && text.at(end - 1).isSpace()) --end;
        mask(maskFrom, end);
        // A secret option taken as the reader's value is read from again for a value of its own.
        from = readerValue && secretOptionAfter ? start : std::max(end, start + 1);
        if (from > text.size()) break;
    }
}

// The masks of one text: every pass decides on the text as it came (a mask one pass sets must
// not hide what another pass reads, such as the secret word of an option), and the masked
// characters are replaced at the end, each run by one mask.
class Masks {
public:
    explicit Masks(const QString& text) : _text(text), _masked(size_t(text.size()), false), _quoted(size_t(text.size()), false) {}

    // Masks [start, end); `quote` writes the mask as a JSON string ("token": 42 -> "token": "***").
    void mask(qsizetype start, qsizetype end, bool quote = false) {
        start = std::max<qsizetype>(start, 0);
        end = std::min(end, _text.size());
        for (qsizetype i = start; i < end; ++i) {
            _masked[size_t(i)] = true;
            _quoted[size_t(i)] = _quoted[size_t(i)] || quote;
        }
    }

    QString apply() const {
        QString out;
        out.reserve(_text.size());
        for (qsizetype i = 0; i < _text.size();) {
            if (!_masked[size_t(i)]) {
                out += _text.at(i++);
                continue;
            }
            bool quote = false;
            for (; i < _text.size() && _masked[size_t(i)]; ++i) quote = quote || _quoted[size_t(i)];
            out += quote ? QLatin1Char('"') + kMask + QLatin1Char('"') : kMask;
        }
        return out;
    }

private:
    const QString& _text;
    std::vector<bool> _masked;
    std::vector<bool> _quoted;
};

// A JSON string literal's inside, decoded, with where each decoded character stands in the raw
// inside (one more entry for the end).
struct DecodedLiteral {
    QString text;
    std::vector<qsizetype> rawAt;
};

std::optional<DecodedLiteral> decodeLiteral(QStringView inside) {
    const std::optional<QString> text = jsonStringText(inside);
    if (!text) return std::nullopt;
    DecodedLiteral d{*text, {}};
    d.rawAt.reserve(size_t(text->size()) + 1);
    for (qsizetype i = 0; i < inside.size();) {
        d.rawAt.push_back(i);
        if (inside.at(i) != QLatin1Char('\\')) ++i;
        else if (i + 1 < inside.size() && inside.at(i + 1) == QLatin1Char('u')) i += 6;
        else i += 2;
    }
    d.rawAt.push_back(inside.size());
    if (d.rawAt.size() != size_t(text->size()) + 1) return std::nullopt;
    return d;
}

// Command lines: --password value. Free text cannot tell where a value ends ("--password
// ord secret9", "--password ]x,y"): the value runs to the next option or the end of the text.
// Where the whole text is JSON, the reader of that JSON can tell: an option in a string has
// the rest of that string for its value, and nothing of the members after it.
void maskCommandLines(const QString& text, Masks& masks) {
    if (!text.contains(QLatin1String("--"))) return;
    const QJsonDocument whole = QJsonDocument::fromJson(text.toUtf8());
    if (!whole.isObject() && !whole.isArray()) {
        optionValueRanges(text, [&](qsizetype start, qsizetype end) { masks.mask(start, end); });
        return;
    }
    for (auto it = jsonLiteral().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!m.capturedView(1).contains(QLatin1String("--")) && !m.capturedView(1).contains(QLatin1Char('\\'))) continue;
        const std::optional<DecodedLiteral> d = decodeLiteral(m.capturedView(1));
        if (!d || !d->text.contains(QLatin1String("--"))) continue;
        const qsizetype inside = m.capturedStart(1);
        optionValueRanges(d->text, [&](qsizetype start, qsizetype end) {
            masks.mask(inside + d->rawAt[size_t(start)], inside + d->rawAt[size_t(end)]);
        });
    }
}

// JSON lists of arguments: ["--password", "x"] and ["--password=x"], options matched after
// decoding. The string after a secret option is masked (the argument reader takes "--relay"
// after "--password" for the password), unless it is a secret option itself with a value of its
// own after it in the list; after the reader's own "--password" and "--switch_uuid" it is masked
// whatever it is, and the string after it then by the rule before.
void maskArgumentLists(const QString& text, Masks& masks) {
    static const QRegularExpression listSeparator(QStringLiteral("^\\s*,\\s*$"));
    static const QRegularExpression keyFollows(QStringLiteral("^\\s*:"));
    // An option of any name: a secret key is found whatever other characters it holds.
    static const QRegularExpression option(QStringLiteral("^--?[^\\s=]+$"));
    struct Literal {
        qsizetype inside, end;
        std::optional<DecodedLiteral> decoded;
    };
    QList<Literal> literals;
    for (auto it = jsonLiteral().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        literals.append({m.capturedStart(1), m.capturedEnd(), decodeLiteral(m.capturedView(1))});
    }
    auto textOf = [](const Literal& l) { return l.decoded ? std::optional<QString>(l.decoded->text) : std::nullopt; };
    auto isSecretOption = [](const std::optional<QString>& t) { return t && option.match(*t).hasMatch() && isSecretKey(*t); };
    // The argument reader's own rule: any "--" text with a secret word in it, "=" and all,
    // takes the next argument as its value.
    auto readerTakesNext = [](const std::optional<QString>& t) { return t && t->startsWith(QLatin1String("--")) && isSecretKey(*t); };
    // "--password" and "--switch_uuid" give the request reader its value, whatever that looks like.
    auto readerTakesAny = [](const std::optional<QString>& t) { return t && takesAnyValue(*t); };
    // The literal at i follows the one before it in the same list.
    auto listNeighbour = [&](qsizetype i) {
        const Literal& before = literals.at(i - 1);
        return listSeparator.match(QStringView(text).mid(before.end, literals.at(i).inside - 1 - before.end)).hasMatch();
    };
    // No element after the literal at i in its list: the next ones hold only blanks and commas.
    auto lastInList = [&](qsizetype i) {
        for (qsizetype j = i + 1; j < literals.size() && listNeighbour(j); ++j) {
            const std::optional<QString> t = textOf(literals.at(j));
            if (!t || !onlySeparators().match(*t).hasMatch()) return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < literals.size(); ++i) {
        const Literal& l = literals.at(i);
        if (!l.decoded) continue;
        const QString& t = l.decoded->text;
        const bool afterSecretOption =
            i > 0 && (isSecretOption(textOf(literals.at(i - 1))) || readerTakesNext(textOf(literals.at(i - 1)))) && listNeighbour(i);
        const bool afterReaderOption = afterSecretOption && readerTakesAny(textOf(literals.at(i - 1)));
        const bool isKey = keyFollows.match(QStringView(text).mid(l.end)).hasMatch();
        // A secret option in its own right ("--pin") is left for its own value, unless it has
        // none or the reader takes it for the value; a text that only looks like one ("-x-pin")
        // is the value.
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (afterSecretOption && !isKey && !t.isEmpty() && (afterReaderOption || !readerTakesNext(t) || lastInList(i)))
            masks.mask(l.inside, l.end - 1);
        else if (eq > 0 && eq + 1 < t.size() && isSecretOption(t.left(eq)))
            masks.mask(l.inside + l.decoded->rawAt[size_t(eq) + 1], l.end - 1);
    }
}

// JSON: "password": "value"  /  "password":123, the key matched after decoding its escapes.
void maskJsonMembers(const QString& text, Masks& masks) {
    static const QRegularExpression json(
        QStringLiteral("(\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"));
    for (auto it = json.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A flag under a secret-looking key ({"pin": true}, the toolbar's pin) holds no secret.
        const QStringView value = m.capturedView(3);
        if (!isSecretJsonKey(m.capturedView(2)) || value == QLatin1String("null") || value == QLatin1String("\"\"") ||
            value == QLatin1String("true") || value == QLatin1String("false"))
            continue;
        if (value.startsWith(QLatin1Char('"'))) masks.mask(m.capturedStart(3) + 1, m.capturedEnd(3) - 1);
        else masks.mask(m.capturedStart(3), m.capturedEnd(3), true);
    }
}

// Query strings and key=value lists: password=value. A quote ends the value only where it
// closes a JSON string the pair stands in (a quote followed by , } ] a blank or the end).
void maskPairs(const QString& text, Masks& masks) {
    static const QRegularExpression kv(
        QStringLiteral("(^|[?&;,\\s])([A-Za-z0-9_\\-]+)=([^&;,\\s\"]*(?:\"(?![,}\\]\\s]|$)[^&;,\\s\"]*)*)"));
    for (auto it = kv.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (isSecretKey(m.captured(2)) && !m.capturedView(3).isEmpty()) masks.mask(m.capturedStart(3), m.capturedEnd(3));
    }
}

// Everything but links.
QString maskValues(const QString& input) {
    Masks masks(input);
    maskCommandLines(input, masks);
    maskArgumentLists(input, masks);
    maskJsonMembers(input, masks);
    maskPairs(input, masks);
    return masks.apply();
}

}  // namespace

bool isSecretKey(const QString& key) { return kestrine_secrets::isSecretKey(key.toStdString()); }

// Links last: a link's masked user info could hide the secret word of an option the argument
// reader takes ("--c1t://bob:pw-secret@host value").
QString text(const QString& input) { return maskLinks(maskValues(input)); }

}  // namespace redact
