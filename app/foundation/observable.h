#pragma once
// Observable values and lists: the one notification design of the interface. A value or list
// emits `changed` after every effective change; views connect and refresh themselves.

#include <QObject>
#include <QList>
#include <functional>
#include <utility>

class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

template <typename T>
class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ObservableBase(parent), _value(std::move(initial)) {}

    const T& value() const { return _value; }
    const T& operator()() const { return _value; }

    // Sets the value; emits `changed` only when it differs from the current one.
    void set(T v) {
        if constexpr (requires(const T& a, const T& b) { a == b; }) {
            if (_value == v) return;
        }
        _value = std::move(v);
        Q_EMIT changed();
    }
    // Sets the value and always notifies (for values changed in place or without equality).
    void force(T v) {
        _value = std::move(v);
        Q_EMIT changed();
    }
    // Changes the value in place and notifies.
    void update(const std::function<void(T&)>& fn) {
        fn(_value);
        Q_EMIT changed();
    }

private:
    T _value;
};

template <typename T>
class ObservableList : public ObservableBase {
public:
    explicit ObservableList(QObject* parent = nullptr) : ObservableBase(parent) {}

    const QList<T>& items() const { return _items; }
    qsizetype size() const { return _items.size(); }
    qsizetype length() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    const T& at(qsizetype i) const { return _items.at(i); }
    const T& operator[](qsizetype i) const { return _items.at(i); }
    auto begin() const { return _items.cbegin(); }
    auto end() const { return _items.cend(); }

    void append(T v) { _items.append(std::move(v)); Q_EMIT changed(); }
    void insert(qsizetype i, T v) { _items.insert(i, std::move(v)); Q_EMIT changed(); }
    void removeAt(qsizetype i) { _items.removeAt(i); Q_EMIT changed(); }
    void replace(qsizetype i, T v) { _items[i] = std::move(v); Q_EMIT changed(); }
    void assign(QList<T> v) { _items = std::move(v); Q_EMIT changed(); }
    void clear() {
        if (_items.isEmpty()) return;
        _items.clear();
        Q_EMIT changed();
    }
    // Removes every element for which pred is true; notifies once when anything was removed.
    qsizetype removeIf(const std::function<bool(const T&)>& pred) {
        const qsizetype n = _items.removeIf(pred);
        if (n > 0) Q_EMIT changed();
        return n;
    }
    void update(const std::function<void(QList<T>&)>& fn) {
        fn(_items);
        Q_EMIT changed();
    }

private:
    QList<T> _items;
};
