/*
 * Turns an incoming link, or the command line of a later start of the program, into a session
 * request and opens it. planUriLink decides first: it checks the prefix, converts the arguments,
 * reads the request options, and refuses a receive-only client. It packs the effects into a
 * carryOut closure. handleUriLink runs that closure at once, while the command-line listener hands
 * it to AppLinks to run after the other start has its answer. initUniLinks handles the launch
 * link, listenUniLinks subscribes to later ones, and connect starts a session by id from the main
 * window or any other.
 */
#include "ui/windows/uri_link_handler.h"

#include "models/session/ffi_model.h"

#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "foundation/redact.h"
#include "foundation/spawn.h"
#include "models/windows/uri_links.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "platform/app_links.h"
#include "platform/window_host.h"
#include "models/windows/multi_window_manager.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

namespace {

QString uriPrefix(WindowContext& ctx) {
    try {
        // Any exception from the core becomes an empty prefix: linkOptions then refuses every
        // link, and planUriLink passes command-line arguments through unconverted.
        return ctx.core().mainUriPrefixSync();
    } catch (...) {
        qDebug().noquote() << "Failed to read the link prefix:" << currentExceptionText();
        return QString();
    }
}

// The scheme part of a prefix such as "pallisantremote://", in lower case.
QString schemeOf(const QString& prefixOrLink) {
    const auto colon = prefixOrLink.indexOf(QLatin1Char(':'));
    return colon > 0 ? prefixOrLink.left(colon).toLower() : QString();
}

// The options a link stands for, when it is a link of the core's scheme.
std::optional<QStringList> linkOptions(WindowContext& ctx, const QString& link) {
    const QString scheme = schemeOf(uriPrefix(ctx));
    // Schemes compare case-insensitively through toLower, and an empty prefix scheme refuses every
    // link.
    if (scheme.isEmpty() || schemeOf(link) != scheme) {
        qDebug().noquote() << "uni links: not a link of this program:" << redactedLink(link);
        return std::nullopt;
    }
    return urlLinkToCmdArgs(link);
}

void bringMainToFrontLater(WindowContext* ctx) {
    // The guard is checked inside the callback, and ctx is the timer's context object, so a
    // context destroyed before the next turn brings nothing forward.
    QPointer<WindowContext> guard(ctx);
    // On a later turn: a start that handled the request hides the main window first, and the
    // front-bringing must come after that hide.
    QTimer::singleShot(0, ctx, [guard] {
        if (guard) spawn(windowOnTop(guard, std::nullopt), QStringLiteral("bring the main window on top"));
    });
}

QCoro::Task<> openRequest(QPointer<WindowContext> guard, RequestOptions options) {
    // This runs on a later event-loop turn, so the context may be gone by then.
    if (!guard) co_return;
    KestrineMultiWindowManager& manager = guard->windowManager();
    SessionRequestOptions request;
    request.password = options.password;
    // Null under "forceRelay" unless "--relay" was read.
    if (options.forceRelay) request.forceRelay = true;
    // rdp takes the port-forward path with the rdp flag true; only the remote desktop request
    // carries switchUuid.
    switch (*options.type) {
    case UriLinkType::remoteDesktop:
        request.switchUuid = options.switchUuid;
        co_await manager.newRemoteDesktop(options.id, request);
        break;
    case UriLinkType::fileTransfer:
        co_await manager.newFileTransfer(options.id, request);
        break;
    case UriLinkType::portForward:
    case UriLinkType::rdp:
        co_await manager.newPortForward(options.id, *options.type == UriLinkType::rdp, request);
        break;
    }
}

// What a link or a command line comes to: whether it was taken, the refusal the window shows
// (empty unless refused), and the steps that carry it out. Deciding changes nothing.
struct UriLinkPlan {
    bool taken = false;
    QString refusal;
    // Empty when nothing is to be done; the command-line listener then brings the main window
    // forward itself.
    std::function<void()> carryOut;
};

UriLinkPlan planUriLink(WindowContext* ctx, const UriLinkSource& source) {
    if (!ctx) return {};
    std::optional<QStringList> args;
    // Command-line arguments come before uri, and uri before uriString. If the first argument
    // starts with the core's prefix (any case), that link alone is converted and the other
    // arguments are dropped.
    if (!source.cmdArgs.isEmpty()) {
        const QString prefix = uriPrefix(*ctx);
        const QString& first = source.cmdArgs.first();
        if (!prefix.isEmpty() && first.startsWith(prefix, Qt::CaseInsensitive)) args = urlLinkToCmdArgs(first);
        else args = source.cmdArgs;
    } else if (!source.uri.isEmpty()) {
        args = linkOptions(*ctx, source.uri);
    } else if (!source.uriString.isEmpty()) {
        args = linkOptions(*ctx, source.uriString);
    }
    // No arguments means the source was empty or not a link of this program: not taken, nothing to
    // run.
    if (!args) return {};
    QPointer<WindowContext> guard(ctx);
    // A link of this program with no options is taken and only brings the main window forward.
    if (args->isEmpty()) {
        return {true, QString(), [guard] {
                    if (guard) bringMainToFrontLater(guard.data());
                }};
    }

    const RequestOptions options = readRequestOptions(*args);
    // Options that make no request are not taken and run nothing.
    if (!options.isRequest()) return {};

    QString appName;
    try {
        // The name is read synchronously while deciding; if reading it fails, the request is not
        // taken instead of being opened.
        appName = ctx->core().mainGetAppNameSync();
    } catch (...) {
        qDebug().noquote() << "Failed to read the application name, request not taken:" << currentExceptionText();
        return {};
    }
    if (appName == QLatin1String(kReceiveOnlyAppName)) {
        // The receive-only client takes the request but refuses it. The toast text is also the
        // refusal that the command-line listener passes back to the later start, and the log shows
        // only the redacted arguments.
        return {true, QString::fromUtf8(kReceiveOnlyToast), [guard, shown = redactedRequestArgs(*args).join(QLatin1Char(' '))] {
                    qDebug().noquote() << "uni links: receive-only client, request refused:" << shown;
                    if (!guard) return;
                    bringMainToFrontLater(guard.data());
                    showToast(guard.data(), QString::fromUtf8(kReceiveOnlyToast));
                }};
    }

    return {true, QString(), [guard, options] {
                if (!guard) return;
                // Opening waits for a later turn so the caller returns first; both guard checks
                // drop the request if the context dies in between.
                QTimer::singleShot(0, guard, [guard, options] {
                    if (guard) spawn(openRequest(guard, options), QStringLiteral("open the requested session"));
                });
            }};
}

}  // namespace

