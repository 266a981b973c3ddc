#pragma once
// Common routines every screen leans on: options read and written as booleans over the core's
// text option stores, the defaults a custom-built client stores in place of the empty text, size,
// duration and version texts, the immediate periodic timer and the shared small enumerations.
//
// The routines that talk to the core take the window's context and live in common_core.h.

#include "foundation/consts.h"

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QObject;
class WindowContext;

// ---- Platform flags (this is a desktop build for Windows; other branches never run) ----
inline constexpr bool isDesktop = true;
inline constexpr bool isWindows = true;
inline constexpr bool isLinux = false;
inline constexpr bool isMacOS = false;
inline constexpr bool isIOS = false;
inline constexpr bool isAndroid = false;
inline constexpr bool isMobile = false;

// ---- Boolean options ----

// The rule a key follows: "enable-" keys are on unless "N"; the "allow-" group (and
// "stop-service", "direct-server", "force-always-relay") is on only for "Y"; every other key is on
// unless "N". Keys compare exactly.
enum class OptionKind { enablePrefix, allowGroup, other };
OptionKind optionKind(const QString& key);

bool option2bool(const QString& key, const QString& value);
// The text stored for a boolean; `customClient` picks the defaults of a custom-built client.
QString bool2option(const QString& key, bool on, bool customClient);

// The texts stored for the "default" choice of a setting, for a custom client and otherwise.
struct OptionDefaults {
    QString yes;        // on value of "enable-" keys
    QString no;         // off value of the "allow-" group
    QString lang;       // local option "lang": follow the system language
    QString theme;      // local option "theme": follow the system theme
    QString whitelist;  // core option "whitelist": no entries
    QString approveMode;// core option "approve-mode": password and click
    QString accessMode; // core option "access-mode": custom permissions
    static OptionDefaults of(bool customClient);
};

// ---- Texts and numbers ----

// 1024-based size with exactly two decimals: "1023.00 B", "1.00 KB", "1.00 MB", "1.00 GB".
QString readableFileSize(double bytes);
// Whole seconds as hh:mm:ss; hours are not limited ("100:00:00"). Negative durations give 00:00:00.
QString formatDurationToTime(qint64 seconds);
QString toCapitalized(const QString& text);
// Every space replaced by the no-break space U+00A0.
QString nonBreaking(const QString& text);
// Bounds included.
bool isPointInRect(const QPointF& point, const QRectF& rect);

// ---- Shared enumerations ----

enum class ScrollStyle { scrollauto, scrollbar };
enum class SwitchType { scheckbox };

QString scrollStyleName(ScrollStyle s);  // "scrollauto" / "scrollbar"
std::optional<ScrollStyle> scrollStyleFromName(const QString& name);
// Text form used in log lines: "DesktopType.main", "ScrollStyle.scrollbar" ...
QString enumText(ScrollStyle s);
QString enumText(SwitchType s);
QString enumText(DesktopType t);

// The locales offered to the application, in order (43 entries; "kz" and "vn" as written).
const QStringList& supportedLocales();

// ---- Timers ----

// Runs `callback` once on the next event-loop turn, then every `periodMs` from now on. The returned
// timer (parented to `owner`) stops the periodic runs when stopped or destroyed; the first run is
// independent of the periodic ones.
ClockTimer* periodic_immediate(Clock* clock, qint64 periodMs, QObject* owner, std::function<void()> callback);
