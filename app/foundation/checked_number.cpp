/*
 * Rounds doubles to whole values by a chosen rule and reads finite numbers from JSON values; each
 * returns an empty optional on refusal, and the JSON reader logs why through logRefusal.
 */
#include "foundation/checked_number.h"

#include <QDebug>

namespace checked {

std::optional<double> rounded(double value, Rounding rounding) {
    if (!std::isfinite(value)) return std::nullopt;
    switch (rounding) {
        case Rounding::TowardZero: return std::trunc(value);
        case Rounding::Nearest: return std::round(value);
        case Rounding::Down: return std::floor(value);
        case Rounding::Up: return std::ceil(value);
        // Exact keeps only whole values: 3.0 stays 3.0, while 2.5 truncates to 2.0, differs, and
        // gives none.
        case Rounding::Exact: return std::trunc(value) == value ? std::optional<double>(value) : std::nullopt;
    }
    // Reached only for a Rounding value outside the listed cases.
    return std::nullopt;
}

void logRefusal(const char* what, const QString& text) {
    qDebug().noquote() << QStringLiteral("Failed to read %1: %2").arg(QLatin1String(what), text);
}

std::optional<double> readFinite(const QJsonValue& value, const char* what) {
    if (!value.isDouble()) {
        logRefusal(what, QStringLiteral("not a number"));
        return std::nullopt;
    }
    const double v = value.toDouble();
    if (!std::isfinite(v)) {
        logRefusal(what, QStringLiteral("not a finite number"));
        return std::nullopt;
    }
    return v;
}

}  // namespace checked
