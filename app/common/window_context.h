#pragma once
// Everything that is global to one window instance. Several contexts live in one process and
// share the UI thread; nothing of an instance is a process-wide static.
//
// Subsystems attach their per-window objects with `get<T>()` (made on first use, with the
// context as constructor argument when T accepts one) or through the instance registry.

#include "common/clock.h"
#include "common/consts.h"
#include "common/instance_registry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <QWidget>

class WindowContext : public QObject {
    Q_OBJECT
public:
    explicit WindowContext(QObject* parent = nullptr);
    ~WindowContext() override;

    // The context of the window that holds the widget, or null.
    static WindowContext* of(const QWidget* widget);
    // Makes `of` find this context from the window and every widget inside it.
    void attachTo(QWidget* window);
    QWidget* window() const { return _window; }

    // Boot arguments, window id and type, desktop type (set by the entry).
    QStringList bootArgs;
    std::optional<int> windowId;          // a sub-window's id; none in the main window
    std::optional<WindowType> windowType; // a sub-window's kind; none elsewhere
    std::optional<DesktopType> desktopType;

    // Where the core library is looked for (empty: the library search path).
    QString libraryDir;

    InstanceRegistry& registry() { return _registry; }

    Clock* clock() const { return _clock; }
    void setClock(Clock* clock) { _clock = clock ? clock : Clock::system(); }

    // The per-window object of type T, made on first use.
    template <typename T>
    T& get() {
        auto it = _objects.find(std::type_index(typeid(T)));
        if (it != _objects.end()) return *static_cast<T*>(it->second.get());
        std::shared_ptr<T> made;
        if constexpr (std::is_constructible_v<T, WindowContext&>) made = std::make_shared<T>(*this);
        else made = std::make_shared<T>();
        T* raw = made.get();
        _objects.emplace(std::type_index(typeid(T)), made);
        _order.push_back(made);
        return *raw;
    }
    template <typename T>
    T* find() const {
        auto it = _objects.find(std::type_index(typeid(T)));
        return it == _objects.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // Replaces (or sets) the per-window object of type T, e.g. with a test fake.
    template <typename T>
    T& set(std::shared_ptr<T> object) {
        T* raw = object.get();
        _objects[std::type_index(typeid(T))] = object;
        _order.push_back(object);
        return *raw;
    }

private:
    QPointer<QWidget> _window;
    InstanceRegistry _registry;
    Clock* _clock;
    std::unordered_map<std::type_index, std::shared_ptr<void>> _objects;
    std::vector<std::shared_ptr<void>> _order;  // destroyed in reverse order of creation
};
