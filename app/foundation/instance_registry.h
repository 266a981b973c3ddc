#pragma once
// The per-window instance registry: objects registered under a text tag and looked up by tag and
// type. Permanent entries survive clear(); deleting is the owner's business (the registry owns
// what it was given as unique_ptr).

#include <QHash>
#include <QString>
#include <any>
#include <memory>

class InstanceRegistry {
public:
    template <typename T>
    T* put(const QString& tag, std::unique_ptr<T> object, bool permanent = false) {
        T* raw = object.get();
        _entries.insert(tag, Entry{std::shared_ptr<void>(std::move(object)), typeid(T).hash_code(), permanent});
        return raw;
    }

    // The object under the tag when it exists and has type T, else null.
    template <typename T>
    T* find(const QString& tag) const {
        auto it = _entries.constFind(tag);
        if (it == _entries.cend() || it->type != typeid(T).hash_code()) return nullptr;
        return static_cast<T*>(it->object.get());
    }

    // The object under the tag, created with make() when absent.
    template <typename T, typename Make>
    T* findOrPut(const QString& tag, Make make, bool permanent = false) {
        if (T* existing = find<T>(tag)) return existing;
        return put<T>(tag, make(), permanent);
    }

    // Registers an object that its creator shares; the entry keeps it alive as well.
    template <typename T>
    T* putShared(const QString& tag, std::shared_ptr<T> object, bool permanent = false) {
        T* raw = object.get();
        _entries.insert(tag, Entry{std::shared_ptr<void>(std::move(object)), typeid(T).hash_code(), permanent});
        return raw;
    }

    // The entry's object as a shared handle (null when the tag is free), to compare later.
    std::shared_ptr<void> handle(const QString& tag) const {
        auto it = _entries.constFind(tag);
        return it == _entries.cend() ? nullptr : it->object;
    }

    // Removes the entry only when it still holds that very object: a late removal by an old owner
    // leaves a newer object under the same tag alone.
    bool removeIfSame(const QString& tag, const std::shared_ptr<void>& object) {
        auto it = _entries.find(tag);
        if (!object || it == _entries.end() || it->object != object) return false;
        _entries.erase(it);
        return true;
    }

    bool contains(const QString& tag) const { return _entries.contains(tag); }
    bool remove(const QString& tag) { return _entries.remove(tag) > 0; }

    // Removes every entry that is not permanent.
    void clear() {
        for (auto it = _entries.begin(); it != _entries.end();) {
            if (it->permanent) ++it;
            else it = _entries.erase(it);
        }
    }

private:
    struct Entry {
        std::shared_ptr<void> object;
        size_t type = 0;
        bool permanent = false;
    };
    QHash<QString, Entry> _entries;
};
