#pragma once
// The application's light and dark themes, the named colours of the theme extensions, and the
// per-window theme mode. Each window applies its own theme (a sub-window can differ from the
// main window) as a palette and a style sheet on its top-level widget.
//
// The stored preference is the local option "theme": "light", "dark", anything else follows the
// operating system.

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;
class WindowContext;

enum class ThemeMode { light, dark, system };

// "light", "dark" or "system".
QString toShortString(ThemeMode mode);
// The stored preference as a mode: "light" and "dark" as such, every other text is system.
ThemeMode themeModeFromPreference(const QString& stored);

// Linear blend of two colours, channel by channel (ARGB), at t in [0, 1].
QColor lerpColor(const QColor& a, const QColor& b, double t);

// The application's named colours; one instance in each theme.
struct ColorThemeExtension {
    QColor border;          // around the pages of the session windows
    QColor fieldBorder;     // enabled drop-down chooser
    QColor toolbarBorder;   // in-session toolbar
    QColor dragIndicator;   // toolbar drag handle
    QColor shadow;          // toolbar and its handle
    QColor toastBackground;
    QColor toastText;
    QColor divider;         // toolbar dividers

    static const ColorThemeExtension& light();
    static const ColorThemeExtension& dark();
    // Blend with another extension; without one (null) the result is this extension unchanged.
    ColorThemeExtension lerp(const ColorThemeExtension* other, double t) const;
    bool operator==(const ColorThemeExtension&) const = default;
};

// The tab framework's ten colours.
struct TabbarTheme {
    QColor selectedTabIconColor;
    QColor unselectedTabIconColor;
    QColor selectedTextColor;
    QColor unselectedTextColor;
    QColor selectedIconColor;
    QColor unselectedIconColor;
    QColor dividerColor;
    QColor hoverColor;
    QColor closeHoverColor;
    QColor selectedTabBackgroundColor;

    static const TabbarTheme& light();
    static const TabbarTheme& dark();
    TabbarTheme lerp(const TabbarTheme* other, double t) const;
    bool operator==(const TabbarTheme&) const = default;
};

struct ScrollbarTheme {
    int thickness = 6;
    int crossAxisMargin = 4;
    QColor dragged;
    QColor hovered;
    QColor normal;
    // Thumb colour by state, dragging first.
    QColor thumbColor(bool dragging, bool hovering) const;
};

struct TextStyleSpec {
    int size = 14;
    double lineHeight = 0;  // 0: the font's own
    bool bold = false;
    QColor color;
};

// A font for one of the theme's text styles: its size in pixels, bold when the style is.
QFont textStyleFont(const TextStyleSpec& style, const QFont& base = QFont());

struct ButtonStyleSpec {
    QColor background;      // invalid: none
    QColor foreground;      // invalid: the toolkit's default
    QColor disabledForeground;
    QColor disabledBackground;
    QColor border;
    double borderWidth = 0;
    int radius = 8;
};

// One complete theme: every colour and size the windows draw with.
struct ThemeData {
    bool dark = false;
    QColor hover;
    QColor pageBackground;
    QColor dialogBackground;
    QColor dialogBorder;
    int dialogElevation = 15;
    int dialogRadius = 18;
    ScrollbarTheme scrollbar;
    QColor fieldFill;
    int fieldRadius = 8;
    bool fieldDense = true;
    TextStyleSpec titleLarge, titleSmall, bodyMedium, bodySmall, labelLarge;
    QColor textColor;       // default text colour of the theme
    QColor cardColor;
    QColor hintColor;
    bool compactDensity = true;
    QColor tabLabel;
    int tooltipWaitMs = 1500;
    ButtonStyleSpec textButton, filledButton, outlinedButton;
    int checkboxRadius = 5;
    int listTileRadius = 5;
    QColor menuBarBackground;
    QColor popupMenuColor;
    int popupMenuRadius = 8;
    QColor popupMenuBorder;
    // Colour scheme.
    QColor primary, onPrimary, secondary, onSecondary, error, onError, background, onBackground, surface, onSurface;
    ColorThemeExtension colors;
    TabbarTheme tabbar;
};

