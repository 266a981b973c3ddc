#pragma once
// Entries of the in-session toolbar's menus, as data. The entry builders (control, keyboard,
// display, cursor, privacy-mode) return lists of these records; the toolbar's menus in the ui turn
// each record into a menu item of the matching kind. Texts in the records are already translated:
// a builder decides what is translated and what (codec names) is shown as is.

#include "foundation/observable.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// The kinds every toolbar menu is made of. The two icon buttons stand on the bar itself; the
// others are items inside an opened menu.
enum class ToolbarItemKind {
    IconMenuButton,     // an icon on a rounded square that runs an action
    IconSubmenuButton,  // an icon on a rounded square that opens a menu
    SubmenuButton,      // a menu item that opens a submenu
    ToolbarMenuButton,  // a text item; disabled without an action
    CkbMenuButton,      // a checkbox item; disabled without an action
    RdoMenuButton,      // a radio item; disabled without an action
};

// The label of a text entry: a fixed text, or a text read again each time `watch` changes (a
// label that follows a state while its menu is open).
struct TMenuLabel {
    QString text;
    std::function<QString()> read;
    QPointer<ObservableBase> watch;

    TMenuLabel() = default;
    TMenuLabel(QString t) : text(std::move(t)) {}  // NOLINT: a plain text is the usual label
    TMenuLabel(const char* t) : text(QString::fromUtf8(t)) {}  // NOLINT
    static TMenuLabel following(ObservableBase* state, std::function<QString()> reader) {
        TMenuLabel l;
        l.read = std::move(reader);
        l.watch = state;
        l.text = l.read ? l.read() : QString();
        return l;
    }
    QString current() const { return read ? read() : text; }
    bool isDynamic() const { return static_cast<bool>(read); }
};

// A small icon button after a text entry's label (the edit pencil of the OS password entry).
struct TTrailingIcon {
    QString icon;     // asset path, e.g. ":/assets/edit.svg"
    QString tooltip;  // translated
    std::function<void()> onPressed;
};

// A text item: a `ToolbarMenuButton`, or a divider line when `divider` is set.
struct TTextMenu {
    TMenuLabel child;
    std::function<void()> onPressed;  // empty: shown disabled
    std::optional<TTrailingIcon> trailing;
    bool divider = false;

    bool enabled() const { return static_cast<bool>(onPressed); }
    // The divider entry: an empty child, an action that does nothing, the divider flag.
    static TTextMenu dividerEntry() {
        TTextMenu m;
        m.onPressed = [] {};
        m.divider = true;
        return m;
    }
};

// A checkbox item (`CkbMenuButton`).
struct TToggleMenu {
    QString label;
    std::optional<bool> value;           // absent: shown unchecked
    std::function<void(bool)> onChanged;  // empty: shown disabled

    bool enabled() const { return static_cast<bool>(onChanged); }
    bool checked() const { return value.value_or(false); }
    // Runs the change action with the new value; an absent value does nothing.
    void change(std::optional<bool> v) const {
        if (v && onChanged) onChanged(*v);
    }
};

// A radio item (`RdoMenuButton`), selected when its value equals the group value.
struct TRadioMenu {
    QString label;
    QString value;
    QString groupValue;
    std::function<void(const QString&)> onChanged;  // empty: shown disabled

    bool enabled() const { return static_cast<bool>(onChanged); }
    bool selected() const { return value == groupValue; }
    // Runs the change action with the chosen value; an absent value does nothing.
    void change(const std::optional<QString>& v) const {
        if (v && onChanged) onChanged(*v);
    }
};
