/*
 * Builds the light and dark theme values once each, and turns a theme into the two things Qt
 * widgets read: a palette and a style sheet. WindowTheme holds the chosen mode (light, dark or
 * follow the system), works out whether the window is dark, and applies that theme's palette and
 * sheet to the window widget or to a widget it is given. It watches the application's palette
 * changes so the system mode follows the system's brightness as it changes. MyTheme gives widgets
 * the theme of their window's context, and the light theme when a widget has none. Free helpers
 * interpolate colours, convert the mode to and from its stored string, and derive colours from
 * text.
 */
#include "ui/theme.h"

#include "ui/window_widget.h"

#include "foundation/tag_color.h"
#include "foundation/window_context.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

// The alpha goes out as a fraction with three decimals, as style sheets expect for rgba: an alpha
// of 153 becomes 0.600.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// The light and dark themes side by side: each row gives a value's light form, then its dark one.
ThemeData makeTheme(bool dark) {
    // Both lambdas take the light value first and the dark one second. pick returns a non-colour
    // value as given, and color turns a 32-bit ARGB value into a QColor.
    auto pick = [dark](auto light, auto darkValue) { return dark ? darkValue : light; };
    auto color = [dark](quint32 light, quint32 darkValue) { return argb(dark ? darkValue : light); };
    ThemeData t;
    t.dark = dark;
    t.hover = color(0xFFE0E0E0, 0xFF2D2E35);
    t.pageBackground = color(0xFFFFFFFF, 0xFF18191E);
    t.dialogBackground = color(0xFFFFFFFF, 0xFF18191E);
    t.dialogBorder = color(0xFFEFEFF2, 0xFF24252B);
    t.scrollbar.dragged = color(0xFF212121, 0xFFF5F5F5);
    t.scrollbar.hovered = color(0xFF616161, 0xFFE0E0E0);
    t.scrollbar.normal = color(0xFF9E9E9E, 0xFF9E9E9E);
    t.fieldFill = color(0xFFEFEFF2, 0xFF24252B);
    t.textColor = color(0xDD000000, 0xFFFFFFFF);
    t.titleLarge = {19, 0, false, t.textColor};
    t.titleSmall = {14, 0, false, t.textColor};
    t.bodyMedium = {14, 1.25, false, t.textColor};
    t.bodySmall = {12, 1.25, false, t.textColor};
    // Only the dark theme makes this label bold, and its colour is the same in both themes.
    t.labelLarge = {16, 0, pick(false, true), argb(0xAA0071FF)};
    t.cardColor = color(0xFFEFEFF2, 0xFF24252B);
    t.hintColor = color(0xFFAAAAAA, 0x99FFFFFF);
    // Light is compact and dark is not. The opposite order of the two arguments in pick makes this
    // so.
    t.compactDensity = pick(true, false);
    t.tabLabel = color(0xDD000000, 0xB3FFFFFF);
    t.textButton = {QColor(), color(0xFF2196F3, 0xB3FFFFFF), color(0x61000000, 0xB3FFFFFF), QColor(), QColor(), 0, 18};
    t.filledButton = {argb(0xFF0071FF), argb(0xFFFFFFFF), color(0x61000000, 0xB3FFFFFF), color(0x1F000000, 0x1AFFFFFF),
                      QColor(), 0, 8};
    t.outlinedButton = {color(0xFFEFEFF2, 0xFF24252B), color(0xDD000000, 0xB3FFFFFF), color(0x61000000, 0xB3FFFFFF),
                        color(0xFFEFEFF2, 0xFF24252B), color(0x1F000000, 0x1FFFFFFF), pick(1.0, 0.5), 8};
    t.menuBarBackground = color(0xFFFFFFFF, 0xFF121212);
    t.popupMenuColor = color(0xFFFFFFFF, 0xFF24252B);
    t.popupMenuBorder = color(0xFFECECEC, 0x3DFFFFFF);
    t.primary = argb(0xFF2196F3);
    t.onPrimary = color(0xFFFFFFFF, 0xFF000000);
    t.secondary = argb(0xFF0071FF);
    t.onSecondary = argb(0xFF000000);
    t.error = color(0xFFB00020, 0xFFCF6679);
    t.onError = color(0xFFFFFFFF, 0xFF000000);
    t.background = color(0xFFEFEFF2, 0xFF24252B);
    t.onBackground = color(0xFF000000, 0xFFFFFFFF);
    t.surface = color(0xFFFFFFFF, 0xFF121212);
    t.onSurface = color(0xFF000000, 0xFFFFFFFF);
    t.colors = dark ? ColorThemeExtension::dark() : ColorThemeExtension::light();
    t.tabbar = dark ? TabbarTheme::dark() : TabbarTheme::light();
    return t;
}

