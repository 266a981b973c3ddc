#pragma once
// The competition of gesture recognisers for pointer sequences, and the routing of a pointer's
// events to the recognisers that follow it.
//
// When a pointer goes down, every recogniser of a GestureHost is offered it in order; those that
// want it join the pointer's arena (an entry) and may track it (a route). The host then routes the
// event and closes the arena. A member resolves its entry as accepted or rejected: the first to
// accept wins and the others are rejected; when all but one have left, the last one wins. When the
// pointer goes up with the arena still open, the first member in joining order wins, unless a
// member holds the arena; the first release of a hold makes that deferred decision. A decided arena
// ignores later resolutions.

#include "models/input/input_pointer.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <map>
#include <vector>

class Clock;
class GestureHost;

struct GesturePointerEvent {
    enum class Type { down, move, up, cancel };
    Type type = Type::down;
    int pointer = 0;
    PointerKind kind = PointerKind::touch;
    int buttons = PointerButtons::primary;
    QPointF position;       // global, logical pixels
    QPointF localPosition;  // in the region
    QPointF delta;          // movement since the pointer's previous event (set by the host)
};

class GestureArenaMember {
public:
    virtual ~GestureArenaMember() = default;
    virtual void acceptGesture(int pointer) = 0;
    virtual void rejectGesture(int pointer) = 0;
};

class GestureArenaManager;

// A member's place in one pointer's arena.
class GestureArenaEntry {
public:
    GestureArenaEntry() = default;
    GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
        : _arena(arena), _pointer(pointer), _member(member) {}
    void resolve(bool accepted) const;
    int pointer() const { return _pointer; }
    bool isValid() const { return _arena != nullptr; }

private:
    GestureArenaManager* _arena = nullptr;
    int _pointer = 0;
    GestureArenaMember* _member = nullptr;
};

class GestureArenaManager {
public:
    GestureArenaEntry add(int pointer, GestureArenaMember* member);
    void close(int pointer);
    void sweep(int pointer);
    void hold(int pointer);
    void release(int pointer);
    void resolve(int pointer, GestureArenaMember* member, bool accepted);
    // A member going away leaves every arena without deciding anything.
    void forget(GestureArenaMember* member);
    bool hasArena(int pointer) const { return _arenas.count(pointer) != 0; }

private:
    struct Arena {
        std::vector<GestureArenaMember*> members;
        bool isOpen = true;
        bool isHeld = false;
        bool hasPendingSweep = false;
        GestureArenaMember* eagerWinner = nullptr;
    };
    void tryToResolve(int pointer);
    void resolveInFavorOf(int pointer, GestureArenaMember* winner);
    std::map<int, Arena> _arenas;
};

// Routes a pointer's events to the callbacks registered for it.
class PointerRouter {
public:
    using Route = std::function<void(const GesturePointerEvent&)>;
    void addRoute(int pointer, const void* owner, Route route);
    void removeRoute(int pointer, const void* owner);
    void route(const GesturePointerEvent& event);
    void forget(const void* owner);

private:
    std::map<int, std::vector<std::pair<const void*, Route>>> _routes;
};

class GestureRecognizer;

// The gesture detector of a region: its recognisers in competition order, the arena, the router
// and the clock their timers run on.
class GestureHost : public QObject {
    Q_OBJECT
public:
    explicit GestureHost(Clock* clock, QObject* parent = nullptr);
    ~GestureHost() override;

    Clock* clock() const { return _clock; }
    GestureArenaManager& arena() { return _arena; }
    PointerRouter& router() { return _router; }

    // Adds a recogniser (kept, not owned) at the end of the competition order.
    void addRecognizer(GestureRecognizer* recognizer);
    void removeRecognizer(GestureRecognizer* recognizer);

    // One pointer event of the region.
    void dispatch(const GesturePointerEvent& event);
    // Told of every event once the recognisers and the competition have handled it.
    std::function<void(const GesturePointerEvent& event)> onEvent;

private:
    Clock* _clock;
    GestureArenaManager _arena;
    PointerRouter _router;
    std::vector<GestureRecognizer*> _recognizers;
    std::map<int, QPointF> _lastPositions;
};
