/*
 * Implements the recogniser base classes and the standard tap, double tap, long press and scale
 * recognisers on top of the host's arena and router. GestureRecognizer registers with its host and
 * runs timers on the host's clock. OneSequenceGestureRecognizer pairs a route with an arena entry
 * for each tracked pointer and returns to ready when the last one stops;
 * PrimaryPointerGestureRecognizer adds one primary pointer, a deadline and slop-based rejection.
 * The double tap recogniser keeps a TapTracker per pointer, holds the first tap's arena across the
 * gap and resolves both taps together.
 */
#include "ui/input/gesture_recognizers.h"

#include "foundation/clock.h"

#include <cmath>

using namespace GestureThresholds;
using Type = GesturePointerEvent::Type;

// Euclidean distance: (0,0) to (3,4) is 5.
double distanceBetween(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// ---- GestureRecognizer

GestureRecognizer::GestureRecognizer(GestureHost* host) : _host(host) {
    // A recogniser without a host joins no competition and schedules its timers on the system
    // clock (see clock()).
    if (_host) _host->addRecognizer(this);
}

GestureRecognizer::~GestureRecognizer() {
    if (_host) _host->removeRecognizer(this);
}

// Called by the host for every down; subclasses narrow isPointerAllowed and decide in
// addAllowedPointer what joining means.
void GestureRecognizer::addPointer(const GesturePointerEvent& event) {
    if (isPointerAllowed(event)) addAllowedPointer(event);
}

bool GestureRecognizer::isPointerAllowed(const GesturePointerEvent&) const { return true; }

void GestureRecognizer::dispose() {
    if (!_host) return;
    _host->arena().forget(this);
    _host->router().forget(this);
}

Clock* GestureRecognizer::clock() const { return _host ? _host->clock() : Clock::system(); }

quint64 GestureRecognizer::scheduleOnce(qint64 ms, std::function<void()> fn) {
    return clock()->schedule(ms, this, std::move(fn));
}

// The id is reset to 0 so a second cancel, or a check such as _doubleTapTimer == 0, sees nothing
// pending.
void GestureRecognizer::cancelTimer(quint64& id) {
    if (id != 0) clock()->cancel(id);
    id = 0;
}

// ---- OneSequenceGestureRecognizer

void OneSequenceGestureRecognizer::dispose() {
    // All remaining entries are rejected before the routes are dropped, so no arena keeps waiting
    // on this recogniser.
    resolve(false);
    if (GestureHost* h = host()) {
        for (int p : std::set<int>(_trackedPointers)) h->router().removeRoute(p, this);
    }
    _trackedPointers.clear();
    GestureRecognizer::dispose();
}

void OneSequenceGestureRecognizer::startTrackingPointer(int pointer) {
    GestureHost* h = host();
    if (!h) return;
    // The route captures this and is removed by stopTrackingPointer, dispose or the destructor's
    // removeRecognizer.
    h->router().addRoute(pointer, this, [this](const GesturePointerEvent& e) { handleEvent(e); });
    _trackedPointers.insert(pointer);
    _entries[pointer] = h->arena().add(pointer, this);
}

// Untracked pointers are ignored; when the set becomes empty the subclass learns which pointer was
// last.
void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer) {
    if (_trackedPointers.erase(pointer) == 0) return;
    if (GestureHost* h = host()) h->router().removeRoute(pointer, this);
    if (_trackedPointers.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const GesturePointerEvent& event) {
    if (event.type == Type::up || event.type == Type::cancel) stopTrackingPointer(event.pointer);
}

// The entries are moved out and cleared first because entry.resolve calls back into acceptGesture
// or rejectGesture, which may resolve again; afterwards further calls find nothing to resolve.
void OneSequenceGestureRecognizer::resolve(bool accepted) {
    const auto entries = std::move(_entries);
    _entries.clear();
    for (const auto& [pointer, entry] : entries) entry.resolve(accepted);
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, bool accepted) {
    auto it = _entries.find(pointer);
    if (it == _entries.end()) return;
    // Copied before erasing for the same reason as in resolve.
    const GestureArenaEntry entry = it->second;
    _entries.erase(it);
    entry.resolve(accepted);
}

// ---- PrimaryPointerGestureRecognizer

PrimaryPointerGestureRecognizer::PrimaryPointerGestureRecognizer(GestureHost* host, std::optional<qint64> deadlineMs,
                                                                 std::optional<double> preAcceptSlop,
                                                                 std::optional<double> postAcceptSlop)
    : OneSequenceGestureRecognizer(host),
      _deadlineMs(deadlineMs),
      _preAcceptSlop(preAcceptSlop),
      _postAcceptSlop(postAcceptSlop) {}

// Cancelled so the deadline lambda, which captures this, never runs after destruction.
PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer() { cancelTimer(_timer); }

// Every allowed pointer is tracked and joins the arena. Only the first one while ready becomes
// primary and starts the deadline; later pointers are just routed so they can be untracked on up.
void PrimaryPointerGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    startTrackingPointer(event.pointer);
    if (_state != State::ready) return;
    _state = State::possible;
    _primaryPointer = event.pointer;
    _initialPosition = event.position;
    _gestureAccepted = false;
    if (_deadlineMs) {
        _timer = scheduleOnce(*_deadlineMs, [this] {
            _timer = 0;
            // The deadline counts only while undecided; acceptance and rejection both cancel the
            // timer.
            if (_state == State::possible) didExceedDeadline();
        });
    }
}