// The same roles are set in the active, inactive and disabled groups so a window looks the same
// when it loses focus. Only the text roles of the disabled group are dimmed afterwards.
QPalette paletteFor(const ThemeData& t) {
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, t.pageBackground);
        p.setColor(g, QPalette::WindowText, t.textColor);
        p.setColor(g, QPalette::Base, t.pageBackground);
        p.setColor(g, QPalette::AlternateBase, t.cardColor);
        p.setColor(g, QPalette::Text, t.textColor);
        p.setColor(g, QPalette::Button, t.cardColor);
        p.setColor(g, QPalette::ButtonText, t.textColor);
        p.setColor(g, QPalette::BrightText, t.onError);
        p.setColor(g, QPalette::Highlight, t.secondary);
        p.setColor(g, QPalette::HighlightedText, argb(0xFFFFFFFF));
        p.setColor(g, QPalette::ToolTipBase, t.dark ? argb(0xE6FFFFFF) : argb(0xE6616161));
        p.setColor(g, QPalette::ToolTipText, t.dark ? argb(0xFF000000) : argb(0xFFFFFFFF));
        p.setColor(g, QPalette::PlaceholderText, t.hintColor);
        p.setColor(g, QPalette::Link, t.primary);
        p.setColor(g, QPalette::Light, t.hover);
        p.setColor(g, QPalette::Midlight, t.hover);
        p.setColor(g, QPalette::Mid, t.dialogBorder);
        p.setColor(g, QPalette::Dark, t.scrollbar.normal);
        p.setColor(g, QPalette::Shadow, t.colors.shadow);
    }
    // Disabled text keeps the text colour at 60% of its alpha. The dark theme's opaque white
    // (alpha 1.0) becomes alpha 0.6.
    QColor disabledText = t.textColor;
    disabledText.setAlphaF(t.textColor.alphaF() * 0.6);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return p;
}

}  // namespace

// Only the pixel size and boldness come from the style; its other fields are not applied here. A
// style that is not bold leaves a bold base font bold.
QFont textStyleFont(const TextStyleSpec& style, const QFont& base) {
    QFont f = base;
    f.setPixelSize(style.size);
    if (style.bold) f.setBold(true);
    return f;
}

