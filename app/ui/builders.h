#pragma once
// Small views and helpers that several screens share: the application logo and platform
// pictures, icon tints, the greyed text of disabled controls, unread badges, the blocking
// wrapper, remote tab labels and the fingerprint copy action.

#include "foundation/observable.h"
#include "foundation/spawn.h"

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

// ---- Pictures ----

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

// ---- Views of a future ----

// An empty box until the task completes with a value, then the builder's view for that value.
// A failure is logged and the box stays empty.
class FutureBox : public QWidget {
    Q_OBJECT
public:
    explicit FutureBox(QWidget* parent = nullptr);
    // Puts the view in the box (replacing none).
    void setView(QWidget* view);
    QWidget* view() const { return _view; }

private:
    QWidget* _view = nullptr;
};

namespace builders_detail {
template <typename T>
QCoro::Task<> fillFutureBox(QPointer<FutureBox> box, QCoro::Task<T> task, std::function<QWidget*(const T&)> builder) {
    try {
        T value = co_await std::move(task);
        if (box && builder) box->setView(builder(value));
    } catch (...) {
        qDebug().noquote() << "Failed to build from a future:" << currentExceptionText();
    }
}
}  // namespace builders_detail

template <typename T>
QWidget* futureBuilder(QCoro::Task<T> task, std::function<QWidget*(const T&)> builder) {
    auto* box = new FutureBox;
    spawn(builders_detail::fillFutureBox<T>(QPointer<FutureBox>(box), std::move(task), std::move(builder)),
          QStringLiteral("build from a future"));
    return box;
}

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

// ---- Blocking wrapper ----

// Holds a page's content and keeps it from taking input while the block flag is set: the content
// cannot take the keyboard focus, and with the mask a black layer at 50 % covers it and takes the
// pointer. A pointer entering runs the blocking test; leaving clears the flag at once.
class RemoteBlock : public QWidget {
    Q_OBJECT
public:
    using Test = std::function<QCoro::Task<bool>()>;
    RemoteBlock(Observable<bool>* block, QWidget* child, bool mask, Test use = {}, QWidget* parent = nullptr);
    ~RemoteBlock() override;
    QWidget* child() const { return _child; }
    QWidget* maskLayer() const { return _mask; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QPointer<Observable<bool>> _block;
    QPointer<QWidget> _child;
    QWidget* _mask = nullptr;
    Test _use;
};

QWidget* buildRemoteBlock(Observable<bool>* block, QWidget* child, bool mask, RemoteBlock::Test use = {});

// ---- Tabs and sessions ----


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

// ---- Home tab ----

// The window's tab controller has its first tab selected (false without a controller).
bool isInHomePage(WindowContext& ctx);

// Copies a non-empty fingerprint and toasts it with "Copied"; an empty one toasts "no fingerprints".
void onCopyFingerprint(QWidget* anywhere, const QString& fingerprint);
