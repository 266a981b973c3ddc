#include "ui/pictures.h"

#include "models/windows/desktop_tab_controller.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

QPixmap renderSvg(const QString& path, int size) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size <= 0) return {};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QImage readPng(const QString& path) {
    // Told the format, with no guessing from the content: a reader that guesses asks every image
    // plugin (and so loads each, with its libraries) before it settles on the built-in PNG reader.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap loadIconFrom(const QString& pngPath, const QString& svgFallback, int size) {
    // Read as an image, not as a pixmap: a pixmap read from a file stays in the pixmap cache at
    // its full size (the logo's 256 x 256 for the life of the program), where only the scaled
    // picture is shown.
    const QImage logo = readPng(pngPath);
    if (!logo.isNull())
        return QPixmap::fromImage(logo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return renderSvg(svgFallback, size);
}

QPixmap loadIcon(int size) {
    return loadIconFrom(QStringLiteral(":/assets/pallisant_logo.png"), QStringLiteral(":/assets/icon.svg"), size);
}

QString platformImagePath(const QString& platform) {
    QString x = QStringLiteral("win");
    if (platform == QLatin1String("Mac OS")) x = QStringLiteral("mac");
    else if (platform == QLatin1String("Linux")) x = QStringLiteral("linux");
    else if (platform == QLatin1String("Android")) x = QStringLiteral("android");
    return QStringLiteral(":/assets/") + x + QStringLiteral(".svg");
}

QPixmap getPlatformImage(const QString& platform, int size) {
    if (platform.isEmpty()) {
        QPixmap empty(size, size);
        empty.fill(Qt::transparent);
        return empty;
    }
    return renderSvg(platformImagePath(platform), size);
}

const QPixmap& iconHardDrive() {
    static const QPixmap pm = QPixmap::fromImage(readPng(QStringLiteral(":/assets/hard_drive.png")));
    return pm;
}

QPixmap svgColor(const QPixmap& picture, const std::optional<QColor>& color) {
    if (!color || picture.isNull()) return picture;
    QPixmap out(picture.size());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), *color);
    return out;
}

QIcon chatIcon() { return QIcon(QStringLiteral(":/assets/chat.svg")); }

std::optional<QColor> disabledTextColor(const QWidget* widget, bool enabled) {
    if (enabled) return std::nullopt;
    QColor c = MyTheme::of(widget).titleLarge.color;
    if (!c.isValid()) return std::nullopt;
    c.setAlphaF(c.alphaF() * 0.6);
    return c;
}
