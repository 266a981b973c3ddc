#pragma once
// One item of a session's event stream: an event for the session model (JSON text, or "close"),
// a notice that a display's RGBA frame is ready, or a notice that a display is shown through a
// texture.

#include <QHashFunctions>
#include <QString>
#include <variant>

struct EventToUI_Event {
    QString field0;  // a JSON event map, or "close"
    bool operator==(const EventToUI_Event&) const = default;
};
struct EventToUI_Rgba {
    int field0 = 0;  // display index
    bool operator==(const EventToUI_Rgba&) const = default;
};
struct EventToUI_Texture {
    int field0 = 0;       // display index
    bool field1 = false;  // true for a GPU texture
    bool operator==(const EventToUI_Texture&) const = default;
};

class EventToUI {
public:
    using Value = std::variant<EventToUI_Event, EventToUI_Rgba, EventToUI_Texture>;
    EventToUI() = default;
    EventToUI(EventToUI_Event e) : _v(std::move(e)) {}
    EventToUI(EventToUI_Rgba e) : _v(e) {}
    EventToUI(EventToUI_Texture e) : _v(e) {}

    const Value& value() const { return _v; }
    const EventToUI_Event* event() const { return std::get_if<EventToUI_Event>(&_v); }
    const EventToUI_Rgba* rgba() const { return std::get_if<EventToUI_Rgba>(&_v); }
    const EventToUI_Texture* texture() const { return std::get_if<EventToUI_Texture>(&_v); }

    bool operator==(const EventToUI&) const = default;
    // "EventToUI.event(field0: ...)", "EventToUI.rgba(field0: 0)", "EventToUI.texture(field0: 0, field1: true)"
    QString toString() const;

private:
    Value _v;
};

size_t qHash(const EventToUI& item, size_t seed = 0) noexcept;

template <>
struct std::hash<EventToUI> {
    size_t operator()(const EventToUI& item) const noexcept { return qHash(item); }
};