// Slop is measured from the primary pointer's down position, against preAcceptSlop before
// acceptance and postAcceptSlop after. Example: down at (100,100) and a move to (106,108) is 10
// away, so a slop below 10 rejects every entry and untracks the pointer. An unset slop never
// rejects.
void PrimaryPointerGestureRecognizer::handleEvent(const GesturePointerEvent& event) {
    if (_state == State::possible && _primaryPointer && event.pointer == *_primaryPointer) {
        const double moved = distanceBetween(event.position, _initialPosition);
        const bool beyondPre = !_gestureAccepted && _preAcceptSlop && moved > *_preAcceptSlop;
        const bool beyondPost = _gestureAccepted && _postAcceptSlop && moved > *_postAcceptSlop;
        if (event.type == Type::move && (beyondPre || beyondPost)) {
            resolve(false);
            stopTrackingPointer(*_primaryPointer);
        } else {
            handlePrimaryPointer(event);
        }
    }
    // Any tracked pointer, primary or not, is untracked on up or cancel; the last one returns the
    // state to ready.
    stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
    if (_primaryPointer && pointer == *_primaryPointer) {
        cancelTimer(_timer);
        _gestureAccepted = true;
    }
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
    // Defunct lasts until the last tracked pointer stops, so further downs in the same sequence
    // start nothing.
    if (_primaryPointer && pointer == *_primaryPointer && _state == State::possible) {
        cancelTimer(_timer);
        _state = State::defunct;
    }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
    cancelTimer(_timer);
    _state = State::ready;
}

void PrimaryPointerGestureRecognizer::dispose() {
    cancelTimer(_timer);
    OneSequenceGestureRecognizer::dispose();
}

// ---- TapGestureRecognizer

TapGestureRecognizer::TapGestureRecognizer(GestureHost* host)
    : PrimaryPointerGestureRecognizer(host, kPressTimeoutMs, kTouchSlop, kTouchSlop) {}

// Only primary-button pointers are taken, and only if some tap callback is set; a tap recogniser
// with no callbacks never enters an arena.
bool TapGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    return event.buttons == PointerButtons::primary && (onTapDown || onTapUp || onTap);
}

void TapGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    // A new sequence first clears a completed down/up pair. While a sequence runs, _down keeps the
    // first pointer and later pointers are tracked as extras.
    if (state() == State::ready) {
        if (_down && _up) reset();
        _down = event;
    }
    if (_down) PrimaryPointerGestureRecognizer::addAllowedPointer(event);
}

// Up is stored and reported only once the arena is won. A cancel withdraws any tap down already
// sent, and a button change mid-press gives up the tap.
void TapGestureRecognizer::handlePrimaryPointer(const GesturePointerEvent& event) {
    if (event.type == Type::up) {
        _up = event;
        checkUp();
    } else if (event.type == Type::cancel) {
        resolve(false);
        checkCancel();
        reset();
    } else if (event.type == Type::move && _down && event.buttons != _down->buttons) {
        resolve(false);
        if (primaryPointer()) stopTrackingPointer(*primaryPointer());
    }
}

// Holding past the press timeout shows the tap down before the arena has decided.
void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

