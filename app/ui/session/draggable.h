#pragma once
// Windows of fixed size that float over a remote page at a persisted position and move when the
// user drags them: the chat window and the mobile action bar. A `Draggable` is an overlay entry
// that covers the page; only its window takes the pointer, the page keeps the rest.

#include "models/session/draggable_positions.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ChatModel;
class FFI;

class Draggable : public QWidget {
    Q_OBJECT
public:
    using PanHandler = std::function<void(QPointF delta)>;
    // Makes the window's content, given the drag handler to feed with drag deltas.
    using Builder = std::function<QWidget*(Draggable* draggable, PanHandler onPanUpdate)>;

    Draggable(bool checkKeyboard, DraggableKeyPosition& position, double width, double height, ChatModel* chatModel,
              Builder builder, QWidget* parent = nullptr);

    DraggableKeyPosition& position() const { return *_position; }
    QWidget* child() const { return _child; }
    QRectF windowRect() const;
    void setWindowSize(double width, double height);

    // One drag step: moves by `delta`, kept inside the view, and stores the position.
    void _onPanUpdate(QPointF delta);
    // Keeps the window above a soft keyboard that hides `bottom` pixels of the view, and puts it
    // back where it stood once the keyboard is gone.
    void _checkKeyboard(double bottom);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    bool _checkKeyboardOn;
    QPointer<DraggableKeyPosition> _position;
    double _width;
    double _height;
    QPointer<ChatModel> _chatModel;
    QWidget* _child = nullptr;
    bool _keyboardVisible = false;
    double _savedY = 0;
    double _lastBottom = 0;
};

// The floating bar with back, home and recent apps for a session with an Android peer, and a
// button that hides it.
class DraggableMobileActions : public Draggable {
    Q_OBJECT
public:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 45;

    struct Actions {
        std::function<void()> onBackPressed;
        std::function<void()> onHomePressed;
        std::function<void()> onRecentPressed;
        std::function<void()> onHidePressed;
    };

    DraggableMobileActions(double scale, DraggableKeyPosition& position, Actions actions, QWidget* parent = nullptr);

    double scale() const { return _scale; }
    void setScale(double scale);

    // Twice the canvas scale, at least 0.85.
    static double barScale(double canvasScale);
    // Places the bar for a view of `view`: centred near the bottom when it was never placed, else
    // moved inside the view. Returns the bar's scale.
    static double place(DraggableKeyPosition& position, double canvasScale, QSizeF view);

private:
    double _scale;
};

// The mobile action bar of a session, wired to its input model: back (a right click), home (a
// middle click), recent apps (a long middle press) and hide (turns the session's flag off). It
// places itself after the canvas scale and the page size at every layout.
DraggableMobileActions* makeDraggableMobileActions(FFI& ffi, DraggableKeyPosition& position,
                                                   std::function<void()> hide, QWidget* parent = nullptr);
