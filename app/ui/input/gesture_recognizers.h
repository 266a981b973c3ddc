#pragma once
// The standard gesture recognisers of a region (tap, double tap, long press, scale), their shared
// bases and the thresholds of the gesture facility. Each recogniser belongs to one GestureHost and
// runs its timers on the host's clock. A handler slot left empty is skipped.

#include "ui/input/gesture_arena.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace GestureThresholds {
constexpr double kTouchSlop = 18;
constexpr double kDoubleTapSlop = 100;
constexpr double kDoubleTapTouchSlop = kTouchSlop;
constexpr qint64 kDoubleTapTimeoutMs = 300;
constexpr qint64 kDoubleTapMinTimeMs = 40;
constexpr qint64 kPressTimeoutMs = 100;
constexpr qint64 kLongPressTimeoutMs = 500;
constexpr double kPanSlop = kTouchSlop * 2;
constexpr double kScaleSlop = kTouchSlop;
constexpr double kPrecisePointerPanSlop = 2;
constexpr double kPrecisePointerScaleSlop = 1;
}  // namespace GestureThresholds

struct TapDownDetails {
    QPointF globalPosition;
    QPointF localPosition;
    PointerKind kind = PointerKind::touch;
};
using TapUpDetails = TapDownDetails;
using LongPressDownDetails = TapDownDetails;

struct DragStartDetails {
    QPointF globalPosition;
    QPointF localPosition;
    std::optional<PointerKind> kind;
};
struct DragUpdateDetails {
    QPointF delta;
    QPointF globalPosition;
    QPointF localPosition;
};
struct DragEndDetails {
    QPointF velocity;  // logical pixels per second
};
struct ScaleStartDetails {
    QPointF focalPoint;
    QPointF localFocalPoint;
    int pointerCount = 0;
};
struct ScaleUpdateDetails {
    int pointerCount = 0;
    QPointF focalPoint;
    QPointF localFocalPoint;
    QPointF focalPointDelta;
    double scale = 1;
};
struct ScaleEndDetails {
    QPointF velocity;
    int pointerCount = 0;
};

double distanceBetween(QPointF a, QPointF b);

class GestureRecognizer : public QObject, public GestureArenaMember {
    Q_OBJECT
public:
    explicit GestureRecognizer(GestureHost* host);
    ~GestureRecognizer() override;

    // Offered every pointer that goes down on the region.
    void addPointer(const GesturePointerEvent& event);
    virtual bool isPointerAllowed(const GesturePointerEvent& event) const;
    virtual void addAllowedPointer(const GesturePointerEvent& event) = 0;
    // Leaves every competition and stops every timer (the region's state is going).
    virtual void dispose();
    // The host went first.
    void detachHost() { _host = nullptr; }
    GestureHost* host() const { return _host; }

protected:
    Clock* clock() const;
    quint64 scheduleOnce(qint64 ms, std::function<void()> fn);
    void cancelTimer(quint64& id);

private:
    GestureHost* _host;
};

// A recogniser that follows one sequence of pointers, with one arena entry per pointer.
class OneSequenceGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;
    void acceptGesture(int) override {}
    void rejectGesture(int) override {}
    void dispose() override;

protected:
    virtual void handleEvent(const GesturePointerEvent& event) = 0;
    virtual void didStopTrackingLastPointer(int pointer) = 0;
    void startTrackingPointer(int pointer);
    void stopTrackingPointer(int pointer);
    void stopTrackingIfPointerNoLongerDown(const GesturePointerEvent& event);
    // Resolves every entry of the sequence.
    void resolve(bool accepted);
    void resolvePointer(int pointer, bool accepted);

private:
    std::map<int, GestureArenaEntry> _entries;
    std::set<int> _trackedPointers;
};

// A recogniser of one primary pointer with an optional deadline and slop tolerances.
class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
    Q_OBJECT
public:
    enum class State { ready, possible, defunct };
    PrimaryPointerGestureRecognizer(GestureHost* host, std::optional<qint64> deadlineMs,
                                    std::optional<double> preAcceptSlop, std::optional<double> postAcceptSlop);
    ~PrimaryPointerGestureRecognizer() override;

    void addAllowedPointer(const GesturePointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;
    State state() const { return _state; }

protected:
    void handleEvent(const GesturePointerEvent& event) override;
    void didStopTrackingLastPointer(int pointer) override;
    virtual void handlePrimaryPointer(const GesturePointerEvent& event) = 0;
    virtual void didExceedDeadline() {}
    std::optional<int> primaryPointer() const { return _primaryPointer; }

private:
    std::optional<qint64> _deadlineMs;
    std::optional<double> _preAcceptSlop;
    std::optional<double> _postAcceptSlop;
    State _state = State::ready;
    std::optional<int> _primaryPointer;
    QPointF _initialPosition;
    bool _gestureAccepted = false;
    quint64 _timer = 0;
};

// A tap of the primary button: tap down when the pointer stayed down for the press deadline or
// when the recogniser won, whichever comes first; tap up and tap after winning and the release.
class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
    Q_OBJECT
