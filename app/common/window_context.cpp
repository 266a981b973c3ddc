/*
 * Ties a context to its window through a dynamic property, and finds it again from any widget by
 * walking up the parent chain.
 */
#include "common/window_context.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kContextProperty = "_pallisant_window_context";
}

WindowContext::WindowContext(QObject* parent) : QObject(parent), _clock(Clock::system()) {}

// Clearing the map alone destroys nothing, because _order still holds each object. Popping from
// the back then releases the objects in reverse order of creation, including any that set()
// replaced.
WindowContext::~WindowContext() {
    _objects.clear();
    while (!_order.empty()) _order.pop_back();
}

WindowContext* WindowContext::of(const QWidget* widget) {
    // The nearest widget that carries the property wins, so a window nested inside another one
    // finds its own context.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kContextProperty);
        if (v.isValid()) return qobject_cast<WindowContext*>(v.value<QObject*>());
    }
    return nullptr;
}

void WindowContext::attachTo(QWidget* window) {
    _window = window;
    if (window) window->setProperty(kContextProperty, QVariant::fromValue<QObject*>(this));
}
