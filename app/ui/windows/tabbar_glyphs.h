#pragma once
// The window buttons' glyphs of the "Tabbar" icon set, drawn by the program itself with the
// painter (no font file): each code point keeps its meaning wherever it is used. The drop-down
// arrow, the warning sign and the tab icons of the main window (home, wrench) live beside them.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tabbar_glyph {
constexpr uint kMinimize = 0xE609;
constexpr uint kMaximize = 0xE606;
constexpr uint kRestore = 0xE607;
constexpr uint kClose = 0xE668;
constexpr uint kAdd = 0xE664;
constexpr uint kSettings = 0xE628;
// Glyphs of our own (no code point is fixed for them).
constexpr uint kDropDown = 0xF0001;
constexpr uint kWarning = 0xF0002;
constexpr uint kHomeFilled = 0xF0010;
constexpr uint kHomeOutlined = 0xF0011;
constexpr uint kWrenchFilled = 0xF0012;
constexpr uint kWrenchOutlined = 0xF0013;
constexpr uint kFolder = 0xF0020;
constexpr uint kCheck = 0xF0021;
constexpr uint kScreenShare = 0xF0022;
constexpr uint kInfo = 0xF0023;
constexpr uint kLaunch = 0xF0024;
// The session windows' tab icons: remote desktop, file transfer, port forward.
constexpr uint kMonitorFilled = 0xF0030;
constexpr uint kMonitorOutlined = 0xF0031;
constexpr uint kFileCopyFilled = 0xF0032;
constexpr uint kFileCopyOutlined = 0xF0033;
constexpr uint kForwardFilled = 0xF0034;
constexpr uint kForwardOutlined = 0xF0035;
}  // namespace tabbar_glyph

// Whether the glyph is one this module can draw.
bool isKnownTabbarGlyph(uint glyph);
// Draws the glyph centred in `box` (its size is the glyph size) in one colour.
void paintTabbarGlyph(QPainter& painter, uint glyph, const QRectF& box, const QColor& color);
// The glyph as a picture of size x size logical pixels (device pixel ratio 2).
QPixmap tabbarGlyphPixmap(uint glyph, int size, const QColor& color);
// The glyph as an icon (normal and disabled colours).
QIcon tabbarGlyphIcon(uint glyph, int size, const QColor& color);
