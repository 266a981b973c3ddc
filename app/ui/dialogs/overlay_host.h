#pragma once
// Overlays inside a window: dialogs, toasts and menus are entries stacked above a window's (or a
// page's) content, never separate operating-system windows.
//
// An OverlayHost is a child widget that always covers its target and stays above the target's
// other children. Each entry is a widget that fills the host; later entries lie above earlier
// ones. An entry inserted with pointer pass-through ignores the mouse (the content below keeps
// receiving it), like a toast. The host hides itself while it holds no entries.
//
// The keyboard focus comes back with an entry's removal: an entry that held the focus when it went
// hands it to the widget that held it when the entry came, or, when that one is gone, to what
// that one's own entry would have handed it to (a dialog closed over a session's view gives the
// keys back to the view, also when a menu entry of another overlay opened it). When none of them
// is left, the host's target takes it if it takes the focus at all and no other entry that takes
// input is left over it, else nobody holds it.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class OverlayHost : public QWidget {
    Q_OBJECT
public:
    // The host installed on `target`, made on first use.
    static OverlayHost* ensure(QWidget* target);
    // The nearest host for a widget: the one on the widget itself or on its closest ancestor.
    static OverlayHost* of(const QWidget* widget);

    ~OverlayHost() override;

    QWidget* target() const { return parentWidget(); }

    // Takes ownership of `entry`, shows it above every other entry, and returns it.
    QWidget* insert(QWidget* entry, bool passThroughPointer = false);
    // Removes and deletes the entry (no-op for widgets that are not entries of this host).
    void remove(QWidget* entry);
    // Entries from bottom to top.
    QList<QWidget*> entries() const;
    bool contains(const QWidget* entry) const;
    // An entry that covers only part of the host sets a mask on itself and calls this after each
    // change: while every entry has a mask, the host takes only the union of them, so the content
    // below keeps the rest of the pointer input.
    void entryMaskChanged() { syncState(); }

Q_SIGNALS:
    void entriesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayHost(QWidget* target);
    void syncState();
    // What held the focus, nearest first: `focus`, then, when it lies in an overlay entry (of any
    // host), what held it before that entry came, and so on.
    static QList<QPointer<QWidget>> focusChainFrom(QWidget* focus);
    // Gives the focus back to the nearest widget still shown of what held it before `entry` came,
    // when the entry held it as it went. `entry` may be deleted already: it is only a key here.
    void restoreFocusFrom(const QWidget* entry, bool entryHadFocus);
    QList<QPointer<QWidget>> _entries;
    // What held the window's focus when each entry came.
    QHash<const QWidget*, QList<QPointer<QWidget>>> _focusBefore;
};
