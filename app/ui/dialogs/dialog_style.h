#pragma once
// Colours and metrics of the dialog frame and its controls. The light and dark values are the
// program's fixed ones (the same as MyTheme's); which set applies is the theme of the widget's
// window.

#include <QColor>
#include <QIcon>
#include <QMargins>
#include <QString>

class QWidget;

namespace dialogstyle {

// Whether the widget is shown under the dark theme: its window's theme mode, or for a widget
// outside any window context a dark window colour.
bool isDark(const QWidget* widget);

// The mask laid under every dialog.
inline QColor maskColor(bool dark) { return dark ? QColor::fromRgba(0x73000000) : QColor::fromRgba(0x1F000000); }

inline QColor dialogBackground(bool dark) { return dark ? QColor::fromRgba(0xFF18191E) : QColor::fromRgba(0xFFFFFFFF); }
inline QColor dialogBorder(bool dark) { return dark ? QColor::fromRgba(0xFF24252B) : QColor::fromRgba(0xFFEFEFF2); }
inline QColor textColor(bool dark) { return dark ? QColor::fromRgba(0xFFFFFFFF) : QColor::fromRgba(0xDD000000); }
inline QColor fieldFill(bool dark) { return dark ? QColor::fromRgba(0xFF24252B) : QColor::fromRgba(0xFFEFEFF2); }
inline QColor fieldBorder(bool dark) { return dark ? QColor::fromRgba(0xFFE5E5E5) : QColor::fromRgba(0xFFBBBBBB); }
inline QColor hintColor(bool dark) { return dark ? QColor::fromRgba(0x99FFFFFF) : QColor::fromRgba(0xFFAAAAAA); }
inline QColor errorColor(bool dark) { return dark ? QColor::fromRgba(0xFFCF6679) : QColor::fromRgba(0xFFB00020); }
// The primary colour of the light theme; also the password field's eye icon in both themes.
inline QColor primary() { return QColor::fromRgba(0xFF2196F3); }

// Radio buttons drawn the same on both themes: a grey ring, the accent ring when checked.
QString radioStyleSheet();
inline QColor accent() { return QColor::fromRgba(0xFF0071FF); }
constexpr int kCornerRadius = 18;
constexpr int kContentMaxWidth = 500;

inline QMargins titlePadding() { return {24, 24, 24, 0}; }
inline QMargins contentPadding(bool hasActions) { return {24, 24, 24, hasActions ? 20 : 24}; }
inline QMargins actionsPadding() { return {24, 0, 24, 20}; }
// Half of the buttons' 24 left padding lies between two neighbouring buttons.
constexpr int kButtonSpacing = 12;

// Line icons drawn in one colour. Names: "info", "cancel", "check", "hourglass", "shield",
// "lock", "visibility", "visibility_off", "expand_more", "close", "done", "person", "warning".
QIcon icon(const QString& name, const QColor& color, int size = 24);
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);

}  // namespace dialogstyle
