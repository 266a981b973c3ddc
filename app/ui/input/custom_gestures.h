/*
 * Declares three recognisers that enter a GestureHost's competition next to the standard ones.
 * CustomTouchGestureRecognizer builds on the scale recogniser's tracking and its start, update and
 * end steps. It reports through callbacks named by finger count and remembers the current class
 * and a pending debounce timer. The other two derive from the plain GestureRecognizer, keep a
 * TapTracker per pointer in a map, and act through their own events, timers and arena rejections.
 */
#pragma once
// The region's own recognisers: a continuous touch classified by its number of fingers
// (CustomTouchGestureRecognizer), a tap followed by a held or moved second touch
// (HoldTapMoveGestureRecognizer) and a tap with two fingers (DoubleFinerTapGestureRecognizer).

#include "ui/input/gesture_recognizers.h"

#include <QString>
#include <memory>
#include <set>

enum class GestureState { none, oneFingerPan, twoFingerScale, threeFingerVerticalDrag };
// "GestureState.none" ...
QString toString(GestureState state);

// In the inherited scale logic, a finger added or lifted while a gesture is started sends an end
// and drops back to accepted; the next move or down starts it again with the new finger count.
class CustomTouchGestureRecognizer : public ScaleGestureRecognizer {
    Q_OBJECT
public:
    static constexpr qint64 kStateDebounceMs = 200;
    explicit CustomTouchGestureRecognizer(GestureHost* host);
    ~CustomTouchGestureRecognizer() override;

    std::function<void(const DragStartDetails&)> onOneFingerPanStart;
    std::function<void(const DragUpdateDetails&)> onOneFingerPanUpdate;
    std::function<void(const DragEndDetails&)> onOneFingerPanEnd;
    std::function<void(const ScaleStartDetails&)> onTwoFingerScaleStart;
    std::function<void(const ScaleUpdateDetails&)> onTwoFingerScaleUpdate;
    std::function<void(const ScaleEndDetails&)> onTwoFingerScaleEnd;
    std::function<void(const DragUpdateDetails&)> onThreeFingerVerticalDragUpdate;

    GestureState currentState() const { return _currentState; }
    // Back to no class at once, without the debounce (the touch sequence was cancelled).
    void resetState();
    void dispose() override;

private:
    void onUpdateStep(const ScaleUpdateDetails& d);
    void onEndStep(const ScaleEndDetails& e);
    void onOneFingerStartDebounce(const ScaleUpdateDetails& d);
    void onTwoFingerStartDebounce(const ScaleUpdateDetails& d);
    void startOneFingerPan(const ScaleUpdateDetails& d);
    void startTwoFingerScale(const ScaleUpdateDetails& d);
    static DragUpdateDetails dragUpdate(const ScaleUpdateDetails& d);

    GestureState _currentState = GestureState::none;
    // Timer ids here and in the other classes are 0 when nothing is pending, the value cancelTimer
    // leaves behind.
    quint64 _debounceTimer = 0;
};

class HoldTapMoveGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit HoldTapMoveGestureRecognizer(GestureHost* host);
    ~HoldTapMoveGestureRecognizer() override;

    std::function<void(const DragStartDetails&)> onHoldDragStart;
    std::function<void(const DragUpdateDetails&)> onHoldDragUpdate;
    std::function<void(const DragEndDetails&)> onHoldDragEnd;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void addAllowedPointer(const GesturePointerEvent& event) override;
    // Empty: being chosen by the arena changes no state of this recogniser.
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override;
    bool isStarted() const { return _isStarted; }

private:
    void trackTap(const GesturePointerEvent& event);
    void handleEvent(const GesturePointerEvent& event);
    void registerFirstTap(TapTracker* tracker);
    void registerSecondTap(TapTracker* tracker);
    void resolveHoldDrag();
    void reject(TapTracker* tracker);
    void reset();
    void stopTimers();
    // Returns an owning pointer, so dropping it destroys the tracker, which cancels its
    // minimum-time countdown and removes its route if it still tracks.
    std::unique_ptr<TapTracker> take(int pointer);

    bool _isStarted = false;
    quint64 _firstTapUpTimer = 0;
    quint64 _secondTapDownTimer = 0;
    // Kept apart from _trackers, so anything that walks or clears _trackers does not reach the
    // first tap.
    std::unique_ptr<TapTracker> _firstTap;
    TapTracker* _secondTap = nullptr;  // owned by _trackers
    std::optional<GesturePointerEvent> _lastDownEvent;
    std::map<int, std::unique_ptr<TapTracker>> _trackers;
};

class DoubleFinerTapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit DoubleFinerTapGestureRecognizer(GestureHost* host);
    ~DoubleFinerTapGestureRecognizer() override;

    std::function<void(const TapDownDetails&)> onDoubleFinerTapDown;
    std::function<void(const TapDownDetails&)> onDoubleFinerTap;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void addAllowedPointer(const GesturePointerEvent& event) override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override;

private:
    void handleEvent(const GesturePointerEvent& event);
    void timeoutCheck();
    void resolveTap();
    void reject(int pointer);
    void reset();

    quint64 _firstTapDownTimer = 0;
    std::optional<GesturePointerEvent> _firstDownEvent;
    bool _isWindowOpen = false;
    // A set, so a pointer reported up twice is counted once.
    std::set<int> _upPointers;
    std::map<int, std::unique_ptr<TapTracker>> _trackers;
};