// checkDown runs before checkUp, so onTapDown always precedes onTapUp. Example: the finger lifts
// while the arena is open, so _up waits; if the sweep then picks this recogniser, onTapDown,
// onTapUp and onTap fire in that order.
void TapGestureRecognizer::acceptGesture(int pointer) {
    PrimaryPointerGestureRecognizer::acceptGesture(pointer);
    if (primaryPointer() && pointer == *primaryPointer()) {
        checkDown();
        _wonArena = true;
        checkUp();
    }
}

void TapGestureRecognizer::rejectGesture(int pointer) {
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
    if (primaryPointer() && pointer == *primaryPointer()) {
        checkCancel();
        reset();
    }
}

// onTapCancel is only sent to pair an onTapDown that was already sent.
void TapGestureRecognizer::checkCancel() {
    if (!_sentTapDown) return;
    _sentTapDown = false;
    if (onTapCancel) onTapCancel();
}

void TapGestureRecognizer::checkDown() {
    if (_sentTapDown || !_down) return;
    _sentTapDown = true;
    if (onTapDown) onTapDown({_down->position, _down->localPosition, _down->kind});
}

void TapGestureRecognizer::checkUp() {
    if (!_wonArena || !_up) return;
    const GesturePointerEvent up = *_up;
    // State is cleared before the callbacks (hence the copy of _up), so a callback that begins
    // another tap starts clean.
    reset();
    if (onTapUp) onTapUp({up.position, up.localPosition, up.kind});
    if (onTap) onTap();
}

void TapGestureRecognizer::reset() {
    _sentTapDown = false;
    _wonArena = false;
    _up.reset();
    _down.reset();
}

// ---- TapTracker

TapTracker::TapTracker(GestureRecognizer* owner, Clock* clock, const GesturePointerEvent& down, GestureArenaEntry e,
                       qint64 minTimeMs)
    : pointer(down.pointer),
      entry(e),
      initialPosition(down.position),
      initialButtons(down.buttons),
      kind(down.kind),
      _owner(owner),
      _clock(clock) {
    // _elapsed turns true minTimeMs after the down; a second tap arriving earlier starts over
    // instead of completing a double tap.
    _countdown = _clock->schedule(minTimeMs, owner, [this] {
        _countdown = 0;
        _elapsed = true;
    });
}

// Routes are keyed by the tracker, not the recogniser, so each tracker removes only its own.
TapTracker::~TapTracker() {
    if (_countdown != 0) _clock->cancel(_countdown);
    if (_tracking && _owner->host()) _owner->host()->router().removeRoute(pointer, this);
}

void TapTracker::startTracking(PointerRouter& router, PointerRouter::Route route) {
    if (_tracking) return;
    _tracking = true;
    router.addRoute(pointer, this, std::move(route));
}

void TapTracker::stopTracking(PointerRouter& router) {
    if (!_tracking) return;
    _tracking = false;
    router.removeRoute(pointer, this);
}

bool TapTracker::isWithinGlobalTolerance(const GesturePointerEvent& event, double tolerance) const {
    return isWithinGlobalTolerance(event.position, tolerance);
}

// Inclusive: a point exactly the tolerance away still counts as within.
bool TapTracker::isWithinGlobalTolerance(QPointF position, double tolerance) const {
    return distanceBetween(position, initialPosition) <= tolerance;
}

// ---- DoubleTapGestureRecognizer

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(GestureHost* host) : GestureRecognizer(host) {}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() { stopDoubleTapTimer(); }

bool DoubleTapGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    // Once a first tap is held, any pointer is let through; addAllowedPointer checks distance,
    // time and button itself.
    if (!_firstTap) return event.buttons == PointerButtons::primary && (onDoubleTapDown || onDoubleTap);
    return true;
}

// With a first tap there are three cases. Too far away: this pointer is ignored and the first tap
// stays. Too early or another button: start over with this down as the new first tap. Otherwise
// the second down is reported and tracked.
void DoubleTapGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    if (_firstTap) {
        if (!_firstTap->isWithinGlobalTolerance(event, kDoubleTapSlop)) return;
        if (!_firstTap->hasElapsedMinTime() || !_firstTap->hasSameButton(event)) {
            reset();
            trackTap(event);
            return;
        }
        if (onDoubleTapDown) onDoubleTapDown({event.position, event.localPosition, event.kind});
    }
    trackTap(event);
}