bool handleUriLink(WindowContext* ctx, const UriLinkSource& source) {
    const UriLinkPlan plan = planUriLink(ctx, source);
    // Deciding has no effects; here the effects run at once, before returning whether the source
    // was taken.
    if (plan.carryOut) plan.carryOut();
    return plan.taken;
}

QCoro::Task<bool> initUniLinks(WindowContext* ctx) {
    QPointer<WindowContext> guard(ctx);
    try {
        // initialLink or the handling may throw; any exception is logged and counts as not
        // handled.
        const QString link = WindowHost::instance().appLinks().initialLink();
        qDebug().noquote() << "initialLink: " + redactedLink(link);
        if (link.isEmpty() || !guard) co_return false;
        co_return handleUriLink(guard, UriLinkSource::fromUriString(link));
    } catch (...) {
        qDebug().noquote() << "Failed to handle the initial link:" << currentExceptionText();
        co_return false;
    }
}

std::unique_ptr<QObject> listenUniLinks(WindowContext* ctx, bool handleByUi) {
    // The returned object is the context of both connections, so destroying it disconnects them.
    auto subscription = std::make_unique<QObject>();
    QPointer<WindowContext> guard(ctx);
    QObject::connect(&WindowHost::instance().appLinks(), &AppLinks::linkReceived, subscription.get(),
                     [guard, handleByUi](const QString& link) {
                         // Empty links are logged and dropped before the context is even checked.
                         if (link.isEmpty()) {
                             qDebug().noquote() << "uni listen error: uri is empty.";
                             return;
                         }
                         qDebug().noquote() << "uni links received: " + redactedLink(link);
                         if (!guard) return;
                         try {
                             // With handleByUi false, the raw link goes to the core's asynchronous
                             // sendUrlScheme instead of being handled here.
                             if (handleByUi) handleUriLink(guard, UriLinkSource::fromUri(link));
                             else spawn(guard->core().sendUrlScheme(link), QStringLiteral("send the link to the core"));
                         } catch (...) {
                             qDebug().noquote() << "uni links error: " + currentExceptionText();
                         }
                     });
    // A later start of the program: its arguments are a request like the start's own; one
    // without a request brings the main window to the front.
    QObject::connect(&WindowHost::instance().appLinks(), &AppLinks::commandLineReceived, subscription.get(),
                     [guard, handleByUi](const QStringList& args) {
                         qDebug().noquote() << "uni links received command line: " + redactedRequestArgs(args).join(QLatin1Char(' '));
                         // With handleByUi false, command lines of later starts are only logged:
                         // this handler neither refuses nor carries them out.
                         if (!guard || !handleByUi) return;
                         try {
                             const UriLinkPlan plan = planUriLink(guard, UriLinkSource::fromCmdArgs(args));
                             AppLinks& links = WindowHost::instance().appLinks();
                             // The later start says so too.
                             if (!plan.refusal.isEmpty()) links.refuseCommandLine(plan.refusal);
                             // Carried out once that start has the answer.
                             links.carryOutCommandLine([guard, plan] {
                                 if (plan.carryOut) plan.carryOut();
                                 else if (guard) spawn(windowOnTop(guard, std::nullopt), QStringLiteral("bring the main window on top"));
                             });
                         } catch (...) {
                             qDebug().noquote() << "uni links error: " + currentExceptionText();
                         }
                     });
    return subscription;
}

