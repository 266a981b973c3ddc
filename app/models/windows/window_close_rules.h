#pragma once
// The Close rules of the four window kinds that own tabs or close on request: remote desktop
// and file transfer, port forward, the connection manager, and a window's close request from
// the system. The confirmation they may ask for is a dialog; the interface layer installs it
// once, when the library loads (installCloseConfirmation).

#include "models/windows/desktop_tab_controller.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

// Asked before the window closes: true or none lets it close, false keeps it.
using WindowCloseCallback = std::function<QCoro::Task<std::optional<bool>>()>;

inline const QString kOptionEnableConfirmClosingTabs = QStringLiteral("enable-confirm-closing-tabs");
// The local option "enable-confirm-closing-tabs" (on unless "N").
bool confirmClosingTabsEnabled(WindowContext& ctx);

// The confirmation before closing several tabs: true only when the user confirmed.
using CloseConfirmation = std::function<QCoro::Task<bool>(WindowContext* ctx)>;
void installCloseConfirmation(CloseConfirmation confirmation);
// Asks the installed confirmation; throws std::logic_error when no interface installed one.
QCoro::Task<bool> askCloseConfirmation(WindowContext* ctx);

// Remote desktop and file transfer: fewer than 2 tabs clear at once; otherwise ask first when the
// option is on, clearing only when confirmed.
QCoro::Task<std::optional<bool>> closeSessionTabs(WindowContext* ctx, QPointer<DesktopTabController> controller);
// Port forward: always clears, never asks.
QCoro::Task<std::optional<bool>> closePortForwardTabs(QPointer<DesktopTabController> controller);
// Connection manager: like the session windows, but closes the window instead of clearing.
QCoro::Task<std::optional<bool>> closeConnectionManager(WindowContext* ctx, QPointer<DesktopTabController> controller);

// A window's close request (system close control, taskbar, or Close when closing is prevented).
// The main-kind window leaves the active windows and hides; a sub-window with tabs is shown,
// asks its owner, clears its tabs, then hides and sends "hide" {"id"} to the main window.
QCoro::Task<> onWindowClose(WindowContext* ctx, bool isMainWindow, QPointer<DesktopTabController> controller,
                            WindowCloseCallback onWindowCloseButton);