void DoubleTapGestureRecognizer::trackTap(const GesturePointerEvent& event) {
    GestureHost* h = host();
    if (!h) return;
    // A new tap in progress stops the double-tap timeout; registerFirstTap starts it again when a
    // first tap lifts.
    stopDoubleTapTimer();
    auto tracker = std::make_unique<TapTracker>(this, clock(), event, h->arena().add(event.pointer, this),
                                                kDoubleTapMinTimeMs);
    TapTracker* t = tracker.get();
    _trackers[event.pointer] = std::move(tracker);
    t->startTracking(h->router(), [this](const GesturePointerEvent& e) { handleEvent(e); });
}

void DoubleTapGestureRecognizer::handleEvent(const GesturePointerEvent& event) {
    auto it = _trackers.find(event.pointer);
    if (it == _trackers.end()) return;
    TapTracker* tracker = it->second.get();
    // The first tracker to lift becomes the first tap; with one already held, the next up
    // completes the double tap. Moving beyond the touch slop, or a cancel, rejects that tracker.
    if (event.type == Type::up) {
        if (!_firstTap)
            registerFirstTap(tracker);
        else
            registerSecondTap(tracker);
    } else if (event.type == Type::move) {
        if (!tracker->isWithinGlobalTolerance(event, kDoubleTapTouchSlop)) reject(tracker);
    } else if (event.type == Type::cancel) {
        reject(tracker);
    }
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
    auto it = _trackers.find(pointer);
    if (it != _trackers.end()) {
        reject(it->second.get());
    } else if (_firstTap && _firstTap->pointer == pointer) {
        reject(_firstTap.get());
    }
}

std::unique_ptr<TapTracker> DoubleTapGestureRecognizer::take(int pointer) {
    auto it = _trackers.find(pointer);
    if (it == _trackers.end()) return nullptr;
    std::unique_ptr<TapTracker> t = std::move(it->second);
    _trackers.erase(it);
    return t;
}

void DoubleTapGestureRecognizer::reject(TapTracker* tracker) {
    if (_firstTap && _firstTap.get() == tracker) {
        reset();  // resolves, freezes and releases the first tap
        return;
    }
    std::unique_ptr<TapTracker> owned = take(tracker->pointer);
    if (!owned) return;
    owned->entry.resolve(false);
    freezeTracker(owned.get());
    // A rejected second tap with no other candidate ends the whole attempt, which also releases
    // the first tap.
    if (_firstTap && _trackers.empty()) reset();
}

// The first tap is rejected before its arena is released. If it were released first, the deferred
// sweep could pick this recogniser as the first member and accept it.
void DoubleTapGestureRecognizer::reset() {
    stopDoubleTapTimer();
    if (_firstTap) {
        std::unique_ptr<TapTracker> first = std::move(_firstTap);
        freezeTracker(first.get());
        first->entry.resolve(false);
        if (GestureHost* h = host()) h->arena().release(first->pointer);
    }
    clearTrackers();
}

// The lifted pointer's arena is held, so its sweep waits instead of letting a single-tap
// recogniser win now. The tracker stops routing but is kept as the first tap; it is taken out
// before clearTrackers so only the other trackers are rejected.
void DoubleTapGestureRecognizer::registerFirstTap(TapTracker* tracker) {
    if (_doubleTapTimer == 0) {
        _doubleTapTimer = scheduleOnce(kDoubleTapTimeoutMs, [this] {
            _doubleTapTimer = 0;
            reset();
        });
    }
    if (GestureHost* h = host()) h->arena().hold(tracker->pointer);
    freezeTracker(tracker);
    std::unique_ptr<TapTracker> owned = take(tracker->pointer);
    clearTrackers();
    _firstTap = std::move(owned);
}

void DoubleTapGestureRecognizer::registerSecondTap(TapTracker* tracker) {
    std::unique_ptr<TapTracker> second = take(tracker->pointer);
    // Both acceptances decide their closed arenas at once. The rejections in the following reset
    // then find no arena and do nothing, and releasing the decided pointer is a no-op.
    if (_firstTap) _firstTap->entry.resolve(true);
    second->entry.resolve(true);
    freezeTracker(second.get());
    if (onDoubleTap) onDoubleTap();
    reset();
}

