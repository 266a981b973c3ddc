/*
 * Three gesture recognizers on a host that supplies a gesture arena, a pointer router, a clock and
 * one-shot timers. CustomTouchGestureRecognizer takes scale-gesture updates and sorts them by
 * finger count into a one-finger pan, a two-finger scale or a three-finger vertical drag, with a
 * debounce so that a brief change in the finger count does not flip the state.
 * HoldTapMoveGestureRecognizer recognizes a tap followed by a second press that is held or
 * dragged, tracking each pointer with a TapTracker it owns in _trackers or as _firstTap.
 * DoubleFinerTapGestureRecognizer claims the gesture when exactly two tracked pointers have lifted
 * by the end of a timeout window. The two tap recognizers reject all their entries on reset and
 * dispose, and each recognizer cancels its pending timers when destroyed.
 */
#include "ui/input/custom_gestures.h"

#include <QDebug>
#include <exception>

using namespace GestureThresholds;
using Type = GesturePointerEvent::Type;

// Each state maps to its "GestureState." name. threeFingerVerticalDrag leaves the switch, so every
// path still reaches a return.
QString toString(GestureState state) {
    switch (state) {
    case GestureState::none: return QStringLiteral("GestureState.none");
    case GestureState::oneFingerPan: return QStringLiteral("GestureState.oneFingerPan");
    case GestureState::twoFingerScale: return QStringLiteral("GestureState.twoFingerScale");
    case GestureState::threeFingerVerticalDrag: break;
    }
    return QStringLiteral("GestureState.threeFingerVerticalDrag");
}

// ---- CustomTouchGestureRecognizer

CustomTouchGestureRecognizer::CustomTouchGestureRecognizer(GestureHost* host) : ScaleGestureRecognizer(host) {
    qDebug().noquote() << "CustomTouchGestureRecognizer init";
    // The base class reports through onUpdate and onEnd, and both go to this class's state
    // machine; the lambdas capture this.
    onUpdate = [this](const ScaleUpdateDetails& d) { onUpdateStep(d); };
    onEnd = [this](const ScaleEndDetails& e) { onEndStep(e); };
}

CustomTouchGestureRecognizer::~CustomTouchGestureRecognizer() { cancelTimer(_debounceTimer); }

// Forgets the current gesture at once, with no end callback, and drops any pending debounced
// change.
void CustomTouchGestureRecognizer::resetState() {
    cancelTimer(_debounceTimer);
    _currentState = GestureState::none;
}

void CustomTouchGestureRecognizer::dispose() {
    cancelTimer(_debounceTimer);
    ScaleGestureRecognizer::dispose();
}

// Repackages a scale update as a drag: the focal point's delta, then its global and local
// positions.
DragUpdateDetails CustomTouchGestureRecognizer::dragUpdate(const ScaleUpdateDetails& d) {
    return {d.focalPointDelta, d.focalPoint, d.localFocalPoint};
}

// Each update first cancels any pending debounced switch, may then change the state for the
// current finger count, and finally forwards the update to the callback of whichever state is
// current. Because every update cancels and re-arms the timer, a debounced switch fires only after
// kStateDebounceMs with no update, using the last update's details; until then updates keep going
// to the old state. More than three fingers change nothing.
void CustomTouchGestureRecognizer::onUpdateStep(const ScaleUpdateDetails& d) {
    cancelTimer(_debounceTimer);
    if (d.pointerCount == 1 && _currentState != GestureState::oneFingerPan) {
        onOneFingerStartDebounce(d);
    } else if (d.pointerCount == 2 && _currentState != GestureState::twoFingerScale) {
        onTwoFingerStartDebounce(d);
    } else if (d.pointerCount == 3 && _currentState != GestureState::threeFingerVerticalDrag) {
        // Three fingers switch at once, with no debounce.
        _currentState = GestureState::threeFingerVerticalDrag;
        qDebug().noquote() << "start threeFingerScale";
    }
    switch (_currentState) {
    case GestureState::none: break;
    case GestureState::oneFingerPan:
        if (onOneFingerPanUpdate) onOneFingerPanUpdate(dragUpdate(d));
        break;
    case GestureState::twoFingerScale:
        if (onTwoFingerScaleUpdate) onTwoFingerScaleUpdate(d);
        break;
    case GestureState::threeFingerVerticalDrag:
        if (onThreeFingerVerticalDragUpdate) onThreeFingerVerticalDragUpdate(dragUpdate(d));
        break;
    }
}

