/*
 * Lays out items left to right and starts a new run when the next item would pass the right edge.
 * Both setGeometry and heightForWidth use the same arrange pass, which places items only when
 * asked to, so the height reported for a width matches the placement. The layout owns its items
 * and deletes them on destruction.
 */
#pragma once
// The home page's wrapping row of cards.

#include <QLayout>
#include <QList>
#include <algorithm>

namespace home_ui {

// A row layout that wraps its items onto further runs.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _spacing(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    // An out-of-range index returns null, which ends the destructor's loop once the list is empty.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    // An empty result means the layout does not ask for more room than its items' sizes in either
    // direction.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Each item keeps its size hint. Example: three 220-wide cards with spacing 14 at width 500
    // place at x 0 and 234; the third would start at 468 and end at 688, past 500, so it moves to
    // a new run, and the height is 126 + 14 + 126 = 266.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x(), y = rect.y(), lineHeight = 0;
        for (QLayoutItem* item : _items) {
            const QSize size = item->sizeHint();
            // The x > rect.x() test keeps an item wider than the whole rectangle on its own run
            // instead of wrapping forever.
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + _spacing;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + _spacing;
            lineHeight = std::max(lineHeight, size.height());
        }
        return y + lineHeight - rect.y();
    }
    QList<QLayoutItem*> _items;
    int _spacing;
};

}  // namespace home_ui