void DoubleTapGestureRecognizer::clearTrackers() {
    std::vector<TapTracker*> all;
    // Collected first because reject erases from the map being walked.
    for (auto& [p, t] : _trackers) all.push_back(t.get());
    for (TapTracker* t : all) reject(t);
}

void DoubleTapGestureRecognizer::freezeTracker(TapTracker* tracker) {
    if (GestureHost* h = host()) tracker->stopTracking(h->router());
}

void DoubleTapGestureRecognizer::stopDoubleTapTimer() { cancelTimer(_doubleTapTimer); }

void DoubleTapGestureRecognizer::dispose() {
    reset();
    GestureRecognizer::dispose();
}

// ---- LongPressGestureRecognizer

LongPressGestureRecognizer::LongPressGestureRecognizer(GestureHost* host)
    : PrimaryPointerGestureRecognizer(host, kLongPressTimeoutMs, kTouchSlop, std::nullopt) {}

bool LongPressGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    return event.buttons == PointerButtons::primary && (onLongPressDown || onLongPress || onLongPressUp);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const GesturePointerEvent& event) {
    switch (event.type) {
    // The primary pointer's own down reaches here too, since the host routes a down after
    // addPointer has added the route.
    case Type::down:
        _initialButtons = event.buttons;
        _longPressAccepted = false;
        if (onLongPressDown) onLongPressDown({event.position, event.localPosition, event.kind});
        break;
    case Type::up:
        // Lifting before the deadline gives up the gesture; lifting after it ends the press with
        // onLongPressUp.
        if (_longPressAccepted) {
            _longPressAccepted = false;
            if (onLongPressUp) onLongPressUp();
        } else {
            resolve(false);
        }
        break;
    case Type::cancel:
        _longPressAccepted = false;
        resolve(false);
        break;
    case Type::move:
        // A button change counts only before acceptance.
        if (event.buttons != _initialButtons && !_longPressAccepted) {
            resolve(false);
            if (primaryPointer()) stopTrackingPointer(*primaryPointer());
        }
        break;
    }
}

void LongPressGestureRecognizer::didExceedDeadline() {
    // Reaching the deadline claims every entry. Marking the gesture accepted switches to the
    // post-accept slop, which is unset here, so later movement no longer rejects.
    _longPressAccepted = true;
    resolve(true);
    if (primaryPointer()) PrimaryPointerGestureRecognizer::acceptGesture(*primaryPointer());
    if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
    // Cleared before the base call so a later up is not taken as the end of an accepted press.
    if (primaryPointer() && pointer == *primaryPointer()) _longPressAccepted = false;
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
}

// ---- ScaleGestureRecognizer

ScaleGestureRecognizer::ScaleGestureRecognizer(GestureHost* host) : OneSequenceGestureRecognizer(host) {}

bool ScaleGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    // No callback check, so a scale recogniser competes for every primary-button down.
    return event.buttons == PointerButtons::primary;
}

void ScaleGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    startTrackingPointer(event.pointer);
    // Only the first pointer of a sequence clears the gesture data; later fingers add to it.
    if (_state == State::ready) {
        _state = State::possible;
        _initialSpan = _currentSpan = 0;
        _locations.clear();
        _localLocations.clear();
        _currentFocalPoint.reset();
        _delta = QPointF();
        _velocity = QPointF();
    }
}

void ScaleGestureRecognizer::handleEvent(const GesturePointerEvent& event) {
    bool didChangeConfiguration = false;
    bool shouldStartIfAccepted = false;
    switch (event.type) {
    case Type::move:
        _locations[event.pointer] = event.position;
        _localLocations[event.pointer] = event.localPosition;
        shouldStartIfAccepted = true;
        break;
    case Type::down:
        _locations[event.pointer] = event.position;
        _localLocations[event.pointer] = event.localPosition;
        didChangeConfiguration = true;
        shouldStartIfAccepted = true;
        break;
    case Type::up:
    case Type::cancel:
        _locations.erase(event.pointer);
        _localLocations.erase(event.pointer);
        didChangeConfiguration = true;
        break;
    }
    // A finger added or lifted rebases the start values in reconfigure; if a started gesture ends
    // there, advance is skipped for this event.
    update();
    if (!didChangeConfiguration || reconfigure()) advance(shouldStartIfAccepted, event.kind);
    stopTrackingIfPointerNoLongerDown(event);
}

