/*
 * A buffer gathers typed keys into a search text and starts over after 1500 ms without input. A
 * wrapper widget feeds the buffer every printable key that reaches it or its list, then calls the
 * search or next callback with the buffer's text. It watches the list through an event filter, so
 * it sees keys before the list does and lets them pass on.
 */
#include "ui/widgets/list_search.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

TimeoutStringBuffer::TimeoutStringBuffer(Clock* clock)
    : _clock(clock ? clock : Clock::system()), _duration(_clock->nowMs()) {}

ListSearchAction TimeoutStringBuffer::input(const QString& key) {
    const QString k = key.toLower();
    const qint64 now = _clock->nowMs();
    ListSearchAction action = ListSearchAction::search;
    // Example: 'a' at 0 gives "a" (search) and 'b' at 1000 gives "ab" (search). 'a' at 3000 starts
    // over at "a" (search), and 'a' at 3500 equals the whole text, so it asks for the next match.
    if (now - _duration > kTimeoutMs) {
        _text = k;
    } else if (k != _text) {
        _text += k;
    } else {
        action = ListSearchAction::next;
    }
    _duration = now;
    return action;
}

ListSearchActionListener::ListSearchActionListener(QWidget* child, TimeoutStringBuffer* buffer,
                                                   std::function<void(const QString&)> onNext,
                                                   std::function<void(const QString&)> onSearch, QWidget* parent)
    : QWidget(parent), _child(child), _buffer(buffer), _onNext(std::move(onNext)), _onSearch(std::move(onSearch)) {
    setObjectName(QStringLiteral("listSearchActionListener"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        layout->addWidget(_child);
        _child->installEventFilter(this);
        // Focus given to the wrapper moves to the child, whose key events the filter then sees
        // here.
        setFocusProxy(_child);
    }
}

void ListSearchActionListener::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focused automatically, like the list it wraps.
    QPointer<ListSearchActionListener> self(this);
    // Deferred to the event loop so focus is set after showing completes; the guarded pointer
    // skips a wrapper deleted meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
    });
}

void ListSearchActionListener::handleKey(QKeyEvent* event) {
    const QString text = event->text();
    // Keys with no printable character, such as arrows or Backspace, leave the buffer untouched.
    if (text.isEmpty() || !text.at(0).isPrint() || !_buffer) return;
    switch (_buffer->input(text)) {
        case ListSearchAction::next:
            if (_onNext) _onNext(_buffer->text());
            break;
        case ListSearchAction::search:
            if (_onSearch) _onSearch(_buffer->text());
            break;
    }
}

bool ListSearchActionListener::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _child && event->type() == QEvent::KeyPress) handleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void ListSearchActionListener::keyPressEvent(QKeyEvent* event) {
    // With a child, its filter has seen the key already (this is the key passed on by it).
    if (!_child) handleKey(event);
    QWidget::keyPressEvent(event);
}
