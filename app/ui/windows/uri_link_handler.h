#pragma once
// Requests for an outgoing session from the command line, from links and from the core's link
// event, and `connect` from a running session. This edition is receive-only: when the core's
// application name is "Pallisant Remote", every request with a kind and a peer id is refused (the
// main window comes to the front with a toast) and nothing opens.
//
// Passwords that arrive in a link or on the command line never reach a log line: every link and
// argument list is logged through redactedLink / redactedRequestArgs.

#include "models/windows/multi_window_manager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;
class WindowContext;

inline constexpr const char* kReceiveOnlyAppName = "Pallisant Remote";
inline constexpr const char* kReceiveOnlyToast = "Este cliente Pallisant apenas recebe acessos.";

struct UriLinkSource {
    QStringList cmdArgs;  // a command line (its first element may be a link of the core's scheme)
    QString uri;          // a link as received
    QString uriString;    // a link text, used when it parses

    static UriLinkSource fromCmdArgs(const QStringList& args) { return {args, {}, {}}; }
    static UriLinkSource fromUri(const QString& link) { return {{}, link, {}}; }
    static UriLinkSource fromUriString(const QString& link) { return {{}, {}, link}; }
};

// True when the request was taken: opened on the next turn, refused, or only brought the main
// window to the front. False when there was nothing to take (no link, a link form without
// request, no kind or no peer id).
bool handleUriLink(WindowContext* ctx, const UriLinkSource& source);

// The link the process was started with (the window host's app links); false when there was none
// or it was not taken.
QCoro::Task<bool> initUniLinks(WindowContext* ctx);

// Follows the links that arrive while the process runs: with handleByUi they go to handleUriLink,
// otherwise to the core (send_url_scheme). A later start's command line is decided at once (the
// refusal goes back to that start) and carried out only when the app links' caller runs its
// verdict. The subscription lasts as long as the returned object.
std::unique_ptr<QObject> listenUniLinks(WindowContext* ctx, bool handleByUi = true);

// Starts a session from any window: the main window opens it itself (connectMainDesktop),
// another window asks the main window ("connect"). The force-relay flag comes from the core's
// answer for the id (options.forceRelay is not read). `caller` is the widget whose focus scope
// lets go of the keyboard afterwards (may be null).
QCoro::Task<> connect(WindowContext* ctx, QWidget* caller, QString id, ConnectOptions options = {});
