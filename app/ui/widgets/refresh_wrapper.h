#pragma once
// The root of every window, able to rebuild the whole window in place. A rebuild never recreates
// widgets (a session page keeps its state across a language change): it sends a RebuildEvent to
// every widget below the wrapper, depth first, parents before children, and widgets answer it by
// re-reading their texts, theme and flags.

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class WindowContext;

class RebuildEvent : public QEvent {
public:
    RebuildEvent() : QEvent(type()) {}
    static QEvent::Type type();
};

class RefreshWrapper : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(RefreshWrapper* wrapper)>;

    RefreshWrapper(WindowContext* context, Builder builder, QWidget* parent = nullptr);

    // The nearest wrapper enclosing the widget (the widget itself included), or null with a log.
    static RefreshWrapper* of(const QWidget* widget);

    // Rebuilds everything below the wrapper.
    void rebuild();
    QWidget* content() const { return _content; }

Q_SIGNALS:
    // After every widget below has seen the RebuildEvent.
    void rebuilt();

private:
    QPointer<WindowContext> _context;
    QPointer<QWidget> _content;
};

// Rebuilds this window through its root wrapper; logs when the window is not there yet.
void reloadCurrentWindow(WindowContext* context);

// Rebuilds this window, then sends "rebuild" to every sub-window through the window host, in
// the order of their ids, without waiting for the answers.
QCoro::Task<> reloadAllWindows(WindowContext* context);
