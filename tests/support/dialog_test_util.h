#pragma once
// Helpers for driving overlay dialogs in tests: catching a dialog's result and finding the
// dialog views on a window.

#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/dialogs/overlay_host.h"

#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <optional>

namespace dialogtest {

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<DialogResult<T>> result;
    QString error;
};

template <typename T>
QCoro::Task<> collectInto(QCoro::Task<DialogResult<T>> task, std::shared_ptr<Outcome<T>> out) {
    try {
        out->result = co_await std::move(task);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

// Follows a dialog's result; the returned outcome fills in when the dialog completes.
template <typename T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<DialogResult<T>> task) {
    auto out = std::make_shared<Outcome<T>>();
    [[maybe_unused]] auto running = collectInto<T>(std::move(task), out);
    return out;
}

// The dialog entries currently shown on the window's overlay, bottom to top.
inline QList<QWidget*> shownEntries(QWidget* window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OverlayHost* host = OverlayHost::of(window);
    if (!host) {
        host = window->findChild<OverlayHost*>();
        if (!host) return {};
    }
    QList<QWidget*> out;
    for (QWidget* e : host->entries()) {
        if (e->isVisible()) out << e;
    }
    return out;
}

}  // namespace dialogtest
