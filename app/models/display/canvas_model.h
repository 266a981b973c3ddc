#pragma once
// CanvasModel: where and how large the remote screen is drawn in a session's view: the scale,
// the offset of the image's top-left corner in the view area, the scroll style and its scroll
// positions, and whether the scaled image overflows the view. It pans the image with the local
// pointer in the scroll-auto style. The view style ("original", "adaptive") and the scroll style
// ("scrollauto", "scrollbar") are session options of the core; the model only reads them.

#include "foundation/common.h"
#include "foundation/observable.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;


// An applied view style. Equal when the style text and display size are equal and the view
// sizes agree to the hundredth.
struct ViewStyle {
    QString style;
    double width = 0;
    double height = 0;
    int displayWidth = 0;
    int displayHeight = 0;

    static ViewStyle defaultViewStyle() { return ViewStyle{QString(), 1080.0, 720.0, 1080, 720}; }
    // 1 unless "adaptive"; then the smaller of view / display in both directions (1 when a size
    // is 0).
    double scale() const;
    bool operator==(const ViewStyle& other) const;
    // value * 100, rounded half away from zero.
    static qint64 double2Int(double value);
};
size_t qHash(const ViewStyle& style, size_t seed = 0);

// What a scroll view shows of its content: the extents before, inside and after the viewport.
struct ScrollExtents {
    double before = 0;
    double inside = 0;
    double after = 0;
};

// The scroll position source of one direction; the image view attaches its scroll view.
class ScrollController {
public:
    // Reads the attached view's extents; none while no view is attached.
    std::function<std::optional<ScrollExtents>()> attached;
    // before / (before + inside + after), 0 without a view or content.
    double fraction() const;
};

// The window facts the canvas needs; the view sets them (defaults: no size, ratio 1).
struct CanvasViewMetrics {
    std::function<QSizeF()> windowSize;           // logical pixels
    std::function<double()> devicePixelRatio;
};

class CanvasModel : public QObject {
    Q_OBJECT
public:
    explicit CanvasModel(QPointer<FFI> parent);

    double x = 0;
    double y = 0;
    double scale = 1;
    double devicePixelRatio = 1;
    QSizeF size{0, 0};
    QString id;  // the peer id
    const QUuid sessionId;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    ViewStyle lastViewStyle = ViewStyle::defaultViewStyle();
    ScrollController horizontal;
    ScrollController vertical;
    Observable<bool> imageOverflow{false};
    CanvasViewMetrics metrics;

    // Reads the view style from the core and applies it.
    QCoro::Task<> updateViewStyle(bool refreshMousePos = true);
    // In the scroll-bar style: with "original" resets the scroll positions and re-reads them
    // after `delayMs`. Reads the style from the core when none is given.
    QCoro::Task<> tryUpdateScrollStyle(int delayMs, std::optional<QString> style = std::nullopt);
    QCoro::Task<> updateScrollStyle();
    void updateScrollPercent();
    void setScrollPercent(double sx, double sy) {
        scrollX = sx;
        scrollY = sy;
    }
    void resetOffset();
    void clear();
    void moveDesktopMouse(double px, double py);

    int getDisplayWidth() const;
    int getDisplayHeight() const;
    double windowBorderWidth() const;
    double tabBarHeight() const;
    double leftToEdge() const { return windowBorderWidth(); }
    double rightToEdge() const { return windowBorderWidth(); }
    double topToEdge() const { return tabBarHeight() + windowBorderWidth(); }
    double bottomToEdge() const { return windowBorderWidth(); }
    bool cursorEmbedded() const;
    // The window's logical size less the edges, never negative.
    QSizeF viewArea() const;

Q_SIGNALS:
    void changed();

private:
    void resetScroll() { scrollX = scrollY = 0; }
    QPointer<FFI> _parent;
};
