/*
 * Lays transparent strips over a child widget at the top-left corner, along the top edge and at
 * the top-right corner, each made only if its ResizeEdges flag is set. Pressing a strip with the
 * left button asks the window's native handle to start a system resize from those edges. The
 * strips are repositioned on every resize and on every edge-size change.
 */
#include "ui/windows/drag_to_resize_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {

class ResizeEdge : public QWidget {
public:
    ResizeEdge(Qt::Edges edges, QWidget* parent) : QWidget(parent), _edges(edges) {
        setAttribute(Qt::WA_NoSystemBackground, true);
        setAttribute(Qt::WA_TranslucentBackground, true);
        // Corners get diagonal cursors; any other edge set is treated as the top strip.
        if (edges == (Qt::TopEdge | Qt::LeftEdge)) setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::TopEdge | Qt::RightEdge)) setCursor(Qt::SizeBDiagCursor);
        else setCursor(Qt::SizeVerCursor);
    }
    Qt::Edges edges() const { return _edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The press is accepted for every button, so it never reaches the content below. Only the
        // left button starts a resize.
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(_edges);
    }

private:
    Qt::Edges _edges;
};

}  // namespace

DragToResizeArea::DragToResizeArea(QWidget* child, double edgeSize, ResizeEdges edges, QWidget* parent)
    : QWidget(parent), _child(child), _edgeSize(edgeSize), _edges(edges) {
    setObjectName(QStringLiteral("dragToResizeArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    auto add = [this](bool on, Qt::Edges e, const char* name) {
        if (!on) return;
        auto* w = new ResizeEdge(e, this);
        w->setObjectName(QString::fromLatin1(name));
        _edgeWidgets << w;
    };
    add(edges.topLeft, Qt::TopEdge | Qt::LeftEdge, "resizeTopLeft");
    add(edges.top, Qt::TopEdge, "resizeTop");
    add(edges.topRight, Qt::TopEdge | Qt::RightEdge, "resizeTopRight");
    place();
}

void DragToResizeArea::setEdgeSize(double size) {
    _edgeSize = size;
    place();
}

void DragToResizeArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DragToResizeArea::place() {
    // The edge size is rounded and clamped at zero, and at zero every strip is hidden. For
    // example, with size 4.6 and width 800, the corners are 5×5 at x 0 and x 795, and the top
    // strip starts at x 5 with width 790.
    const int e = std::max(0, qRound(_edgeSize));
    for (QWidget* w : std::as_const(_edgeWidgets)) {
        const auto edges = static_cast<ResizeEdge*>(w)->edges();
        if (edges == (Qt::TopEdge | Qt::LeftEdge)) w->setGeometry(0, 0, e, e);
        else if (edges == (Qt::TopEdge | Qt::RightEdge)) w->setGeometry(width() - e, 0, e, e);
        else w->setGeometry(e, 0, std::max(0, width() - 2 * e), e);
        w->setVisible(e > 0);
        // Raising keeps the strips above the child, which was added to the layout first.
        w->raise();
    }
}
