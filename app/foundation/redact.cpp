#include "foundation/redact.h"

#include "foundation/secret_keys.h"

#include <QRegularExpression>

namespace redact {

bool isSecretKey(const QString& key) { return kestrine_secrets::isSecretKey(key.toStdString()); }

QString text(const QString& input) {
    QString out = input;
    // JSON: "password": "value"  /  "password":123
    static const QRegularExpression json(
        QStringLiteral("(\"([A-Za-z0-9_\\-]*)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"));
    {
        QString result;
        qsizetype last = 0;
        auto it = json.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            result += out.mid(last, m.capturedStart() - last);
            if (isSecretKey(m.captured(2)) && m.captured(3) != QLatin1String("null") &&
                m.captured(3) != QLatin1String("\"\"")) {
                result += m.captured(1) + QLatin1Char('"') + kMask + QLatin1Char('"');
            } else {
                result += m.captured(0);
            }
            last = m.capturedEnd();
        }
        result += out.mid(last);
        out = result;
    }
    // Query strings and key=value lists: password=value
    static const QRegularExpression kv(QStringLiteral("(^|[?&;,\\s])([A-Za-z0-9_\\-]+)=([^&;,\\s]*)"));
    {
        QString result;
        qsizetype last = 0;
        auto it = kv.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            result += out.mid(last, m.capturedStart() - last);
            if (isSecretKey(m.captured(2)) && !m.captured(3).isEmpty()) {
                result += m.captured(1) + m.captured(2) + QLatin1Char('=') + kMask;
            } else {
                result += m.captured(0);
            }
            last = m.capturedEnd();
        }
        result += out.mid(last);
        out = result;
    }
    // Command lines: --password value. A value stays inside the text around the option: a quoted
    // value ends where a value ends, and a bare value neither starts at a quote that closes a JSON
    // string nor takes in one at its end. (An option in a JSON string would otherwise take the
    // string's end and the next member's start for its value.)
    static const QRegularExpression opt(QStringLiteral(
        R"re((--([A-Za-z0-9_\-]+))(\s+|\s*,\s*))re"
        R"re(("[^"]*"[^\s,\]})"]*(?=$|[\s,\]})])|(?:"(?=[^\s,\]})":]))?[^\s,\]"](?:[^\s,\]"]|"(?!$|[\s,\]})"]))*))re"));
    {
        QString result;
        qsizetype last = 0;
        auto it = opt.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            result += out.mid(last, m.capturedStart() - last);
            if (isSecretKey(m.captured(2)) && m.captured(4) != kMask && !m.captured(4).startsWith(QLatin1String("--"))) {
                result += m.captured(1) + m.captured(3) + kMask;
            } else {
                result += m.captured(0);
            }
            last = m.capturedEnd();
        }
        result += out.mid(last);
        out = result;
    }
    return out;
}

}  // namespace redact