void CustomTouchGestureRecognizer::startOneFingerPan(const ScaleUpdateDetails& d) {
    _currentState = GestureState::oneFingerPan;
    if (onOneFingerPanStart) onOneFingerPanStart({d.focalPoint, d.localFocalPoint, std::nullopt});
}

void CustomTouchGestureRecognizer::startTwoFingerScale(const ScaleUpdateDetails& d) {
    _currentState = GestureState::twoFingerScale;
    if (onTwoFingerScaleStart) onTwoFingerScaleStart({d.focalPoint, d.localFocalPoint, d.pointerCount});
}

// From none, a pan starts at once. From a two- or three-finger state, the switch waits
// kStateDebounceMs, so a short one-finger phase after a multi-finger gesture does not start a pan.
void CustomTouchGestureRecognizer::onOneFingerStartDebounce(const ScaleUpdateDetails& d) {
    if (_currentState == GestureState::none) {
        startOneFingerPan(d);
        qDebug().noquote() << "start oneFingerPan";
        return;
    }
    _debounceTimer = scheduleOnce(kStateDebounceMs, [this, d] {
        _debounceTimer = 0;
        startOneFingerPan(d);
        qDebug().noquote() << "debounce start oneFingerPan";
    });
}

// Two fingers start a scale at once, except when coming from the three-finger drag, where the
// switch is debounced.
void CustomTouchGestureRecognizer::onTwoFingerStartDebounce(const ScaleUpdateDetails& d) {
    if (_currentState == GestureState::threeFingerVerticalDrag) {
        _debounceTimer = scheduleOnce(kStateDebounceMs, [this, d] {
            _debounceTimer = 0;
            startTwoFingerScale(d);
            qDebug().noquote() << "debounce start twoFingerScale";
        });
        return;
    }
    startTwoFingerScale(d);
    qDebug().noquote() << "start twoFingerScale";
}

// Reports the end to the current state's callback (the three-finger drag has none), but the state
// returns to none only kStateDebounceMs later. An update that arrives before then cancels that
// timer, so the gesture goes on in its old state.
void CustomTouchGestureRecognizer::onEndStep(const ScaleEndDetails& e) {
    cancelTimer(_debounceTimer);
    switch (_currentState) {
    case GestureState::twoFingerScale:
        qDebug().noquote() << "TwoFingerState.scale onEnd";
        if (onTwoFingerScaleEnd) onTwoFingerScaleEnd(e);
        break;
    case GestureState::oneFingerPan:
        qDebug().noquote() << "TwoFingerState.pan onEnd";
        if (onOneFingerPanEnd) onOneFingerPanEnd({e.velocity});
        break;
    case GestureState::threeFingerVerticalDrag:
        qDebug().noquote() << "ThreeFingerState.vertical onEnd";
        break;
    case GestureState::none: break;
    }
    _debounceTimer = scheduleOnce(kStateDebounceMs, [this] {
        _debounceTimer = 0;
        _currentState = GestureState::none;
    });
}

// ---- HoldTapMoveGestureRecognizer

HoldTapMoveGestureRecognizer::HoldTapMoveGestureRecognizer(GestureHost* host) : GestureRecognizer(host) {}

HoldTapMoveGestureRecognizer::~HoldTapMoveGestureRecognizer() { stopTimers(); }

// Before a first tap is held, only a primary-button press is taken, and only if at least one
// hold-drag callback is set. Once a first tap exists, any pointer may be offered as the second
// press.
bool HoldTapMoveGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    if (!_firstTap) {
        if (event.buttons != PointerButtons::primary) return false;
        if (!onHoldDragStart && !onHoldDragUpdate && !onHoldDragEnd) return false;
    }
    return true;
}

