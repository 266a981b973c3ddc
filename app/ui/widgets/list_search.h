#pragma once
// Type-ahead search in lists: characters typed within 1500 ms of each other form one search
// text; the same single character typed again asks for the next match.

#include "foundation/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

enum class ListSearchAction { search, next };

class TimeoutStringBuffer {
public:
    static constexpr qint64 kTimeoutMs = 1500;

    explicit TimeoutStringBuffer(Clock* clock = Clock::system());

    // Takes one typed key (compared in lower case) and tells what to do with the text.
    ListSearchAction input(const QString& key);
    const QString& text() const { return _text; }

private:
    Clock* _clock;
    QString _text;
    qint64 _duration;  // time of the last input
};

// Wraps a list view: every typed character reaching the wrapper or the child feeds the buffer;
// `onSearch` or `onNext` then receives the buffer's text. Keys without a character are ignored
// and every key goes on to the list as usual.
class ListSearchActionListener : public QWidget {
    Q_OBJECT
public:
    ListSearchActionListener(QWidget* child, TimeoutStringBuffer* buffer, std::function<void(const QString&)> onNext,
                             std::function<void(const QString&)> onSearch, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    QPointer<QWidget> _child;
    TimeoutStringBuffer* _buffer;
    std::function<void(const QString&)> _onNext;
    std::function<void(const QString&)> _onSearch;
};
