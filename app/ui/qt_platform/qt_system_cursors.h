#pragma once
// The desktop's custom pointers: each registered picture becomes a QCursor (pixmap and hotspot)
// that views set by name.

#include "platform/system_cursors.h"

#include <QCursor>
#include <QHash>
#include <optional>

class QtSystemCursors final : public SystemCursors {
public:
    void registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double hotx,
                        double hoty) override;
    void deleteCursor(const QString& name) override;
    bool hasCursor(const QString& name) const override { return _cursors.contains(name); }
    // The pointer registered under the name, or none.
    std::optional<QCursor> cursor(const QString& name) const;

private:
    QHash<QString, QCursor> _cursors;
};