// A second press farther than kDoubleTapSlop from the first tap is ignored. A press that comes too
// soon or uses another button drops the first tap and is tracked as a new first tap.
void HoldTapMoveGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    if (_firstTap) {
        if (!_firstTap->isWithinGlobalTolerance(event, kDoubleTapSlop)) return;
        if (!_firstTap->hasElapsedMinTime() || !_firstTap->hasSameButton(event)) reset();
    }
    trackTap(event);
}

void HoldTapMoveGestureRecognizer::stopTimers() {
    cancelTimer(_firstTapUpTimer);
    cancelTimer(_secondTapDownTimer);
}

// Every tracked press cancels both timers, joins the arena for its pointer and routes that
// pointer's later events to handleEvent. _lastDownEvent keeps the latest press for the pointer
// kind given at hold-drag start.
void HoldTapMoveGestureRecognizer::trackTap(const GesturePointerEvent& event) {
    GestureHost* h = host();
    if (!h) return;
    stopTimers();
    auto tracker = std::make_unique<TapTracker>(this, clock(), event, h->arena().add(event.pointer, this),
                                                kDoubleTapMinTimeMs);
    TapTracker* t = tracker.get();
    _trackers[event.pointer] = std::move(tracker);
    _lastDownEvent = event;
    t->startTracking(h->router(), [this](const GesturePointerEvent& e) { handleEvent(e); });
}

std::unique_ptr<TapTracker> HoldTapMoveGestureRecognizer::take(int pointer) {
    auto it = _trackers.find(pointer);
    if (it == _trackers.end()) return nullptr;
    std::unique_ptr<TapTracker> t = std::move(it->second);
    _trackers.erase(it);
    return t;
}

// The first up turns its press into _firstTap; another up before a second press rejects that
// pointer; the up of the second press ends the hold-drag. A move beyond kTouchSlop rejects the
// first tap's pointer, or starts and updates the hold-drag for the second press.
void HoldTapMoveGestureRecognizer::handleEvent(const GesturePointerEvent& event) {
    auto it = _trackers.find(event.pointer);
    if (it == _trackers.end()) return;
    TapTracker* tracker = it->second.get();
    switch (event.type) {
    case Type::up:
        if (!_firstTap && !_secondTap) {
            registerFirstTap(tracker);
        } else if (!_secondTap) {
            reject(tracker);
        } else if (event.pointer == _secondTap->pointer) {
            if (onHoldDragEnd) onHoldDragEnd({});
            // The second touch is over: its competition is let go, and a hold-drag that had not
            // started yet does not start afterwards.
            cancelTimer(_secondTapDownTimer);
            _secondTap = nullptr;
            _isStarted = false;
            std::unique_ptr<TapTracker> done = take(event.pointer);
            if (GestureHost* h = host()) {
                done->stopTracking(h->router());
                done->entry.resolve(false);
                h->arena().release(done->pointer);
            }
        }
        break;
    case Type::down:
        if (_firstTap && !_secondTap) registerSecondTap(tracker);
        break;
    case Type::move:
        if (!tracker->isWithinGlobalTolerance(event, kTouchSlop)) {
            if (_firstTap && event.pointer == _firstTap->pointer) {
                reject(tracker);
            } else if (_secondTap && event.pointer == _secondTap->pointer) {
                // The first move beyond the slop starts the hold-drag at once, without waiting for
                // the second-press timer.
                if (!_isStarted) resolveHoldDrag();
                if (onHoldDragUpdate) onHoldDragUpdate({event.delta, event.position, event.localPosition});
            }
        }
        break;
    case Type::cancel: reject(tracker); break;
    }
}

// Arms a kDoubleTapTimeoutMs timer that resets everything if no second press comes. The pointer is
// held in the arena, its events stop being routed, and its tracker moves from _trackers into
// _firstTap.
void HoldTapMoveGestureRecognizer::registerFirstTap(TapTracker* tracker) {
    if (_firstTapUpTimer == 0) {
        _firstTapUpTimer = scheduleOnce(kDoubleTapTimeoutMs, [this] {
            _firstTapUpTimer = 0;
            reset();
        });
    }
    GestureHost* h = host();
    if (!h) return;
    h->arena().hold(tracker->pointer);
    tracker->stopTracking(h->router());
    _firstTap = take(tracker->pointer);
}

