#pragma once
// The scroll behaviour of the settings pages: a mouse-wheel step scrolls smoothly, and user input
// (wheel steps, drags of the scroll bar) may move the position only while it is idle, so a
// further wheel step during a running scroll is not taken. Applied to a scroll area as an event
// filter on its viewport; the scroll area keeps its own behaviour otherwise.

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QVariantAnimation;

class DraggableNeverScrollableScrollPhysics : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepDurationMs = 150;

    // Installs itself on `area` (and is owned by it).
    explicit DraggableNeverScrollableScrollPhysics(QAbstractScrollArea* area);

    // Whether user input may move the scroll position now: exactly while it is idle (not being
    // dragged and not animating).
    bool shouldAcceptUserOffset() const;
    bool isScrolling() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> _area;
    QVariantAnimation* _animation;
};