public:
    explicit TapGestureRecognizer(GestureHost* host);
    std::function<void(const TapDownDetails&)> onTapDown;
    std::function<void(const TapUpDetails&)> onTapUp;
    std::function<void()> onTap;
    // The tap down was reported, but the tap will not come: another gesture won, the pointer
    // moved too far or was cancelled.
    std::function<void()> onTapCancel;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void addAllowedPointer(const GesturePointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    void handlePrimaryPointer(const GesturePointerEvent& event) override;
    void didExceedDeadline() override;

private:
    void checkDown();
    void checkUp();
    void checkCancel();
    void reset();
    std::optional<GesturePointerEvent> _down;
    std::optional<GesturePointerEvent> _up;
    bool _sentTapDown = false;
    bool _wonArena = false;
};

// A pointer that a tap-based recogniser follows: its arena entry, where and with which buttons it
// went down, and whether the double-tap minimum time has passed since.
class TapTracker {
public:
    TapTracker(GestureRecognizer* owner, Clock* clock, const GesturePointerEvent& down, GestureArenaEntry entry,
               qint64 minTimeMs);
    ~TapTracker();
    TapTracker(const TapTracker&) = delete;
    TapTracker& operator=(const TapTracker&) = delete;

    const int pointer;
    const GestureArenaEntry entry;
    const QPointF initialPosition;
    const int initialButtons;
    const PointerKind kind;

    void startTracking(PointerRouter& router, PointerRouter::Route route);
    void stopTracking(PointerRouter& router);
    bool isTracking() const { return _tracking; }
    bool isWithinGlobalTolerance(const GesturePointerEvent& event, double tolerance) const;
    bool isWithinGlobalTolerance(QPointF position, double tolerance) const;
    bool hasElapsedMinTime() const { return _elapsed; }
    bool hasSameButton(const GesturePointerEvent& event) const { return event.buttons == initialButtons; }

private:
    GestureRecognizer* _owner;
    Clock* _clock;
    quint64 _countdown = 0;
    bool _elapsed = false;
    bool _tracking = false;
};

// Two taps of the primary button close in place and time.
class DoubleTapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit DoubleTapGestureRecognizer(GestureHost* host);
    ~DoubleTapGestureRecognizer() override;
    std::function<void(const TapDownDetails&)> onDoubleTapDown;
    std::function<void()> onDoubleTap;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void addAllowedPointer(const GesturePointerEvent& event) override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override;

private:
    void trackTap(const GesturePointerEvent& event);
    void handleEvent(const GesturePointerEvent& event);
    void reject(TapTracker* tracker);
    void reset();
    void registerFirstTap(TapTracker* tracker);
    void registerSecondTap(TapTracker* tracker);
    void clearTrackers();
    void freezeTracker(TapTracker* tracker);
    void stopDoubleTapTimer();
    std::unique_ptr<TapTracker> take(int pointer);

    std::unique_ptr<TapTracker> _firstTap;
    std::map<int, std::unique_ptr<TapTracker>> _trackers;
    quint64 _doubleTapTimer = 0;
};

// A primary-button press held for the long-press delay without moving.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(GestureHost* host);
    std::function<void(const LongPressDownDetails&)> onLongPressDown;
    std::function<void()> onLongPress;
    std::function<void()> onLongPressUp;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    // The press lasted the delay and won: set before the other members of its competition learn
    // that they lost.
    bool isAccepted() const { return _longPressAccepted; }

protected:
    void handlePrimaryPointer(const GesturePointerEvent& event) override;
    void didExceedDeadline() override;

private:
    bool _longPressAccepted = false;
    int _initialButtons = 0;
};

// Follows the focal point and span of every pointer down (any kind, primary button).
class ScaleGestureRecognizer : public OneSequenceGestureRecognizer {
    Q_OBJECT
public:
    explicit ScaleGestureRecognizer(GestureHost* host);
    std::function<void(const ScaleStartDetails&)> onStart;
    std::function<void(const ScaleUpdateDetails&)> onUpdate;
    std::function<void(const ScaleEndDetails&)> onEnd;

    bool isPointerAllowed(const GesturePointerEvent& event) const override;
    void addAllowedPointer(const GesturePointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    void handleEvent(const GesturePointerEvent& event) override;
    void didStopTrackingLastPointer(int pointer) override;

private:
    enum class State { ready, possible, accepted, started };
    void update();
    bool reconfigure();
    void advance(bool shouldStartIfAccepted, PointerKind kind);
    void dispatchStart();
    double scaleFactor() const;

    State _state = State::ready;
    std::map<int, QPointF> _locations;
    std::map<int, QPointF> _localLocations;
    std::optional<QPointF> _currentFocalPoint;
    QPointF _localFocalPoint;
    QPointF _initialFocalPoint;
    QPointF _delta;
    double _initialSpan = 0;
    double _currentSpan = 0;
    qint64 _lastUpdateMs = 0;
    QPointF _velocity;
};
