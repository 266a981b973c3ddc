#pragma once
// What the touch gesture region asks of the session's cursor: moving the remote pointer to a place
// of the view, following a finger, the block area, and the other remote windows during a drag. The
// session's cursor model implements it; InputTouchCursor is the plain form kept by the input model
// alone (no block area, no other windows).

#include <QPointF>
#include <optional>

class InputModel;

class TouchCursor {
public:
    virtual ~TouchCursor() = default;
    // Moves the cursor to a position of the view (region coordinates) and sends the matching move;
    // false, and blocked() true, when the point lies in the block area.
    virtual bool move(double x, double y) = 0;
    // Moves the cursor by a finger movement (view pixels).
    virtual void handleTouchMode(QPointF delta, QPointF position) = 0;
    virtual bool shouldBlock(double x, double y) const = 0;
    virtual void trySetRemoteWindowCoords() = 0;
    virtual void clearRemoteWindowCoords() = 0;
    virtual bool blocked() const = 0;
};

class InputTouchCursor final : public TouchCursor {
public:
    explicit InputTouchCursor(InputModel& input) : _input(input) {}
    bool move(double x, double y) override;
    void handleTouchMode(QPointF delta, QPointF position) override;
    bool shouldBlock(double, double) const override { return false; }
    void trySetRemoteWindowCoords() override {}
    void clearRemoteWindowCoords() override {}
    bool blocked() const override { return false; }
    // The remote position last sent, if any.
    std::optional<QPointF> remotePosition() const { return _remote; }

private:
    InputModel& _input;
    std::optional<QPointF> _remote;
};
