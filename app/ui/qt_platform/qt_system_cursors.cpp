#include "ui/qt_platform/qt_system_cursors.h"

#include "foundation/checked_number.h"

#include <QDebug>
#include <QImage>
#include <QPixmap>

void QtSystemCursors::registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double hotx,
                                     double hoty) {
    if (width <= 0 || height <= 0 || qint64(bgra.size()) != qint64(width) * height * 4) {
        qDebug().noquote() << QStringLiteral("Failed to register cursor %1: %2 bytes for %3x%4")
                                  .arg(name)
                                  .arg(bgra.size())
                                  .arg(width)
                                  .arg(height);
        return;
    }
    // The hotspot is the peer's: one that is no pixel position is refused with the cursor.
    const std::optional<int> x = checked::readInt<int>(hotx, "the cursor hotspot", checked::Rounding::Nearest);
    const std::optional<int> y = checked::readInt<int>(hoty, "the cursor hotspot", checked::Rounding::Nearest);
    if (!x || !y) return;
    // B, G, R, A bytes are an ARGB32 word on little-endian machines; copied, the buffer may go.
    const QImage image =
        QImage(reinterpret_cast<const uchar*>(bgra.constData()), width, height, width * 4, QImage::Format_ARGB32).copy();
    _cursors.insert(name, QCursor(QPixmap::fromImage(image), *x, *y));
}

void QtSystemCursors::deleteCursor(const QString& name) { _cursors.remove(name); }

std::optional<QCursor> QtSystemCursors::cursor(const QString& name) const {
    const auto it = _cursors.constFind(name);
    if (it == _cursors.constEnd()) return std::nullopt;
    return *it;
}
