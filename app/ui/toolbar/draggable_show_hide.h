#pragma once
// The toolbar's handle: a drag grip, the full-screen button, the minimise button (in full screen
// only) and the show/hide button, in a row 20 pixels high under the bar. Dragging the grip moves
// the handle along the top edge; the drop stores its place as a fraction of the free width, held
// within the bounds of the local options.

#include "foundation/observable.h"
#include "models/toolbar/toolbar_state.h"

#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class IconMenuButton;
class QHBoxLayout;
class QLabel;

class DraggableShowHide : public QWidget {
    Q_OBJECT
public:
    DraggableShowHide(WindowContext& ctx, QUuid sessionId, Observable<double>* position, Observable<bool>* dragging,
                      ToolbarState* state, std::function<void(bool)> setFullscreen, std::function<void()> minimize,
                      QWidget* parent = nullptr);

    const ToolbarDragBounds& bounds() const { return _bounds; }
    // Re-reads the full-screen and show flags into the buttons.
    void refresh();
    QSize sizeHint() const override;

    // A drag as the grip makes it, for tests: start at a global point, drop at another.
    void dragStart(QPoint globalPos);
    void dragMove(QPoint globalPos);
    void dragEnd(QPoint globalPos);

Q_SIGNALS:
    // While dragging: where the handle's left edge would be, in parent coordinates.
    void dragOffset(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowContext& _ctx;
    QUuid _sessionId;
    QPointer<Observable<double>> _position;
    QPointer<Observable<bool>> _dragging;
    QPointer<ToolbarState> _state;
    std::function<void(bool)> _setFullscreen;
    std::function<void()> _minimize;
    ToolbarDragBounds _bounds;

    QLabel* _grip = nullptr;
    IconMenuButton* _fullscreen = nullptr;
    IconMenuButton* _minimizeButton = nullptr;
    IconMenuButton* _showHide = nullptr;

    QPoint _dragStartGlobal;     // where the pointer took the grip
    QPoint _startTopLeftGlobal;  // the handle's top-left corner then
    QSize _startSize;
};