// Any mode not matched above falls out of the switch, so it is stored as "system" too.
QString toShortString(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Any string other than the exact "light" or "dark" falls back to system, so an unknown or old
// value in storage never fails. Round-tripping with toShortString gives back the same mode.
ThemeMode themeModeFromPreference(const QString& stored) {
    if (stored == QLatin1String("light")) return ThemeMode::light;
    if (stored == QLatin1String("dark")) return ThemeMode::dark;
    return ThemeMode::system;
}

// Each channel, alpha included, moves linearly and is truncated toward zero, then clamped, so t
// outside 0..1 cannot overflow a channel. Red 0 to 255 at t = 0.5 gives 127 (127.5 truncated), and
// at t = 2 the 510 clamps to 255.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) {
        const int v = static_cast<int>(x + (y - x) * t);
        return std::clamp(v, 0, 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// The function-local static is built on first use and then returned by reference for the program's
// life, so callers may keep the reference.
const ColorThemeExtension& ColorThemeExtension::light() {
    static const ColorThemeExtension e{argb(0xFFCCCCCC), argb(0xFFBBBBBB), argb(0x42000000), argb(0xFF424242),
                                       argb(0xFF000000), argb(0x99000000), argb(0xFFFFFFFF), argb(0x61000000)};
    return e;
}

const ColorThemeExtension& ColorThemeExtension::dark() {
    static const ColorThemeExtension e{argb(0xFF555555), argb(0xFFE5E5E5), argb(0x3DFFFFFF), argb(0xFF9E9E9E),
                                       argb(0xFF9E9E9E), argb(0x99FFFFFF), argb(0xFF000000), argb(0x62FFFFFF)};
    return e;
}

// A null other returns an unchanged copy. Otherwise t = 0 gives this extension and t = 1 gives
// other, field by field.
ColorThemeExtension ColorThemeExtension::lerp(const ColorThemeExtension* other, double t) const {
    if (!other) return *this;
    const ColorThemeExtension& o = *other;
    return ColorThemeExtension{lerpColor(border, o.border, t),
                               lerpColor(fieldBorder, o.fieldBorder, t),
                               lerpColor(toolbarBorder, o.toolbarBorder, t),
                               lerpColor(dragIndicator, o.dragIndicator, t),
                               lerpColor(shadow, o.shadow, t),
                               lerpColor(toastBackground, o.toastBackground, t),
                               lerpColor(toastText, o.toastText, t),
                               lerpColor(divider, o.divider, t)};
}

const TabbarTheme& TabbarTheme::light() {
    static const TabbarTheme e{argb(0xFF0071FF), argb(0xFFA2CBF1), argb(0xFF000000), argb(0xFF707070),
                               argb(0xFF1A1A1A), argb(0xFF606060), argb(0xFFEEEEEE), argb(0x8AFFFFFF),
                               argb(0xFFFFFFFF), argb(0x8AFFFFFF)};
    return e;
}

const TabbarTheme& TabbarTheme::dark() {
    static const TabbarTheme e{argb(0xFF0071FF), argb(0xFF1E4162), argb(0xFFFFFFFF), argb(0xFFC0C0C0),
                               argb(0xFFC0C0C0), argb(0xFFFFFFFF), argb(0xFF404040), argb(0x42000000),
                               argb(0xFF000000), argb(0x42000000)};
    return e;
}

// Same rules as ColorThemeExtension::lerp: a null other yields a copy, and each colour is mixed
// with lerpColor.
TabbarTheme TabbarTheme::lerp(const TabbarTheme* other, double t) const {
    if (!other) return *this;
    const TabbarTheme& o = *other;
    return TabbarTheme{lerpColor(selectedTabIconColor, o.selectedTabIconColor, t),
                       lerpColor(unselectedTabIconColor, o.unselectedTabIconColor, t),
                       lerpColor(selectedTextColor, o.selectedTextColor, t),
                       lerpColor(unselectedTextColor, o.unselectedTextColor, t),
                       lerpColor(selectedIconColor, o.selectedIconColor, t),
                       lerpColor(unselectedIconColor, o.unselectedIconColor, t),
                       lerpColor(dividerColor, o.dividerColor, t),
                       lerpColor(hoverColor, o.hoverColor, t),
                       lerpColor(closeHoverColor, o.closeHoverColor, t),
                       lerpColor(selectedTabBackgroundColor, o.selectedTabBackgroundColor, t)};
}

// Dragging wins over hovering, so a thumb that is dragged while the pointer is over it shows the
// dragged colour.
QColor ScrollbarTheme::thumbColor(bool dragging, bool hovering) const {
    if (dragging) return dragged;
    if (hovering) return hovered;
    return normal;
}

// makeTheme runs once per theme. Each later call returns the same object, so pointers into it stay
// valid.
const ThemeData& MyTheme::lightTheme() {
    static const ThemeData t = makeTheme(false);
    return t;
}

const ThemeData& MyTheme::darkTheme() {
    static const ThemeData t = makeTheme(true);
    return t;
}

// The scroll bar themes are the ones inside the full themes, not separate copies.
const ScrollbarTheme& MyTheme::scrollbarTheme() { return lightTheme().scrollbar; }
const ScrollbarTheme& MyTheme::scrollbarThemeDark() { return darkTheme().scrollbar; }

const BrandColors& MyTheme::brand() {
    static const BrandColors b{argb(0xFFF4C430), argb(0xFFF7D260), argb(0xFFD9AD22), argb(0xFF111318)};
    return b;
}

// Padding on the left side only; top, right and bottom are zero.
const QMargins& MyTheme::dialogButtonPadding() {
    static const QMargins m(24, 0, 0, 0);
    return m;
}

// Without a window context, for example while a widget has not yet been placed in a window, the
// light theme is returned. Otherwise the answer follows the window's current light or dark state.
const ThemeData& MyTheme::of(const QWidget* widget) {
    WindowContext* ctx = WindowContext::of(widget);
    if (!ctx) return lightTheme();
    return ctx->theme().data();
}

const ColorThemeExtension& MyTheme::color(const QWidget* widget) { return of(widget).colors; }
const TabbarTheme& MyTheme::tabbar(const QWidget* widget) { return of(widget).tabbar; }

// The sheet is rebuilt from the theme on each call. The track holds the thumb plus a margin on
// each side: a thickness of 6 with a margin of 2 gives a track of 10 and a thumb radius of 3, the
// radius coming from integer division.
QString MyTheme::styleSheet(const ThemeData& t) {
    const ScrollbarTheme& sb = t.scrollbar;
    const int track = sb.thickness + 2 * sb.crossAxisMargin;
    QString s;
    // Sets the text colour for every widget as a base that the later, more specific rules
    // override.
    s += QStringLiteral("QWidget { color: %1; }\n").arg(css(t.textColor));
    s += QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: 4px 8px; border-radius: 4px; }\n")
             .arg(css(t.dark ? argb(0xFF000000) : argb(0xFFFFFFFF)), css(t.dark ? argb(0xE6FFFFFF) : argb(0xE6616161)));
    // Buttons: outlined is the plain look, "filled" and "text" by the `kind` property.
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: %3px solid %4; border-radius: %5px; padding: 6px 16px; }\n")
             .arg(css(t.outlinedButton.background), css(t.outlinedButton.foreground))
             .arg(t.outlinedButton.borderWidth < 1 ? 1 : static_cast<int>(t.outlinedButton.borderWidth))
             .arg(css(t.outlinedButton.border))
             .arg(t.outlinedButton.radius);
    // Plain (outlined) buttons are drawn with a border of at least 1 pixel. A theme width below 1,
    // such as the dark theme's 0.5, is drawn as 1, and larger widths are truncated to whole
    // pixels.
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(t.hover));
    s += QStringLiteral("QPushButton:disabled { color: %1; }\n").arg(css(t.outlinedButton.disabledForeground));
    s += QStringLiteral("QPushButton[kind=\"filled\"] { background: %1; color: %2; border: none; border-radius: %3px; }\n")
             .arg(css(t.filledButton.background), css(t.filledButton.foreground))
             .arg(t.filledButton.radius);
    // Hovering a filled button lightens its own background by 10% rather than using the shared
    // hover colour.
    s += QStringLiteral("QPushButton[kind=\"filled\"]:hover { background: %1; }\n").arg(css(t.filledButton.background.lighter(110)));
    s += QStringLiteral("QPushButton[kind=\"filled\"]:disabled { background: %1; color: %2; }\n")
             .arg(css(t.filledButton.disabledBackground), css(t.filledButton.disabledForeground));
    s += QStringLiteral("QPushButton[kind=\"text\"] { background: transparent; color: %1; border: none; border-radius: %2px; }\n")
             .arg(css(t.textButton.foreground))
             .arg(t.textButton.radius);
    s += QStringLiteral("QPushButton[kind=\"text\"]:hover { background: %1; }\n").arg(css(t.hover));
    s += QStringLiteral("QPushButton[kind=\"text\"]:disabled { color: %1; }\n").arg(css(t.textButton.disabledForeground));
    // Text fields: dense, filled, rounded outline.
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %1; color: %2; "
                        "border: 1px solid %1; border-radius: %3px; padding: %4; }\n")
             .arg(css(t.fieldFill), css(t.textColor))
             .arg(t.fieldRadius)
             .arg(t.fieldDense ? QStringLiteral("4px 8px") : QStringLiteral("8px 12px"));
    // A focused field replaces its border, drawn in the fill colour so that it does not show, with
    // one in the accent colour.
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus { border: 1px solid %1; }\n")
             .arg(css(t.secondary));
    s += QStringLiteral("QComboBox::drop-down { border: none; width: 24px; }\n"
                        "QComboBox::down-arrow { image: url(:/assets/chevron_down.svg); width: 12px; height: 12px; }\n"
                        "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3; selection-background-color: %4; }\n")
             .arg(css(t.popupMenuColor), css(t.textColor), css(t.popupMenuBorder), css(t.hover));
    // This generic rule is written after the combo box popup rule. That more specific rule still
    // wins for combo box popups because it has the higher selector specificity.
    s += QStringLiteral("QAbstractItemView { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }\n")
             .arg(css(t.pageBackground), css(t.textColor), css(t.dialogBorder));
    s += QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border-radius: %1px; border: 2px solid %2; background: transparent; }\n"
                        "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(:/assets/check.svg); }\n")
             .arg(t.checkboxRadius)
             .arg(css(t.scrollbar.normal), css(t.secondary));
    // Scroll bars: a thin thumb inside a transparent track.
    s += QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }\n"
                        "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0; }\n")
             .arg(track);
    s += QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: %2px; min-height: 24px; margin: 0 %3px; }\n"
                        "QScrollBar::handle:horizontal { background: %1; border-radius: %2px; min-width: 24px; margin: %3px 0; }\n")
             .arg(css(sb.normal))
             .arg(sb.thickness / 2)
             .arg(sb.crossAxisMargin);
    // These handle states apply to both orientations because they name no orientation.
    s += QStringLiteral("QScrollBar::handle:hover { background: %1; }\nQScrollBar::handle:pressed { background: %2; }\n")
             .arg(css(sb.hovered), css(sb.dragged));
    // Zero-sized line buttons remove the arrows at the ends, and transparent page areas leave only
    // the thumb visible.
    s += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n");
    s += QStringLiteral("QMenuBar { background: %1; color: %2; }\n").arg(css(t.menuBarBackground), css(t.textColor));
    // A menu taller than its screen scrolls (arrows at its ends, the keys move through it).
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 0; "
                        "menu-scrollable: 1; }\n"
                        "QMenu::item { padding: 6px 16px; background: transparent; }\n"
                        "QMenu::item:selected { background: %5; }\n")
             .arg(css(t.popupMenuColor), css(t.textColor), css(t.popupMenuBorder))
             .arg(t.popupMenuRadius)
             .arg(css(t.hover));
    s += QStringLiteral("QListView::item, QTreeView::item { border-radius: %1px; }\n"
                        "QListView::item:hover, QTreeView::item:hover { background: %2; }\n")
             .arg(t.listTileRadius)
             .arg(css(t.hover));
    return s;
}

