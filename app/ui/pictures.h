#pragma once
// The application logo and platform pictures, SVG rendering and tints, the greyed text of disabled controls.

#include "foundation/observable.h"
#include "foundation/spawn.h"

#include <QDebug>
#include <QPointer>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class QLabel;
class WindowContext;

// ---- Pictures ----

// A PNG file or resource read as PNG (a null image when it is not one).
QImage readPng(const QString& path);

// The logo "assets/pallisant_logo.png" at size x size; the SVG "assets/icon.svg" when the PNG
// cannot be loaded.
QPixmap loadIcon(int size);
// Same, from explicit resource paths (the fallback rule on its own).
QPixmap loadIconFrom(const QString& pngPath, const QString& svgFallback, int size);
// "assets/mac.svg" for "Mac OS", "linux" for "Linux", "android" for "Android", "win" otherwise;
// an empty (transparent) picture of that size for the empty name.
QPixmap getPlatformImage(const QString& platform, int size = 50);
QString platformImagePath(const QString& platform);
// The hard-drive picture of drive entries (200 x 200, made once).
const QPixmap& iconHardDrive();
// Renders an SVG resource at size x size (device independent pixels).
QPixmap renderSvg(const QString& path, int size);
// Paints the picture in one colour keeping its shape (source-in); no colour keeps it as it is.
QPixmap svgColor(const QPixmap& picture, const std::optional<QColor>& color);
// The chat icon (used by the unread badge on the chat page).
QIcon chatIcon();

// Nothing when enabled; else the theme's large-title text colour at 60 % opacity.
std::optional<QColor> disabledTextColor(const QWidget* widget, bool enabled);