// A second press ends the first tap's tracking and arms a timer: a press held for
// kDoubleTapTimeoutMs without moving past the slop starts the hold-drag anyway. _secondTap points
// at a tracker that stays owned by _trackers.
void HoldTapMoveGestureRecognizer::registerSecondTap(TapTracker* tracker) {
    GestureHost* h = host();
    if (!h) return;
    if (_firstTap) {
        cancelTimer(_firstTapUpTimer);
        _firstTap->stopTracking(h->router());
        _firstTap.reset();
    }
    if (_secondTapDownTimer == 0) {
        _secondTapDownTimer = scheduleOnce(kDoubleTapTimeoutMs, [this] {
            _secondTapDownTimer = 0;
            resolveHoldDrag();
        });
    }
    h->arena().hold(tracker->pointer);
    _secondTap = tracker;
}

// Accepts the arena entries of whichever taps are still present and reports the start at the
// origin, with the pointer kind of the latest press if there was one.
void HoldTapMoveGestureRecognizer::resolveHoldDrag() {
    cancelTimer(_secondTapDownTimer);
    if (_firstTap) _firstTap->entry.resolve(true);
    if (_secondTap) _secondTap->entry.resolve(true);
    _isStarted = true;
    if (onHoldDragStart)
        onHoldDragStart({QPointF(0, 0), QPointF(0, 0),
                         _lastDownEvent ? std::optional<PointerKind>(_lastDownEvent->kind) : std::nullopt});
}

// Takes ownership of the tracker, whether it is _firstTap or in _trackers, declines its entry,
// stops its routing and then resets everything, so rejecting one pointer abandons the whole
// gesture. A tracker that is not found is ignored, and any exception is logged and not passed on.
void HoldTapMoveGestureRecognizer::reject(TapTracker* tracker) {
    try {
        _isStarted = false;
        std::unique_ptr<TapTracker> owned;
        if (_firstTap && _firstTap.get() == tracker) {
            owned = std::move(_firstTap);
        } else {
            owned = take(tracker->pointer);
        }
        if (!owned) return;
        if (_secondTap == owned.get()) _secondTap = nullptr;
        owned->entry.resolve(false);
        if (GestureHost* h = host()) owned->stopTracking(h->router());
        reset();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to _reject:") << e.what();
    }
}

void HoldTapMoveGestureRecognizer::reset() {
    _isStarted = false;
    stopTimers();
    if (_firstTap) {
        std::unique_ptr<TapTracker> first = std::move(_firstTap);
        first->entry.resolve(false);
        if (GestureHost* h = host()) {
            first->stopTracking(h->router());
            h->arena().release(first->pointer);
        }
    }
    _secondTap = nullptr;
    // Pointers are copied first because reject erases from _trackers and calls reset again; the
    // find skips pointers already removed by such a nested call.
    std::vector<int> pointers;
    for (const auto& [p, t] : _trackers) pointers.push_back(p);
    for (int p : pointers) {
        auto it = _trackers.find(p);
        if (it != _trackers.end()) reject(it->second.get());
    }
}

// A pointer the arena rejects is handled like any other rejection, whether it is still in
// _trackers or is the held first tap.
void HoldTapMoveGestureRecognizer::rejectGesture(int pointer) {
    auto it = _trackers.find(pointer);
    if (it != _trackers.end()) {
        reject(it->second.get());
    } else if (_firstTap && _firstTap->pointer == pointer) {
        reject(_firstTap.get());
    }
}

void HoldTapMoveGestureRecognizer::dispose() {
    reset();
    GestureRecognizer::dispose();
}

// ---- DoubleFinerTapGestureRecognizer

DoubleFinerTapGestureRecognizer::DoubleFinerTapGestureRecognizer(GestureHost* host) : GestureRecognizer(host) {}

DoubleFinerTapGestureRecognizer::~DoubleFinerTapGestureRecognizer() { cancelTimer(_firstTapDownTimer); }

// Takes primary-button presses only, and only when at least one of the two callbacks is set.
bool DoubleFinerTapGestureRecognizer::isPointerAllowed(const GesturePointerEvent& event) const {
    return event.buttons == PointerButtons::primary && (onDoubleFinerTapDown || onDoubleFinerTap);
}

