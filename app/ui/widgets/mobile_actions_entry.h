#pragma once
// The floating mobile-actions bar of a session.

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

// ---- Mobile-actions bar ----

// A stored overlay position that was never set.
inline const QPointF kInvalidDraggablePosition(-999999, -999999);
inline constexpr int kMobileActionsWidth = 200;
inline constexpr int kMobileActionsHeight = 45;

// Twice the canvas scale, at least 0.85.
double mobileActionsScale(double canvasScale);
// The bar's place: centred at the bottom when never set, else moved so that the bar lies inside
// the window (not past the right edge, not below the height minus 28, not above or left of 0).
QPointF placeMobileActions(const QPointF& stored, const QSizeF& window, double scale);

// The overlay entry with the draggable back / home / recent-apps / hide bar over a remote page.
// Only the bar takes the pointer; the page below keeps the rest.
class MobileActionsEntry : public QWidget {
    Q_OBJECT
public:
    MobileActionsEntry(std::function<void()> hide, FFI* ffi, QPointF position = kInvalidDraggablePosition,
                       QWidget* parent = nullptr);
    QPointF position() const { return _position; }
    double scale() const;
    QRectF barRect() const;

Q_SIGNALS:
    // The position moved (placed, kept inside the window, or dragged); the position store saves it.
    void positionChanged(QPointF position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    QPointer<FFI> _ffi;
    std::function<void()> _hide;
    QPointF _position;
    std::optional<QPointF> _dragFrom;
    QList<QWidget*> _buttons;
};

QWidget* makeMobileActionsOverlayEntry(std::function<void()> hide, FFI* ffi);
