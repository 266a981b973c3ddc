#pragma once
// The one way a number from outside (a core event, a peer, a file, a server reply, a stored
// option) becomes an integer. A double that is not finite, or whose rounded value does not fit
// the target type or the caller's bounds, is refused; the named readers say so in one log line
// ("Failed to read <what>: ..."). Casting such a double directly is undefined behaviour.
//
//   const std::optional<int> idx = checked::readInt<int>(json.value("display_idx"), "display_idx");
//   if (!idx) return;  // already logged

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace checked {

enum class Rounding {
    TowardZero,  // as a C cast would truncate
    Nearest,     // halves away from zero, as qRound and std::lround
    Down,        // floor
    Up,          // ceil
    Exact,       // a whole number only: a value with a fraction is refused
};

// `value` rounded as asked, or none when it is not finite (or, for Exact, not whole).
std::optional<double> rounded(double value, Rounding rounding);

// The integer of `value` when it is finite and its rounded value lies in [lo, hi] (by default
// the whole range of T); none otherwise. Never logs.
template <std::integral T>
std::optional<T> toInt(double value, Rounding rounding = Rounding::TowardZero, T lo = std::numeric_limits<T>::lowest(),
                       T hi = std::numeric_limits<T>::max()) {
    const std::optional<double> r = rounded(value, rounding);
    if (!r) return std::nullopt;
    // Compare in double against bounds that a double holds exactly: for 64-bit types the limit
    // 2^63 (2^64) itself is out of range, so the test is strict there.
    const double typeMin = std::numeric_limits<T>::is_signed ? -std::ldexp(1.0, std::numeric_limits<T>::digits) : 0.0;
    const double typeEnd = std::ldexp(1.0, std::numeric_limits<T>::digits);  // one past the type's maximum
    if (*r < typeMin || *r >= typeEnd) return std::nullopt;
    const T v = static_cast<T>(*r);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// A finite double, or none.
inline std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Logs "Failed to read <what>: <text>".
void logRefusal(const char* what, const QString& text);

// As `toInt`, with a log line naming `what` when the value is refused.
template <std::integral T>
std::optional<T> readInt(double value, const char* what, Rounding rounding = Rounding::TowardZero,
                         T lo = std::numeric_limits<T>::lowest(), T hi = std::numeric_limits<T>::max()) {
    const std::optional<T> v = toInt<T>(value, rounding, lo, hi);
    if (!v) {
        logRefusal(what, QStringLiteral("%1 is not a finite number between %2 and %3")
                             .arg(QString::number(value, 'g', 17), QString::number(lo), QString::number(hi)));
    }
    return v;
}

// A JSON number read as an integer; a value of another type is refused too (and logged).
template <std::integral T>
std::optional<T> readInt(const QJsonValue& value, const char* what, Rounding rounding = Rounding::TowardZero,
                         T lo = std::numeric_limits<T>::lowest(), T hi = std::numeric_limits<T>::max()) {
    if (!value.isDouble()) {
        logRefusal(what, QStringLiteral("not a number"));
        return std::nullopt;
    }
    return readInt<T>(value.toDouble(), what, rounding, lo, hi);
}

// A finite JSON number, or none with a log line.
std::optional<double> readFinite(const QJsonValue& value, const char* what);

}  // namespace checked