// The focal point is the mean position and the span the mean distance from it: fingers at (0,0)
// and (10,0) give focal (5,0) and span 5. Velocity is the focal delta per second, so (2,0) in 20
// ms gives (100,0). It stays unchanged when no time passed or there was no previous focal point.
void ScaleGestureRecognizer::update() {
    const std::optional<QPointF> previous = _currentFocalPoint;
    const int count = int(_locations.size());
    QPointF focal, localFocal;
    for (const auto& [p, pos] : _locations) focal += pos;
    for (const auto& [p, pos] : _localLocations) localFocal += pos;
    if (count > 0) {
        focal /= count;
        localFocal /= count;
    }
    _currentFocalPoint = focal;
    _localFocalPoint = localFocal;
    _delta = previous ? focal - *previous : QPointF();
    double span = 0;
    for (const auto& [p, pos] : _locations) span += distanceBetween(focal, pos);
    _currentSpan = count > 0 ? span / count : 0;
    const qint64 now = clock()->nowMs();
    const qint64 dt = now - _lastUpdateMs;
    if (dt > 0 && previous) _velocity = _delta * (1000.0 / double(dt));
    _lastUpdateMs = now;
}

// Rebasing keeps an added finger from being read as scaling. A started gesture ends and drops to
// accepted, so the next move or down starts it again.
bool ScaleGestureRecognizer::reconfigure() {
    _initialFocalPoint = _currentFocalPoint.value_or(QPointF());
    _initialSpan = _currentSpan;
    if (_state == State::started) {
        if (onEnd) onEnd({_velocity, int(_locations.size())});
        _state = State::accepted;
        return false;
    }
    return true;
}

// A single finger has span 0, so the factor stays 1; a span growing from 5 to 10 gives 2.0.
double ScaleGestureRecognizer::scaleFactor() const { return _initialSpan > 0 ? _currentSpan / _initialSpan : 1.0; }

void ScaleGestureRecognizer::advance(bool shouldStartIfAccepted, PointerKind kind) {
    if (_state == State::ready) _state = State::possible;
    if (_state == State::possible) {
        // Mouse pointers use the precise slops, all other kinds the touch ones.
        const bool precise = kind == PointerKind::mouse;
        const double panSlop = precise ? kPrecisePointerPanSlop : kPanSlop;
        const double scaleSlop = precise ? kPrecisePointerScaleSlop : kScaleSlop;
        const double spanDelta = std::abs(_currentSpan - _initialSpan);
        const double focalDelta = distanceBetween(_currentFocalPoint.value_or(QPointF()), _initialFocalPoint);
        // While possible, the gesture claims its arenas once the span or the focal point has moved
        // past its slop since the last rebase.
        if (spanDelta > scaleSlop || focalDelta > panSlop) resolve(true);
    } else if (_state == State::accepted || _state == State::started) {
        // Repeated so a finger added after acceptance has its new entry claimed too; otherwise the
        // entries are already empty and nothing happens.
        resolve(true);
    }
    // A gesture back in accepted after a finger change starts again only on a move or down, not on
    // the up that ended it.
    if (_state == State::accepted && shouldStartIfAccepted) {
        _state = State::started;
        dispatchStart();
    }
    if (_state == State::started && onUpdate) {
        onUpdate({int(_locations.size()), _currentFocalPoint.value_or(QPointF()), _localFocalPoint, _delta,
                  scaleFactor()});
    }
}

void ScaleGestureRecognizer::dispatchStart() {
    if (onStart) onStart({_currentFocalPoint.value_or(QPointF()), _localFocalPoint, int(_locations.size())});
}

// When resolve(true) in advance wins a closed arena, this runs inside that call, so onStart comes
// before the update sent later in the same advance.
void ScaleGestureRecognizer::acceptGesture(int) {
    if (_state == State::possible) {
        _state = State::started;
        dispatchStart();
    }
}

// Losing a pointer only stops tracking it; losing the last one ends the sequence through
// didStopTrackingLastPointer.
void ScaleGestureRecognizer::rejectGesture(int pointer) { stopTrackingPointer(pointer); }

void ScaleGestureRecognizer::didStopTrackingLastPointer(int) {
    // A sequence that was never accepted gives up whatever entries remain before returning to
    // ready.
    if (_state == State::possible) resolve(false);
    _state = State::ready;
}
