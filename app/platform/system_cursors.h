#pragma once
// The desktop's custom pointer facility: pointer shapes registered by name with a B, G, R, A
// pixel buffer and a hotspot, deleted by name. SystemCursors is the interface;
// QtSystemCursors (ui/qt_platform) makes the desktop's pointers from the registered pictures.

#include <QByteArray>
#include <QString>

class SystemCursors {
public:
    virtual ~SystemCursors() = default;
    // Registers (or replaces) the pointer `name`; `bgra` holds width x height pixels, rows
    // width * 4 bytes apart. A buffer of any other size is refused with a log line.
    virtual void registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double hotx,
                                double hoty) = 0;
    virtual void deleteCursor(const QString& name) = 0;
    virtual bool hasCursor(const QString& name) const = 0;
};
