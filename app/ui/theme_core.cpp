/*
 * Reads, applies and spreads a window's theme mode. The preference is the local option "theme",
 * and currentThemeMode turns system into light or dark by asking the operating system.
 * changeDarkMode applies the mode to the window first. Only in the main window does it then store
 * the preference, tell the core and call updateSystemWindowTheme, awaiting each step in turn.
 * initWindowTheme applies the stored preference at start; in the main window it also forwards
 * system brightness changes to the core.
 */
#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/window_context.h"

#include <QPointer>

ThemeMode MyTheme::getThemeModePreference(WindowContext& ctx) {
    return themeModeFromPreference(ctx.core().mainGetLocalOption(QStringLiteral("theme")));
}

ThemeMode MyTheme::currentThemeMode(WindowContext& ctx) {
    const ThemeMode preference = getThemeModePreference(ctx);
    if (preference != ThemeMode::system) return preference;
    return systemPrefersDark() ? ThemeMode::dark : ThemeMode::light;
}

QCoro::Task<> MyTheme::changeDarkMode(WindowContext* ctxRaw, ThemeMode mode) {
    // Guarded pointer: the window may close during any await, so each step re-checks it and ends
    // the task rather than touch a destroyed context.
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    ctx->theme().setMode(mode);
    // Only the main window keeps the preference and tells the core; the others follow the
    // global "theme" event.
    if (ctx->desktopType != DesktopType::main) co_return;
    // For system the stored text is whatever defaultOptionTheme gives, while the core is still
    // told "system" below.
    const QString stored = mode == ThemeMode::system ? defaultOptionTheme(*ctx) : toShortString(mode);
    co_await ctx->core().mainSetLocalOption(QStringLiteral("theme"), stored);
    if (!ctx) co_return;
    co_await ctx->core().mainChangeTheme(toShortString(mode));
    if (!ctx) co_return;
    co_await updateSystemWindowTheme(ctx);
}

namespace {
QCoro::Task<> announceBrightness(QPointer<WindowContext> ctx, bool dark) {
    if (!ctx) co_return;
    co_await ctx->core().mainChangeTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}
}  // namespace

void initWindowTheme(WindowContext& ctx) {
    WindowTheme& theme = ctx.theme();
    theme.setMode(MyTheme::getThemeModePreference(ctx));
    if (ctx.desktopType == DesktopType::main) {
        QPointer<WindowContext> guard(&ctx);
        QObject::connect(&theme, &WindowTheme::systemBrightnessChanged, &ctx, [guard](bool dark) {
            spawn(announceBrightness(guard, dark), QStringLiteral("tell the core the system theme"));
        });
    }
}

QCoro::Task<> handleThemeEvent(WindowContext* ctx, QJsonObject event) {
    const QJsonValue dark = event.value(QLatin1String("dark"));
    // A missing or null member changes nothing. Any other value, including a non-string, goes
    // through toString and becomes system unless it reads "light" or "dark".
    if (dark.isUndefined() || dark.isNull()) co_return;
    co_await MyTheme::changeDarkMode(ctx, themeModeFromPreference(dark.toString()));
}
