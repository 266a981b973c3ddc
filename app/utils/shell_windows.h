#pragma once
// What start-up, the link handler and `connect` ask of the window bookkeeping: bringing a window
// to the front, the active-window registration of the main window, opening a session of a kind,
// and calling the main window. One narrow seam so that these callers do not depend on how the
// multi-window manager keeps its lists.
//
// Until the multi-window manager is in place, the calls are served here in their least form: a
// per-window set of active ids, and a new hidden sub-window from the window host for every
// session request.

#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

namespace shellwin {

// Brings a window to the front. Without an id (the main window, called in the main window):
// restores it when minimised, then shows it, focuses it and registers window 0 as active. With
// an id (a sub-window, called in that sub-window): focuses it, shows it and tells the main window
// "show" with {"id": id}.
QCoro::Task<> windowOnTop(WindowContext* ctx, std::optional<int> windowId = std::nullopt);

QCoro::Task<> registerActiveWindow(WindowContext* ctx, int windowId);
QCoro::Task<> unregisterActiveWindow(WindowContext* ctx, int windowId);
bool isActiveWindow(WindowContext& ctx, int windowId);

// Session requests, opened through the main window's bookkeeping.
QCoro::Task<> newRemoteDesktop(WindowContext* ctx, QString peerId, std::optional<QString> password,
                               std::optional<bool> forceRelay, std::optional<bool> isSharedPassword,
                               std::optional<QString> switchUuid);
QCoro::Task<> newFileTransfer(WindowContext* ctx, QString peerId, std::optional<QString> password,
                              std::optional<bool> forceRelay, std::optional<bool> isSharedPassword);
QCoro::Task<> newPortForward(WindowContext* ctx, QString peerId, bool isRDP, std::optional<QString> password,
                             std::optional<bool> forceRelay, std::optional<bool> isSharedPassword);

// Sends a method to the main window (window 0) and answers its reply.
QCoro::Task<QVariant> callMain(WindowContext* ctx, QString method, QVariant arg);

}  // namespace shellwin
