/*
 * Routes the core's message-box events for a session to the matching dialog.
 * installSessionMsgBoxes connects three FfiModel signals. handleMsgBox reads the event's fields
 * and picks a dialog, first by type, then by text or title, with showMsgBox as the fallback.
 * Lambdas hold the FFI and the dialog manager through QPointer and check `closed`, so an event or
 * timer that arrives after the session has ended does nothing. The relay-hint and
 * waiting-for-image dialogs also close the selected tab when they are dismissed.
 */
#include "ui/session/session_msgbox.h"

#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "ui/session/connection_login_dialogs.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/session/elevation_dialogs.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_action_dialogs.h"
#include "ui/session/session_dialog_parts.h"

#include <QDebug>
#include <QPointer>
#include <limits>

namespace {

// Strings come back as they are and booleans as "true" or "false"; anything else, including a
// missing key, gives an empty string. This lets "hasRetry" arrive either as a bool or as a string.
QString field(const QJsonObject& evt, const char* key) {
    const QJsonValue v = evt.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Awaits the dialog and drops its result, so that spawn gets a plain Task<> from show<bool>.
QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

// The action holds the FFI through a QPointer, so it does nothing once the FFI is destroyed or
// marked closed.
ReconnectAction reconnectOf(FFI& ffi) {
    QPointer<FFI> bundle(&ffi);
    return [bundle](OverlayDialogManager& dm, const QString& sid, bool forceRelay) {
        if (bundle && !bundle->closed) bundle->ffiModel->reconnect(dm, sid, forceRelay);
    };
}

}  // namespace

// Branch order matters: every type test comes first. The "Connected, waiting for image..." text
// and the "Privacy mode" title are therefore only checked for events whose type matched none of
// them.
void handleMsgBox(FFI& ffi, const QJsonObject& evt, const QString& sid) {
    if (ffi.closed) return;
    OverlayDialogManager& dm = dialogsOf(ffi);
    const QString type = field(evt, "type");
    const QString title = field(evt, "title");
    const QString text = field(evt, "text");
    const QString link = field(evt, "link");
    const bool hasRetry = field(evt, "hasRetry") == QLatin1String("true");
    // The coroutine dialogs receive a QPointer because they can outlive the manager while they
    // await.
    QPointer<OverlayDialogManager> dmp(&dm);

    if (type == QLatin1String("re-input-password")) {
        wrongPasswordDialog(sid, &dm, type, title, text);
    } else if (type == QLatin1String("input-2fa")) {
        spawn(enter2FaDialog(sid, dmp), QStringLiteral("show the 2FA dialog"));
    } else if (type == QLatin1String("input-password")) {
        spawn(enterPasswordDialog(sid, dmp), QStringLiteral("show the password dialog"));
    } else if (type == QLatin1String("session-login") || type == QLatin1String("session-re-login")) {
        spawn(enterUserLoginDialog(sid, dmp), QStringLiteral("show the OS login dialog"));
    } else if (type == QLatin1String("session-login-password")) {
        spawn(enterUserLoginAndPasswordDialog(sid, dmp), QStringLiteral("show the OS login dialog"));
    } else if (type == QLatin1String("restarting")) {
        // A restart offers no retry and passes false for hasCancel.
        showMsgBox(ffi, sid, type, title, text, link, false, dm, false);
    } else if (type == QLatin1String("wait-remote-accept-nook")) {
        showWaitAcceptDialog(type, title, text, &dm);
    } else if (type == QLatin1String("on-uac") || type == QLatin1String("on-foreground-elevated")) {
        showOnBlockDialog(sid, type, title, text, &dm);
    } else if (type == QLatin1String("wait-uac")) {
        showWaitUacDialog(sid, &dm, type);
    } else if (type == QLatin1String("elevation-error")) {
        showElevationError(sid, type, title, text, &dm);
    } else if (type == QLatin1String("relay-hint") || type == QLatin1String("relay-hint2")) {
        showRelayHintDialog(ffi, sid, type, title, text, dm);
    } else if (text == QLatin1String("Connected, waiting for image...")) {
        showConnectedWaitingForImage(ffi, dm, sid, type, title, text);
    } else if (title == QLatin1String("Privacy mode")) {
        showPrivacyFailedDialog(ffi, sid, type, title, text, link, hasRetry, dm);
    } else {
        showMsgBox(ffi, sid, type, title, text, link, hasRetry, dm);
    }
}

void showMsgBox(FFI& ffi, const QString& sid, const QString& type, const QString& title, const QString& text,
                const QString& link, bool retry, OverlayDialogManager& dm, std::optional<bool> hasCancel) {
    FfiModel& model = *ffi.ffiModel;
    MsgBoxOptions options;
    options.hasCancel = hasCancel;
    options.reconnect = reconnectOf(ffi);
    if (retry) {
        // The count-down shows whole seconds; a delay beyond what it can count shows its maximum.
        const qint64 seconds = model.reconnectSeconds.count();
        options.reconnectTimeout = static_cast<int>(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
    }
    msgBox(sid, type, title, text, link, dm, options);
    // The model gets the retry flag in every case, after the box has been shown.
    model.scheduleRetry(sid, retry);
}

void showRelayHintDialog(FFI& ffi, const QString& sid, const QString& type, const QString& title, const QString& text,
                         OverlayDialogManager& dm) {
    // The tag joins the session and the type, e.g. "abc" and "relay-hint" give "abc-relay-hint".
    const QString tag = sid + QStringLiteral("-") + type;
    QString shownText = translate(text);
    // A text that contains either of these two numbers is shown without the relay tip.
    if (!text.contains(QLatin1String("10054")) && !text.contains(QLatin1String("104")))
        shownText += QStringLiteral("\n\n") + translate(QStringLiteral("relay_hint_tip"));
    const ReconnectAction reconnect = reconnectOf(ffi);
    QPointer<OverlayDialogManager> dmp(&dm);
    // Captures by value, so the builder can run after this function has returned.
    auto builder = [=](DialogController<bool> c) -> QWidget* {
        // Closing the dialog also closes the selected tab, ending the session's view.
        auto close = [c, dmp] {
            c.close();
            sessiondialogs::closeSelectedTab(dmp);
        };
        // The relay and retry actions do not close the dialog themselves; they only reconnect,
        // with forceRelay set to true or false.
        auto viaRelay = [dmp, reconnect, sid] {
            if (dmp) reconnect(*dmp, sid, true);
        };
        auto retry = [dmp, reconnect, sid] {
            if (dmp) reconnect(*dmp, sid, false);
        };
        QList<QWidget*> actions;
        auto* closeButton = dialogButton(QStringLiteral("Close"), close, DialogButtonOptions{QIcon(), true, {}, {}});
        closeButton->setObjectName(QStringLiteral("relayHintClose"));
        actions << closeButton;
        const QString green = sessiondialogs::relayGreen().name();
        // For "relay-hint" the relay button sits between Close and Retry with green text and
        // border; for "relay-hint2" it comes last with a green background.
        if (type == QLatin1String("relay-hint")) {
            auto* b = dialogButton(QStringLiteral("Connect via relay"), viaRelay,
                                   DialogButtonOptions{QIcon(), true,
                                                       QStringLiteral("color: %1; border-color: %1;").arg(green), {}});
            b->setObjectName(QStringLiteral("relayHintConnectViaRelay"));
            actions << b;
        }
        auto* retryButton = dialogButton(QStringLiteral("Retry"), retry);
        retryButton->setObjectName(QStringLiteral("relayHintRetry"));
        actions << retryButton;
        if (type == QLatin1String("relay-hint2")) {
            auto* b = dialogButton(QStringLiteral("Connect via relay"), viaRelay,
                                   DialogButtonOptions{QIcon(), false,
                                                       QStringLiteral("background: %1; border-color: %1;").arg(green), {}});
            b->setObjectName(QStringLiteral("relayHintConnectViaRelay"));
            actions << b;
        }
        CustomAlertDialog::Params p;
        // The tip is already part of the text: the body translates nothing more.
        p.content = msgboxContent(type, title, shownText);
        p.actions = actions;
        p.contentMaxWidth = 500;
        // Dismissing the dialog takes the same path as Close, so the tab is closed as well.
        p.onCancel = close;
        return new CustomAlertDialog(p);
    };
    spawn(ignoreResult(dm.show<bool>(builder, OverlayShowOptions{tag, false, false})), QStringLiteral("show the relay hint"));
}

void showPrivacyFailedDialog(FFI& ffi, const QString& sid, const QString& type, const QString& title,
                             const QString& text, const QString& link, bool retry, OverlayDialogManager& dm) {
    // These two texts are shown only after kPrivacyMsgBoxDelayMs; the timer uses the model as its
    // context object.
    if (text == QLatin1String("no_need_privacy_mode_no_physical_displays_tip") ||
        text == QLatin1String("Enter privacy mode")) {
        QPointer<FFI> bundle(&ffi);
        QPointer<OverlayDialogManager> dmp(&dm);
        ffi.context().clock()->schedule(FfiModel::kPrivacyMsgBoxDelayMs, ffi.ffiModel.get(),
                                         [bundle, dmp, sid, type, title, text, link, retry] {
                                             // The FFI and the manager are checked again, since
                                             // either can be gone or closed once the delay has
                                             // passed.
                                             if (!bundle || bundle->closed || !dmp) return;
                                             showMsgBox(*bundle, sid, type, title, text, link, retry, *dmp);
                                         });
        return;
    }
    showMsgBox(ffi, sid, type, title, text, link, retry, dm);
}

void showConnectedWaitingForImage(FFI& ffi, OverlayDialogManager& dm, const QString& sid, const QString& type,
                                  const QString& title, const QString& text) {
    // Without waitForFirstImage nothing is shown and beginWaitingForImage is not called.
    if (!ffi.ffiModel->waitForFirstImage.value()) return;
    QPointer<OverlayDialogManager> dmp(&dm);
    auto builder = [=](DialogController<bool> c) -> QWidget* {
        auto cancel = [c, dmp] {
            c.close();
            sessiondialogs::closeSelectedTab(dmp);
        };
        auto* button = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
        button->setObjectName(QStringLiteral("waitingForImageCancel"));
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, text);
        p.content->setObjectName(QStringLiteral("waitingForImageContent"));
        p.actions = QList<QWidget*>{button};
        p.contentMaxWidth = 500;
        p.onCancel = cancel;
        return new CustomAlertDialog(p);
    };
    // The tag ends in "-waiting-for-image" after the session id, which keeps it apart from the
    // tags of other dialogs of the same session.
    spawn(ignoreResult(dm.show<bool>(builder, OverlayShowOptions{sid + QStringLiteral("-waiting-for-image"), false, false})),
          QStringLiteral("show the waiting-for-image dialog"));
    // The model starts its wait only after the dialog has been handed to the manager.
    ffi.ffiModel->beginWaitingForImage(sid);
}

void handleMultipleWindowsSession(FFI& ffi, const QString& windowsSessions, const QString& sid) {
    if (ffi.closed) return;
    showWindowsSessionsDialog(translate(QStringLiteral("Multiple Windows sessions found")),
                              translate(QStringLiteral("Please select the session you want to connect to")),
                              &dialogsOf(ffi), sid, windowsSessions);
}

// The owner is the context of each connection, so the connections end when the owner is destroyed.
void installSessionMsgBoxes(FFI& ffi, QObject* owner) {
    QPointer<FFI> bundle(&ffi);
    QObject::connect(ffi.ffiModel.get(), &FfiModel::messageBoxRequested, owner,
                     [bundle](const QString& sid, const QJsonObject& evt) {
                         // handleMsgBox checks `closed` itself, so only the pointer is tested
                         // here.
                         if (bundle) handleMsgBox(*bundle, evt, sid);
                     });
    QObject::connect(ffi.ffiModel.get(), &FfiModel::plainMessageBoxRequested, owner,
                     [bundle](const QString& sid, const QJsonObject& evt) {
                         if (!bundle || bundle->closed) return;
                         // Plain message boxes skip the routing and go straight to msgBox with its
                         // default options.
                         msgBox(sid, field(evt, "type"), field(evt, "title"), field(evt, "text"), field(evt, "link"),
                                dialogsOf(*bundle));
                     });
    QObject::connect(ffi.ffiModel.get(), &FfiModel::windowsSessionsOffered, owner,
                     [bundle](const QString& sid, const QString& sessions) {
                         if (bundle) handleMultipleWindowsSession(*bundle, sessions, sid);
                     });
}
