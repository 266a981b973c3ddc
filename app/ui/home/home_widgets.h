#pragma once
// The building blocks of the receive-only home page and its set-password dialog, in the page's
// own dark colours whatever the window theme: colours, fonts, labels, line icons, the logo,
// cards. The page's small widgets have files of their own beside this one (flow_layout,
// gradient_area, left_panel, tap_area, elided_text).

#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace home_ui {

inline const QColor kAmber = MyTheme::brand().accent;
inline const QColor kNearBlack = MyTheme::brand().ink;
inline const QColor kPanel = MyTheme::brand().ink;
inline const QColor kCard = QColor::fromRgba(0xFF171B22);
inline const QColor kBorder = QColor::fromRgba(0xFF2D3340);
inline const QColor kGreen = QColor::fromRgba(0xFF2FD27A);
inline const QColor kErrorRed = QColor::fromRgba(0xFFE0525E);
inline const QColor kGrey = QColor::fromRgba(0xFF8A909C);

QString rgba(const QColor& c);
QColor white(double opacity);
QFont pxFont(int pixelSize, int weight = QFont::Normal);
QLabel* label(const QString& text, const QFont& f, const QColor& color, QWidget* parent = nullptr);
// The page's line icons ("badge", "copy", "lock", "settings", "touch", "support", "info"), drawn
// in one colour.
QPixmap homeIcon(const QString& name, const QColor& color, int size, qreal dpr);
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
QPixmap logo(int width, int height);
QLabel* logoLabel(int width, int height, QWidget* parent = nullptr);
// A dark card with a rounded border.
QFrame* card(const QString& objectName, QWidget* parent = nullptr);

// A card of the right area: icon, title and at most three lines of text.
QWidget* featureCard(const QString& icon, const QString& title, const QString& body);

}  // namespace home_ui
