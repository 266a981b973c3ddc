#pragma once
// A one-shot completion that a coroutine awaits and another part of the model settles later (a
// read answered by an event, a wait for a job's result). Settling twice keeps the first outcome.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class PendingBase : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _done; }
    QString error() const { return _error; }
    void fail(const QString& error) {
        if (_done) return;
        _done = true;
        _error = error;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

protected:
    void markDone() {
        _done = true;
        Q_EMIT settled();
    }

private:
    bool _done = false;
    QString _error;
};

template <typename T>
class Pending : public PendingBase {
public:
    void complete(T value) {
        if (isDone()) return;
        _value = std::move(value);
        markDone();
    }
    const std::optional<T>& value() const { return _value; }

private:
    std::optional<T> _value;
};

// Waits for the outcome; a failure is thrown as std::runtime_error with the failure's text.
template <typename T>
QCoro::Task<T> awaitPending(std::shared_ptr<Pending<T>> pending) {
    if (!pending->isDone()) co_await qCoro(static_cast<PendingBase*>(pending.get()), &PendingBase::settled);
    if (!pending->value()) throw std::runtime_error(pending->error().toStdString());
    co_return *pending->value();
}