// The brand's own colours. They are the same in the light and the dark theme; the pages that keep
// their own dark scheme (home, settings) and the main window's tab draw with them.
struct BrandColors {
    QColor accent;         // the amber of buttons, icons and the selected entry
    QColor accentHover;
    QColor accentPressed;
    QColor ink;            // near black: those pages' background and text on the accent
};

struct RadioThemeSpec { int splashRadius = 0; };
struct SwitchThemeSpec { int splashRadius = 0; };
struct TooltipThemeSpec { int waitMs = 1500; };

class MyTheme {
public:
    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();
    static const ScrollbarTheme& scrollbarTheme();
    static const ScrollbarTheme& scrollbarThemeDark();
    static const BrandColors& brand();

    // The theme in force for a widget's window (light when the widget has no window context).
    static const ThemeData& of(const QWidget* widget);
    static const ColorThemeExtension& color(const QWidget* widget);
    static const TabbarTheme& tabbar(const QWidget* widget);

    // Preference and mode of a window.
    static ThemeMode getThemeModePreference(WindowContext& ctx);
    static ThemeMode currentThemeMode(WindowContext& ctx);
    // Applies `mode` to the window at once; in the main window also stores the preference and
    // tells the core (awaited one after the other).
    static QCoro::Task<> changeDarkMode(WindowContext* ctx, ThemeMode mode);

    static RadioThemeSpec radioTheme() { return {}; }
    static SwitchThemeSpec switchTheme() { return {}; }
    static TooltipThemeSpec tooltipTheme() { return {}; }

    // Dialog paddings (left, top, right, bottom).
    static QMargins dialogTitlePadding() { return {24, 24, 24, 0}; }
    static QMargins dialogContentPadding(bool hasActions) { return {24, 24, 24, hasActions ? 20 : 24}; }
    static QMargins dialogActionsPadding() { return {24, 0, 24, 20}; }
    static const QMargins& dialogButtonPadding();

    // The style sheet a window carries for a theme.
    static QString styleSheet(const ThemeData& theme);
};

// Whether the operating system currently asks for dark colours. Qt 6.4 has no direct question
// for it; the application palette that the platform installs tells it, and a change arrives as
// an application palette change.
bool systemPrefersDark();

// The theme mode of one window. Made per window with ctx.theme().
class WindowTheme : public QObject {
    Q_OBJECT
public:
    explicit WindowTheme(WindowContext& ctx);
    ~WindowTheme() override;

    ThemeMode mode() const { return _mode; }
    // Light or dark as shown now.
    bool isDark() const { return _dark; }
    const ThemeData& data() const;

    // Sets the mode and applies it to the window (also when unchanged).
    void setMode(ThemeMode mode);
    // Applies the current mode to the context's window (or to `widget`).
    void apply(QWidget* widget = nullptr);

Q_SIGNALS:
    // Emitted after the shown theme changed (light/dark).
    void changed();
    // Emitted when the operating system's brightness changed while this window follows it.
    void systemBrightnessChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowContext& _ctx;
    ThemeMode _mode = ThemeMode::system;
    bool _dark = false;
    bool _systemDark = false;
};

// Applies the stored preference to the window at start. In the main window a change of the
// system's brightness while following the system is also told to the core ("light"/"dark").
void initWindowTheme(WindowContext& ctx);

// The global event "theme" of the windows other than the main window: its "dark" member selects
// light ("light"), dark ("dark") or the system's choice (anything else); without it nothing.
QCoro::Task<> handleThemeEvent(WindowContext* ctx, QJsonObject event);

// Runs after a theme change; native window frames are not recoloured on this platform.
QCoro::Task<> updateSystemWindowTheme(WindowContext* ctx);

// A colour from a text: h = h * 31 + code unit (64-bit, wrapping), then alpha << 24 | h & 0xFF7FFF.
QColor str2color(const QString& text, int alpha = 0xFF);
// A colour for a name from a twelve-colour palette, avoiding the colours already in use.
QColor str2color2(const QString& text, const QList<quint32>& existing = {});
