#pragma once
// A frameless window's resize edges: transparent strips laid over the content along the chosen
// edges and corners; pressing one starts the system's resize of the window from that edge.

#include "models/windows/resize_edges.h"

#include <QList>
#include <QWidget>

class DragToResizeArea : public QWidget {
    Q_OBJECT
public:
    DragToResizeArea(QWidget* child, double edgeSize, ResizeEdges edges, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    void setEdgeSize(double size);
    double edgeSize() const { return _edgeSize; }
    // The edge strips (for tests: their geometry and cursor).
    QList<QWidget*> edgeWidgets() const { return _edgeWidgets; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* _child;
    double _edgeSize;
    ResizeEdges _edges;
    QList<QWidget*> _edgeWidgets;
};
