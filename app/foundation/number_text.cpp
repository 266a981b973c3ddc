#include "foundation/number_text.h"

#include <charconv>
#include <cmath>

QString numberText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    if (value == 0) value = 0;  // no "-0.0"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    bool plainInteger = true;
    for (QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('n') || c == QLatin1Char('i')) {
            plainInteger = false;
            break;
        }
    }
    if (plainInteger) text += QStringLiteral(".0");
    return text;
}
