#pragma once
// A view that shows a placeholder until a task gives what to show.

#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "ui/pictures.h"

#include <QDebug>
#include <QPointer>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class QLabel;
class WindowContext;

// ---- Views of a future ----

// An empty box until the task completes with a value, then the builder's view for that value.
// A failure is logged and the box stays empty.
class FutureBox : public QWidget {
    Q_OBJECT
public:
    explicit FutureBox(QWidget* parent = nullptr);
    // Puts the view in the box (replacing none).
    void setView(QWidget* view);
    QWidget* view() const { return _view; }

private:
    QWidget* _view = nullptr;
};

namespace builders_detail {
template <typename T>
QCoro::Task<> fillFutureBox(QPointer<FutureBox> box, QCoro::Task<T> task, std::function<QWidget*(const T&)> builder) {
    try {
        T value = co_await std::move(task);
        if (box && builder) box->setView(builder(value));
    } catch (...) {
        qDebug().noquote() << "Failed to build from a future:" << currentExceptionText();
    }
}
}  // namespace builders_detail

template <typename T>
QWidget* futureBuilder(QCoro::Task<T> task, std::function<QWidget*(const T&)> builder) {
    auto* box = new FutureBox;
    spawn(builders_detail::fillFutureBox<T>(QPointer<FutureBox>(box), std::move(task), std::move(builder)),
          QStringLiteral("build from a future"));
    return box;
}