QCoro::Task<> connect(WindowContext* ctx, QWidget* caller, QString id, ConnectOptions options) {
    QPointer<WindowContext> guard(ctx);
    QPointer<QWidget> callerGuard(caller);
    // An empty id or a context that is gone does nothing.
    if (id.isEmpty() || !guard) co_return;
    const bool inMain = guard->desktopType == DesktopType::main;
    if (inMain) {
        // In the main window, the id field registered under an empty key shows the formatted id,
        // while the core gets the trimmed one.
        if (auto* field = guard->registry().find<IDTextEditingController>(QString())) field->setText(formatID(id));
    }
    id = trimID(id);
    // Relay is forced exactly when the core returns an id different from the trimmed one. An
    // unchanged id sets forceRelay false, overwriting whatever the caller passed in options.
    const QString coreId = co_await guard->core().mainHandleRelayId(id);
    // The context may have been destroyed during the await.
    if (!guard) co_return;
    const bool forceRelay = coreId != id;
    if (inMain) {
        options.forceRelay = forceRelay;
        co_await connectMainDesktop(guard, coreId, options);
    } else {
        // Other windows forward the request to the main window by a named call; absent optional
        // values travel as null QVariants.
        QVariantMap arg{
            {QStringLiteral("id"), coreId},
            {QStringLiteral("isFileTransfer"), options.isFileTransfer},
            {QStringLiteral("isTcpTunneling"), options.isTcpTunneling},
            {QStringLiteral("isRDP"), options.isRDP},
            {QStringLiteral("password"), options.password ? QVariant(*options.password) : QVariant()},
            {QStringLiteral("isSharedPassword"), options.isSharedPassword ? QVariant(*options.isSharedPassword) : QVariant()},
            {QStringLiteral("forceRelay"), forceRelay},
        };
        co_await guard->windowManager().call(WindowType::Main, QStringLiteral("connect"), arg);
    }
    if (callerGuard) {
        // The caller's focus scope lets go of the keyboard, unless the scope itself holds it.
        QWidget* focused = callerGuard->focusWidget();
        if (focused && focused != callerGuard) focused->clearFocus();
    }
}

namespace {
// A session's "on_url_scheme_received" event reaches the link handler through this hook.
const bool g_sessionLinkHandlerInstalled = (FfiModel::installUriLinkHandler([](WindowContext& ctx, const QString& link) {
                                                return handleUriLink(&ctx, UriLinkSource::fromUriString(link));
                                            }),
                                            true);
}  // namespace
