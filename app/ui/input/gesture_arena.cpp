/*
 * Implements the arena, the router and the host's dispatch order. Each arena lives in a map keyed
 * by pointer and is erased the moment it is decided, which is why late calls (resolve, release,
 * sweep) look it up first and return when it is gone. Deciding copies the member list and erases
 * the arena before calling acceptGesture or rejectGesture. Routing walks a copy of the route list,
 * so callbacks may join, leave or resolve without disturbing the loop.
 */
#include "ui/input/gesture_arena.h"

#include "ui/input/gesture_recognizers.h"

#include <algorithm>

// A default-constructed entry has no manager, so resolving it does nothing.
void GestureArenaEntry::resolve(bool accepted) const {
    if (_arena) _arena->resolve(_pointer, _member, accepted);
}

// The first add for a pointer creates an open arena; members are not deduplicated, so adding one
// twice lists it twice.
GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
    Arena& a = _arenas[pointer];
    a.members.push_back(member);
    return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;
    it->second.isOpen = false;
    tryToResolve(pointer);
}

// A held arena only records the sweep, and release runs it. Otherwise the first member by joining
// order wins: members [tap, doubleTap] give tap acceptGesture and doubleTap rejectGesture.
void GestureArenaManager::sweep(int pointer) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;
    if (it->second.isHeld) {
        it->second.hasPendingSweep = true;
        return;
    }
    const std::vector<GestureArenaMember*> members = it->second.members;
    _arenas.erase(it);
    if (members.empty()) return;
    members.front()->acceptGesture(pointer);
    for (size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer) {
    auto it = _arenas.find(pointer);
    if (it != _arenas.end()) it->second.isHeld = true;
}

void GestureArenaManager::release(int pointer) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;
    it->second.isHeld = false;
    if (it->second.hasPendingSweep) sweep(pointer);
}

// A rejection removes the member before telling it and, once the arena is closed, may leave a
// single winner. An acceptance while open is only remembered (the first one) and takes effect at
// close.
void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, bool accepted) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;  // already decided
    Arena& a = it->second;
    auto pos = std::find(a.members.begin(), a.members.end(), member);
    if (pos == a.members.end()) return;
    if (!accepted) {
        a.members.erase(pos);
        member->rejectGesture(pointer);
        if (!a.isOpen) tryToResolve(pointer);
        return;
    }
    if (a.isOpen) {
        if (!a.eagerWinner) a.eagerWinner = member;
        return;
    }
    resolveInFavorOf(pointer, member);
}

// Nothing is resolved here, so an arena left with one member waits for the next close, resolution
// or sweep.
void GestureArenaManager::forget(GestureArenaMember* member) {
    for (auto& [pointer, a] : _arenas) {
        a.members.erase(std::remove(a.members.begin(), a.members.end(), member), a.members.end());
        if (a.eagerWinner == member) a.eagerWinner = nullptr;
    }
}

// Example: after close, members [a, b] and b rejects, so a remains alone and is accepted. With
// both still in, a remembered eager winner is chosen; otherwise the arena waits for the sweep.
void GestureArenaManager::tryToResolve(int pointer) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;
    Arena& a = it->second;
    if (a.members.size() == 1) {
        GestureArenaMember* last = a.members.front();
        _arenas.erase(it);
        last->acceptGesture(pointer);
    } else if (a.members.empty()) {
        _arenas.erase(it);
    } else if (a.eagerWinner) {
        resolveInFavorOf(pointer, a.eagerWinner);
    }
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner) {
    auto it = _arenas.find(pointer);
    if (it == _arenas.end()) return;
    const std::vector<GestureArenaMember*> members = it->second.members;
    _arenas.erase(it);
    for (GestureArenaMember* m : members)
        if (m != winner) m->rejectGesture(pointer);
    winner->acceptGesture(pointer);
}

// One route per owner and pointer: a second add is ignored and keeps the first callback.
void PointerRouter::addRoute(int pointer, const void* owner, Route route) {
    auto& routes = _routes[pointer];
    for (auto& r : routes)
        if (r.first == owner) return;
    routes.emplace_back(owner, std::move(route));
}

void PointerRouter::removeRoute(int pointer, const void* owner) {
    auto it = _routes.find(pointer);
    if (it == _routes.end()) return;
    auto& routes = it->second;
    routes.erase(std::remove_if(routes.begin(), routes.end(), [owner](const auto& r) { return r.first == owner; }),
                 routes.end());
    if (routes.empty()) _routes.erase(it);
}

// Routes added during this event are not in the copy and first see the next event.
void PointerRouter::route(const GesturePointerEvent& event) {
    auto it = _routes.find(event.pointer);
    if (it == _routes.end()) return;
    const auto copy = it->second;
    for (const auto& [owner, fn] : copy) {
        // A route removed by an earlier callback of this event is skipped.
        auto now = _routes.find(event.pointer);
        if (now == _routes.end()) return;
        const bool present = std::any_of(now->second.begin(), now->second.end(),
                                         [o = owner](const auto& r) { return r.first == o; });
        if (present) fn(event);
    }
}

void PointerRouter::forget(const void* owner) {
    for (auto it = _routes.begin(); it != _routes.end();) {
        auto& routes = it->second;
        routes.erase(std::remove_if(routes.begin(), routes.end(), [owner](const auto& r) { return r.first == owner; }),
                     routes.end());
        it = routes.empty() ? _routes.erase(it) : std::next(it);
    }
}

GestureHost::GestureHost(Clock* clock, QObject* parent) : QObject(parent), _clock(clock) {}

GestureHost::~GestureHost() {
    for (GestureRecognizer* r : _recognizers) r->detachHost();
}

void GestureHost::addRecognizer(GestureRecognizer* recognizer) { _recognizers.push_back(recognizer); }

// Leaves all arenas and routes without deciding them, so the other members keep competing.
void GestureHost::removeRecognizer(GestureRecognizer* recognizer) {
    _recognizers.erase(std::remove(_recognizers.begin(), _recognizers.end(), recognizer), _recognizers.end());
    _arena.forget(recognizer);
    _router.forget(recognizer);
}

// Delta is the move since this pointer's last event: last (10,10) and now (13,14) give (3,4). A
// down, or a pointer seen for the first time, gets zero. Up and cancel forget the position.
void GestureHost::dispatch(const GesturePointerEvent& incoming) {
    using T = GesturePointerEvent::Type;
    GesturePointerEvent event = incoming;
    auto last = _lastPositions.find(event.pointer);
    event.delta = last != _lastPositions.end() && event.type != T::down ? event.position - last->second : QPointF();
    if (event.type == T::up || event.type == T::cancel)
        _lastPositions.erase(event.pointer);
    else
        _lastPositions[event.pointer] = event.position;
    if (event.type == T::down) {
        // Copied so a recogniser added or removed from inside addPointer (onDoubleTapDown runs
        // there) does not disturb the loop.
        const auto recognizers = _recognizers;
        for (GestureRecognizer* r : recognizers) r->addPointer(event);
    }
    // Routing comes before close, so each recogniser sees the down while the arena is still open.
    // It also comes before sweep, so resolutions made on the up are in place when the first
    // remaining member is picked.
    _router.route(event);
    if (event.type == T::down)
        _arena.close(event.pointer);
    else if (event.type == T::up || event.type == T::cancel)
        _arena.sweep(event.pointer);
    if (onEvent) onEvent(event);
}