// Without a GUI application (no application, or only a core one) there is no palette to read, so
// it answers light. Otherwise the system is taken as dark when its window colour is darker than
// its window text.
bool systemPrefersDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    return window.lightness() < text.lightness();
}

// Starts from the system's brightness, so data() has an answer before the first apply(). The
// filter on the application instance is what lets eventFilter see palette changes.
WindowTheme::WindowTheme(WindowContext& ctx) : _ctx(ctx), _systemDark(systemPrefersDark()) {
    _dark = _systemDark;
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

// Removes the filter so the application does not call into a destroyed theme.
WindowTheme::~WindowTheme() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

const ThemeData& WindowTheme::data() const { return _dark ? MyTheme::darkTheme() : MyTheme::lightTheme(); }

// Applies at once to the window widget. changed() is emitted only if the new mode flips light and
// dark.
void WindowTheme::setMode(ThemeMode mode) {
    _mode = mode;
    apply();
}

// Without a target widget (no window yet), only the dark flag is updated and changed() may still
// be emitted. changed() reports a flip of darkness, not every application, so re-applying the same
// theme to another widget stays silent.
void WindowTheme::apply(QWidget* widget) {
    const bool wasDark = _dark;
    switch (_mode) {
    case ThemeMode::light:
        _dark = false;
        break;
    case ThemeMode::dark:
        _dark = true;
        break;
    case ThemeMode::system:
        _dark = systemPrefersDark();
        break;
    }
    QWidget* target = widget ? widget : windowWidget(_ctx);
    if (target) {
        const ThemeData& t = data();
        // The style sheet style keeps the palette a widget had when the sheet came and puts it
        // back when the sheet goes: drop the old sheet first, then set the palette, then the
        // new sheet, so the new palette is the one kept.
        target->setStyleSheet(QString());
        target->setPalette(paletteFor(t));
        target->setStyleSheet(MyTheme::styleSheet(t));
        // The widget fills its background from the new palette's Window colour, so the page colour
        // shows without extra painting.
        target->setAutoFillBackground(true);
    }
    if (wasDark != _dark) Q_EMIT changed();
}

// _systemDark is kept current whatever the mode, so switching to system mode later starts from the
// real value. Only in system mode does a flip re-apply the theme and emit systemBrightnessChanged,
// after apply() has already emitted changed().
bool WindowTheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = systemPrefersDark();
        if (dark != _systemDark) {
            _systemDark = dark;
            if (_mode == ThemeMode::system) {
                apply();
                Q_EMIT systemBrightnessChanged(dark);
            }
        }
    }
    // The event is passed on to the base filter and not consumed, so other receivers still get the
    // palette change.
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> updateSystemWindowTheme(WindowContext*) {
    // Native window frames keep the system's colours on this platform.
    co_return;
}

// A rolling hash of the UTF-16 code units, multiplied by 31 and wrapping at 64 bits, gives the
// same colour for the same text each time. Masked, the hash gives the colour bits, and the low
// byte of alpha is placed on top. Text "a" gives 97, so with alpha 255 the colour is red 0, green
// 0, blue 97, fully opaque.
QColor str2color(const QString& text, int alpha) {
    quint64 h = 0;
    for (QChar c : text) h = h * 31u + c.unicode();
    const quint32 value = static_cast<quint32>((static_cast<quint64>(static_cast<quint32>(alpha) & 0xFFu) << 24) | (h & 0xFF7FFFu));
    return QColor::fromRgba(value);
}

// The colour value is derived by tagColorValue from the text and the list of values already in
// use, then read as ARGB.
QColor str2color2(const QString& text, const QList<quint32>& existing) {
    return QColor::fromRgba(tagColorValue(text, existing));
}
