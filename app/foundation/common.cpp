/*
 * Implements the boolean option rules, the size and duration texts, the enumeration names, the
 * locale list and the immediate periodic timer declared in common.h. optionKind classifies a key
 * once, and both option2bool and bool2option switch on that result, so a key is read and written
 * under the same rule. bool2option takes its non-literal texts from OptionDefaults::of.
 */
#include "foundation/common.h"

#include "foundation/clock.h"

#include <QObject>
#include <QTimer>
#include <cmath>

OptionKind optionKind(const QString& key) {
    if (key.startsWith(QLatin1String("enable-"))) return OptionKind::enablePrefix;
    if (key.startsWith(QLatin1String("allow-")) || key == QLatin1String("stop-service") ||
        key == QLatin1String("direct-server") || key == QLatin1String("force-always-relay")) {
        return OptionKind::allowGroup;
    }
    return OptionKind::other;
}

// Example: for an empty value, "allow-x" reads false while "enable-x" and any other key read true.
bool option2bool(const QString& key, const QString& value) {
    switch (optionKind(key)) {
    case OptionKind::allowGroup:
        return value == QLatin1String("Y");
    case OptionKind::enablePrefix:
    case OptionKind::other:
        break;
    }
    return value != QLatin1String("N");
}

// Example: with customClient, "enable-x" on gives "Y" and "allow-x" off gives "N"; otherwise those
// two cases return the default-constructed members of OptionDefaults{}. The remaining cases always
// give the literal "Y" or "N".
QString bool2option(const QString& key, bool on, bool customClient) {
    const OptionDefaults d = OptionDefaults::of(customClient);
    switch (optionKind(key)) {
    case OptionKind::enablePrefix:
        return on ? d.yes : QStringLiteral("N");
    case OptionKind::allowGroup:
        return on ? QStringLiteral("Y") : d.no;
    case OptionKind::other:
        break;
    }
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

OptionDefaults OptionDefaults::of(bool customClient) {
    if (customClient) {
        // Positional, in the struct's member order: yes, no, lang, theme, whitelist, approveMode,
        // accessMode.
        return OptionDefaults{QStringLiteral("Y"),      QStringLiteral("N"),
                              QStringLiteral("default"), QStringLiteral("system"),
                              QStringLiteral(","),      QStringLiteral("password-click"),
                              QStringLiteral("custom")};
    }
    return OptionDefaults{};
}

// Example: 1536 is below kMB, so it gives 1536 / 1024 = "1.50 KB". A negative size is below kKB
// and keeps its sign in bytes, as in "-5.00 B".
QString readableFileSize(double bytes) {
    constexpr double kKB = 1024.0;
    constexpr double kMB = 1048576.0;
    constexpr double kGB = 1073741824.0;
    // A size that is not a number fails every comparison and lands in the last branch.
    if (bytes < kKB) return QString::number(bytes, 'f', 2) + QStringLiteral(" B");
    if (bytes < kMB) return QString::number(bytes / kKB, 'f', 2) + QStringLiteral(" KB");
    if (bytes < kGB) return QString::number(bytes / kMB, 'f', 2) + QStringLiteral(" MB");
    return QString::number(bytes / kGB, 'f', 2) + QStringLiteral(" GB");
}

QString formatDurationToTime(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    // Example: 3725 gives h 1, m 62 % 60 = 2 and s 5, so "01:02:05". rightJustified only pads, so
    // an hour count of three digits is kept whole.
    const qint64 s = seconds % 60;
    const qint64 m = (seconds / 60) % 60;
    const qint64 h = seconds / 3600;
    auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString toCapitalized(const QString& text) {
    if (text.isEmpty()) return text;
    // Only the first UTF-16 unit is upper-cased; the rest is left as it is.
    return text.left(1).toUpper() + text.mid(1);
}

QString nonBreaking(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char(' '), QChar(0x00A0));
    return out;
}

bool isPointInRect(const QPointF& p, const QRectF& r) {
    // QRectF's right() and bottom() are x + width and y + height, so a point on any edge counts as
    // inside.
    return r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom();
}

QString scrollStyleName(ScrollStyle s) {
    // Any value other than scrollbar is named "scrollauto".
    return s == ScrollStyle::scrollbar ? QStringLiteral("scrollbar") : QStringLiteral("scrollauto");
}

// Exact, case-sensitive match; any other name gives none.
std::optional<ScrollStyle> scrollStyleFromName(const QString& name) {
    if (name == QLatin1String("scrollauto")) return ScrollStyle::scrollauto;
    if (name == QLatin1String("scrollbar")) return ScrollStyle::scrollbar;
    return std::nullopt;
}

QString enumText(ScrollStyle s) { return QStringLiteral("ScrollStyle.") + scrollStyleName(s); }
// SwitchType has a single value, so the argument is not read.
QString enumText(SwitchType) { return QStringLiteral("SwitchType.scheckbox"); }
QString enumText(DesktopType t) { return QStringLiteral("DesktopType.") + desktopTypeName(t); }

const QStringList& supportedLocales() {
    static const QStringList locales = {
        QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("zh_SG"),
        QStringLiteral("fr"),    QStringLiteral("de"),    QStringLiteral("it"),    QStringLiteral("ja"),
        QStringLiteral("cs"),    QStringLiteral("pl"),    QStringLiteral("ko"),    QStringLiteral("hu"),
        QStringLiteral("pt"),    QStringLiteral("ru"),    QStringLiteral("sk"),    QStringLiteral("id"),
        QStringLiteral("da"),    QStringLiteral("eo"),    QStringLiteral("tr"),    QStringLiteral("kz"),
        QStringLiteral("es"),    QStringLiteral("nl"),    QStringLiteral("nb"),    QStringLiteral("et"),
        QStringLiteral("eu"),    QStringLiteral("bg"),    QStringLiteral("be"),    QStringLiteral("vn"),
        QStringLiteral("uk"),    QStringLiteral("fa"),    QStringLiteral("ca"),    QStringLiteral("el"),
        QStringLiteral("sv"),    QStringLiteral("sq"),    QStringLiteral("sr"),    QStringLiteral("th"),
        QStringLiteral("sl"),    QStringLiteral("ro"),    QStringLiteral("lt"),    QStringLiteral("lv"),
        QStringLiteral("ar"),    QStringLiteral("he"),    QStringLiteral("hr"),
    };
    return locales;
}

ClockTimer* periodic_immediate(Clock* clock, qint64 periodMs, QObject* owner, std::function<void()> callback) {
    auto* timer = new ClockTimer(clock, owner);
    // The first run goes through a Qt single-shot timer, not the Clock, so it needs the Qt event
    // loop even with a ManualClock; having the ClockTimer as its context drops it when the timer,
    // or its owner as parent, is destroyed first.
    QTimer::singleShot(0, timer, [callback] { callback(); });
    timer->start(periodMs, callback, true);
    return timer;
}
