#pragma once
// Overlays inside a window: dialogs, toasts and menus are entries stacked above a window's (or a
// page's) content, never separate operating-system windows.
//
// An OverlayHost is a child widget that always covers its target and stays above the target's
// other children. Each entry is a widget that fills the host; later entries lie above earlier
// ones. An entry inserted with pointer pass-through ignores the mouse (the content below keeps
// receiving it), like a toast. The host hides itself while it holds no entries.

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
    QList<QPointer<QWidget>> _entries;
};