// The first press opens a kDoubleTapTimeoutMs window; each later press before it ends reports
// onDoubleFinerTapDown. Every press is tracked and held in the arena until timeoutCheck or a
// rejection decides it.
void DoubleFinerTapGestureRecognizer::addAllowedPointer(const GesturePointerEvent& event) {
    GestureHost* h = host();
    if (!h) return;
    qDebug().noquote() << QStringLiteral("DoubleFinerTap down, pointer %1").arg(event.pointer);
    if (!_isWindowOpen) {
        _isWindowOpen = true;
        _firstDownEvent = event;
        if (_firstTapDownTimer == 0) {
            _firstTapDownTimer = scheduleOnce(kDoubleTapTimeoutMs, [this] {
                _firstTapDownTimer = 0;
                timeoutCheck();
            });
        }
    } else if (onDoubleFinerTapDown) {
        onDoubleFinerTapDown({event.position, event.localPosition, event.kind});
    }
    auto tracker = std::make_unique<TapTracker>(this, clock(), event, h->arena().add(event.pointer, this),
                                                kDoubleTapMinTimeMs);
    TapTracker* t = tracker.get();
    _trackers[event.pointer] = std::move(tracker);
    t->startTracking(h->router(), [this](const GesturePointerEvent& e) { handleEvent(e); });
    h->arena().hold(event.pointer);
}

// An up is only recorded, and the decision waits for the timeout. A move beyond kTouchSlop, or a
// cancel, rejects only that pointer; the other pointers stay tracked.
void DoubleFinerTapGestureRecognizer::handleEvent(const GesturePointerEvent& event) {
    auto it = _trackers.find(event.pointer);
    if (it == _trackers.end()) return;
    if (event.type == Type::up) {
        qDebug().noquote() << QStringLiteral("DoubleFinerTap up, pointer %1").arg(event.pointer);
        _upPointers.insert(event.pointer);
    } else if ((event.type == Type::move && !it->second->isWithinGlobalTolerance(event, kTouchSlop)) ||
               event.type == Type::cancel) {
        reject(event.pointer);
    }
}

// When the window closes, the tap counts only if exactly two pointers are recorded as lifted; with
// one or three, reset rejects every tracked pointer.
void DoubleFinerTapGestureRecognizer::timeoutCheck() {
    _isWindowOpen = false;
    if (_upPointers.size() == 2)
        resolveTap();
    else
        reset();
    _upPointers.clear();
}

// Reports the tap at the origin with the first press's pointer kind, or touch if there was none,
// then accepts the entry of every tracked pointer, walking a copy of the entries rather than
// _trackers itself.
void DoubleFinerTapGestureRecognizer::resolveTap() {
    if (onDoubleFinerTap)
        onDoubleFinerTap({QPointF(0, 0), QPointF(0, 0), _firstDownEvent ? _firstDownEvent->kind : PointerKind::touch});
    std::vector<GestureArenaEntry> entries;
    for (const auto& [p, t] : _trackers) entries.push_back(t->entry);
    for (const GestureArenaEntry& e : entries) e.resolve(true);
    reset();
}

// Removes the pointer's tracker, declines its arena entry and stops routing its events; an unknown
// pointer is ignored.
void DoubleFinerTapGestureRecognizer::reject(int pointer) {
    auto it = _trackers.find(pointer);
    if (it == _trackers.end()) return;
    std::unique_ptr<TapTracker> t = std::move(it->second);
    _trackers.erase(it);
    t->entry.resolve(false);
    if (GestureHost* h = host()) t->stopTracking(h->router());
}

// Cancels the window timer and rejects every tracked pointer, walking a copy of the keys because
// reject erases from _trackers.
void DoubleFinerTapGestureRecognizer::reset() {
    cancelTimer(_firstTapDownTimer);
    std::vector<int> pointers;
    for (const auto& [p, t] : _trackers) pointers.push_back(p);
    for (int p : pointers) reject(p);
}

void DoubleFinerTapGestureRecognizer::rejectGesture(int pointer) { reject(pointer); }

void DoubleFinerTapGestureRecognizer::dispose() {
    reset();
    GestureRecognizer::dispose();
}
