#pragma once
// Runs a task to its end from a test, spinning the event loop, and gives its value or rethrows
// its failure. A task still running after a generous safety limit throws instead of hanging.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace testawait {

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> drive(QCoro::Task<> task, std::optional<bool>* value, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
        value->emplace(true);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline void spinUntil(const bool& done) {
    QDeadlineTimer limit(60000);
    while (!done && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!done) throw std::runtime_error("task did not finish");
}
}  // namespace detail

template <typename T>
T run(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    [[maybe_unused]] auto driver = detail::drive(std::move(task), &value, &error, &done);
    detail::spinUntil(done);
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void run(QCoro::Task<> task) {
    std::optional<bool> value;
    std::exception_ptr error;
    bool done = false;
    [[maybe_unused]] auto driver = detail::drive(std::move(task), &value, &error, &done);
    detail::spinUntil(done);
    if (error) std::rethrow_exception(error);
}

}  // namespace testawait
