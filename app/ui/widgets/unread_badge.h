#pragma once
// Unread-message badges.

#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "ui/pictures.h"

#include <QDebug>
#include <QPointer>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class QLabel;
class WindowContext;

// ---- Badges ----

// A red circle of diameter `size` with the count in white, hidden while the count is below 1 (no
// count counts as 0). It follows the observable.
class UnreadBadge : public QWidget {
    Q_OBJECT
public:
    UnreadBadge(Observable<int>* count, int size = 16, int fontSize = 10, QWidget* parent = nullptr);
    int count() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QPointer<Observable<int>> _count;
    int _size;
    int _fontSize;
};

QWidget* unreadMessageCountBuilder(Observable<int>* count, int size = 16, int fontSize = 10);
// The icon with a 12-pixel badge (font 8) pinned to its top right corner.
QWidget* unreadTopRightBuilder(Observable<int>* count, const QIcon& icon = chatIcon(), int iconSize = 24);
