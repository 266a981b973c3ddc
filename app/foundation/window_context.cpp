/*
 * Gives a window its shared objects: attachTo marks the window with a property that points at the
 * context, and `of` walks up the parents until it finds that property.
 */
#include "foundation/window_context.h"

#include <QVariant>
#include <stdexcept>

namespace {
constexpr const char* kContextProperty = "_pallisant_window_context";
}

WindowContext::WindowContext(QObject* parent) : QObject(parent), _clock(Clock::system()) {}

// Resetting the slots drops one owner each; the objects themselves go as _order is emptied from
// the back, so the last one set is released first.
WindowContext::~WindowContext() {
    _platform.reset();
    _globalFfi.reset();
    _state.reset();
    _theme.reset();
    _windowManager.reset();
    _cmWindow.reset();
    while (!_order.empty()) _order.pop_back();
}

void WindowContext::missing(const char* what) {
    throw std::logic_error(std::string("the window context has no ") + what);
}

Kestrine& WindowContext::core() const {
    if (!_core) missing("core");
    return *_core;
}

WindowContext* WindowContext::of(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant v = o->property(kContextProperty);
        // The nearest ancestor carrying the property wins; a value that is not a WindowContext
        // gives null.
        if (v.isValid()) return qobject_cast<WindowContext*>(v.value<QObject*>());
    }
    return nullptr;
}

void WindowContext::attachTo(QObject* window) {
    _window = window;
    if (window) window->setProperty(kContextProperty, QVariant::fromValue<QObject*>(this));
}
