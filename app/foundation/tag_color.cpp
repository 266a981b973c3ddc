/*
 * Picks an ARGB colour for a tag: a palette name or "yellow", in any case, gives its own colour,
 * and any other name hashes to a palette entry, or to the first entry in palette order that
 * `existing` lacks when the hashed one is taken.
 */
#include "foundation/tag_color.h"

#include <QPair>

quint32 tagColorValue(const QString& text, const QList<quint32>& existing) {
    static const QList<QPair<QString, quint32>> palette = {
        {QStringLiteral("red"), 0xFFF44336},    {QStringLiteral("green"), 0xFF4CAF50},
        {QStringLiteral("blue"), 0xFF2196F3},   {QStringLiteral("orange"), 0xFFFF9800},
        {QStringLiteral("purple"), 0xFF9C27B0}, {QStringLiteral("grey"), 0xFF9E9E9E},
        {QStringLiteral("cyan"), 0xFF00BCD4},   {QStringLiteral("lime"), 0xFFCDDC39},
        {QStringLiteral("teal"), 0xFF009688},   {QStringLiteral("pink"), 0xFFF48FB1},
        {QStringLiteral("indigo"), 0xFF3F51B5}, {QStringLiteral("brown"), 0xFF795548},
    };
    const QString lower = text.toLower();
    for (const auto& [name, value] : palette) {
        if (name == lower) return value;
    }
    if (lower == QLatin1String("yellow")) return 0xFFFFEB3B;
    // The sum is of the unlowered UTF-16 units, so case changes the pick: "ab" is 195, and 195 %
    // 12 = 3 gives orange, while "AB" is 131, and 131 % 12 = 11 gives brown.
    quint64 sum = 0;
    for (QChar c : text) sum += c.unicode();
    const quint32 candidate = palette.at(static_cast<qsizetype>(sum % palette.size())).second;
    if (!existing.contains(candidate)) return candidate;
    for (const auto& entry : palette) {
        if (!existing.contains(entry.second)) return entry.second;
    }
    // When `existing` holds every palette colour, the hashed one is reused.
    return candidate;
}
