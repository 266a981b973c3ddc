/*
 * Overlay dialogs for raising a remote session's privileges. The on-block notice offers to wait or
 * to request elevation. The request dialog chooses between asking the remote user and sending an
 * administrator's logon, then hands off to a wait-for-UAC notice. An error dialog can loop back to
 * the request. Each is shown through the dialog manager with a tag built from the session id,
 * which lets the on-block notice stay away while a request or UAC wait is open. Dialogs shown with
 * spawn run in the background, and their results are dropped.
 */
#include "ui/session/elevation_dialogs.h"

#include "bridge/kestrine.h"
#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_dialog_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// This drops the dialog's result, so the task fits spawn, which takes a Task without a value.
QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

// The request and wait-UAC dialogs are tagged with these, and showOnBlockDialog looks for both
// tags.
QString requestTag(const QString& sid) { return sid + QStringLiteral("-request-elevation"); }
QString waitUacTag(const QString& sid) { return sid + QStringLiteral("-wait-uac"); }

void show(OverlayDialogManager* dm, OverlayDialogManager::Builder<bool> builder, std::optional<QString> tag,
          const char* what) {
    // The text in what names the background task passed to spawn.
    spawn(ignoreResult(dm->show<bool>(std::move(builder), OverlayShowOptions{std::move(tag), false, false})),
          QString::fromLatin1(what));
}

// A radio choice whose whole label is clickable, with an optional smaller note under it.
QWidget* choice(QButtonGroup* group, int id, const QString& textKey, const QString& noteKey, bool checked) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* radio = new QRadioButton(translate(textKey));
    // Id 0 is the ask-the-user choice and id 1 the logon choice, matching the ids that the request
    // dialog maps to its method.
    radio->setObjectName(id == 0 ? QStringLiteral("elevationAskUser") : QStringLiteral("elevationLogon"));
    QFont f = radio->font();
    f.setPixelSize(14);
    radio->setFont(f);
    radio->setChecked(checked);
    group->addButton(radio, id);
    v->addWidget(radio);
    if (!noteKey.isEmpty()) {
        auto* note = new QLabel(translate(noteKey));
        note->setObjectName(QStringLiteral("elevationNote"));
        note->setWordWrap(true);
        QFont nf = note->font();
        nf.setPixelSize(12);
        note->setFont(nf);
        // The note is indented 26 px, the same inset the logon block uses below the second choice.
        note->setContentsMargins(26, 0, 0, 0);
        v->addWidget(note);
    }
    return box;
}

}  // namespace

void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text, OverlayDialogManager* dm) {
    if (!dm) return;
    // Showing this dialog first dismisses every other overlay dialog of the manager.
    dm->dismissAll();
    QPointer<OverlayDialogManager> dmp(dm);
    show(dm, [=](DialogController<bool>) -> QWidget* {
        // Cancelling closes the selected tab rather than just this dialog.
        auto cancel = [dmp] { sessiondialogs::closeSelectedTab(dmp); };
        auto* button = sessiondialogs::cancelButton(cancel);
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, text);
        p.actions = QList<QWidget*>{button};
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("waitAcceptDialog"));
        return dialog;
    }, std::nullopt, "show the wait-for-accept dialog");
}

void showOnBlockDialog(const QString& sid, const QString& type, const QString& title, const QString& text,
                       OverlayDialogManager* dm) {
    if (!dm) return;
    // The notice stays away while the user is already requesting elevation or waiting on UAC.
    if (dm->existing(requestTag(sid)) || dm->existing(waitUacTag(sid))) return;
    QPointer<OverlayDialogManager> dmp(dm);
    // Example: a type containing "uac" joins the message and the tip with one line break. Any
    // other type joins them with a blank line.
    const QString body = translate(text) +
                         (type.contains(QLatin1String("uac")) ? QStringLiteral("\n") : QStringLiteral("\n\n")) +
                         translate(QStringLiteral("request_elevation_tip"));
    show(dm, [=](DialogController<bool> c) -> QWidget* {
        auto wait = [c] { c.close(); };
        auto request = [c, dmp, sid] {
            c.close();
            // The request dialog dismisses every dialog itself, so closing this one first only
            // ends its own task.
            showRequestElevationDialog(sid, dmp);
        };
        auto* waitButton = dialogButton(QStringLiteral("Wait"), wait, DialogButtonOptions{QIcon(), true, {}, {}});
        waitButton->setObjectName(QStringLiteral("onBlockWait"));
        auto* requestButton = dialogButton(QStringLiteral("Request Elevation"), request);
        requestButton->setObjectName(QStringLiteral("onBlockRequest"));
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, body);
        p.actions = QList<QWidget*>{waitButton, requestButton};
        p.onSubmit = request;
        p.onCancel = wait;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("onBlockDialog"));
        return dialog;
    }, sid + QStringLiteral("-") + type, "show the on-block dialog");
}

namespace {

struct RequestState {
    // An empty method means asking the remote user and "logon" means sending credentials. State is
    // shared through a shared_ptr, so it lives as long as any lambda that holds it.
    Observable<QString> method{QString()};
    Observable<QString> userError{QString()};
    Observable<QString> passwordError{QString()};
    QPointer<DialogTextField> user;
    QPointer<PasswordWidget> password;
};

}  // namespace

void showRequestElevationDialog(const QString& sid, OverlayDialogManager* dm) {
    if (!dm) return;
    dm->dismissAll();
    QPointer<OverlayDialogManager> dmp(dm);
    show(dm, [=](DialogController<bool> c) -> QWidget* {
        auto state = std::make_shared<RequestState>();
        auto submit = [c, dmp, sid, state] {
            WindowContext* ctx = dmp ? dmp->context() : nullptr;
            if (state->method.value() == QLatin1String("logon")) {
                const QString user = state->user ? state->user->text() : QString();
                const QString password = state->password ? state->password->text() : QString();
                // The user name is checked before the password. On either error the dialog stays
                // open and nothing is sent.
                if (user.isEmpty()) {
                    state->userError.set(translate(QStringLiteral("Empty Username")));
                    return;
                }
                if (password.isEmpty()) {
                    state->passwordError.set(translate(QStringLiteral("Empty Password")));
                    return;
                }
                // The session id string is parsed into a UUID for the core call.
                if (ctx)
                    spawn(ctx->core().sessionElevateWithLogon(QUuid::fromString(sid), user, password),
                          QStringLiteral("request elevation with logon"));
                // Sent once: the field forgets it before the dialog goes.
                if (state->password) state->password->lineEdit()->clear();
            } else if (ctx) {
                spawn(ctx->core().sessionElevateDirect(QUuid::fromString(sid)), QStringLiteral("request elevation"));
            }
            // Both methods end the same way: this dialog closes and the wait-for-UAC notice opens
            // with the type "wait-uac".
            c.close();
            showWaitUacDialog(sid, dmp, QStringLiteral("wait-uac"));
        };
        auto cancel = [c] { c.close(); };

        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("requestElevationContent"));
        content->setMinimumWidth(420);
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        content->setStyleSheet(dialogstyle::radioStyleSheet());
        auto* group = new QButtonGroup(content);
        // The first choice starts checked, which matches the empty initial method, so the logon
        // block starts hidden.
        v->addWidget(choice(group, 0, QStringLiteral("Ask the remote user for authentication"),
                            QStringLiteral("Choose this if the remote account is administrator"), true));
        v->addWidget(choice(group, 1, QStringLiteral("Transmit the username and password of administrator"), QString(),
                            false));

        auto* logon = new QWidget;
        logon->setObjectName(QStringLiteral("elevationLogonBlock"));
        auto* lv = new QVBoxLayout(logon);
        lv->setContentsMargins(26, 0, 0, 0);
        lv->setSpacing(8);
        auto* info = new QFrame;
        info->setObjectName(QStringLiteral("elevationInfo"));
        info->setStyleSheet(QStringLiteral("#elevationInfo { border: 1px solid %1; border-radius: 6px; }")
                                .arg(dialogstyle::accent().name()));
        auto* ih = new QHBoxLayout(info);
        ih->setContentsMargins(10, 8, 10, 8);
        auto* infoIcon = new QLabel;
        infoIcon->setPixmap(dialogstyle::iconPixmap(QStringLiteral("info"), dialogstyle::accent(), 20, 2.0));
        infoIcon->setFixedSize(20, 20);
        ih->addWidget(infoIcon, 0, Qt::AlignTop);
        auto* infoText = sessiondialogs::tipLabel(QStringLiteral("still_click_uac_tip"));
        ih->addWidget(infoText, 1);
        lv->addWidget(info);
        DialogTextField::Params userParams;
        userParams.title = translate(QStringLiteral("Username"));
        userParams.hintText = translate(QStringLiteral("eg: admin"));
        userParams.prefixIcon = sessiondialogs::personIcon();
        userParams.autofocus = false;
        auto* user = new DialogTextField(userParams);
        user->setObjectName(QStringLiteral("elevationUsername"));
        state->user = user;
        lv->addWidget(user);
        PasswordWidget::Params pwParams;
        pwParams.autoFocus = false;
        auto* password = new PasswordWidget(pwParams);
        password->setObjectName(QStringLiteral("elevationPassword"));
        state->password = password;
        lv->addWidget(password);
        // The logon block stays hidden until the logon choice is picked.
        logon->setVisible(false);
        v->addWidget(logon);

        // An error, once set, stays until the dialog closes.
        QObject::connect(&state->userError, &ObservableBase::changed, user, [state] {
            if (state->user && !state->userError.value().isEmpty()) state->user->setErrorText(state->userError.value());
        });
        QObject::connect(&state->passwordError, &ObservableBase::changed, password, [state] {
            if (state->password && !state->passwordError.value().isEmpty())
                state->password->setErrorText(state->passwordError.value());
        });
        QObject::connect(&state->method, &ObservableBase::changed, logon, [state, logon] {
            logon->setVisible(state->method.value() == QLatin1String("logon"));
            // The dialog is refitted after the block shows or hides.
            sessiondialogs::refitDialog(logon->parentWidget());
        });
        QObject::connect(group, &QButtonGroup::idToggled, content, [state](int id, bool checked) {
            // Only the newly checked button sets the method. The unchecking event of the other
            // button is ignored.
            if (checked) state->method.set(id == 1 ? QStringLiteral("logon") : QString());
        });

        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QString(), QStringLiteral("Request Elevation"));
        p.content = content;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel, true), sessiondialogs::okButton(submit)};
        p.onSubmit = submit;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("requestElevationDialog"));
        return dialog;
    }, requestTag(sid), "show the request-elevation dialog");
}

void showWaitUacDialog(const QString& sid, OverlayDialogManager* dm, const QString& type) {
    if (!dm) return;
    dm->dismissAll();
    // The dialog is tagged with waitUacTag, which keeps the on-block notice from appearing while
    // it shows. Only OK closes it; no submit or cancel path is set.
    show(dm, [=](DialogController<bool> c) -> QWidget* {
        auto* ok = sessiondialogs::okButton([c] { c.close(); });
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, QStringLiteral("Wait"), QStringLiteral("wait_accept_uac_tip"));
        p.actions = QList<QWidget*>{ok};
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("waitUacDialog"));
        return dialog;
    }, waitUacTag(sid), "show the wait-for-UAC dialog");
}

void showElevationError(const QString& sid, const QString& type, const QString& title, const QString& text,
                        OverlayDialogManager* dm) {
    if (!dm) return;
    QPointer<OverlayDialogManager> dmp(dm);
    show(dm, [=](DialogController<bool> c) -> QWidget* {
        auto cancel = [c] { c.close(); };
        auto retry = [c, dmp, sid] {
            c.close();
            showRequestElevationDialog(sid, dmp);
        };
        QList<QWidget*> actions{sessiondialogs::cancelButton(cancel)};
        // "No permission" gets only Cancel, and every other text also offers Retry, which reopens
        // the request dialog.
        if (text != QLatin1String("No permission")) {
            auto* b = dialogButton(QStringLiteral("Retry"), retry);
            b->setObjectName(QStringLiteral("dialogRetry"));
            actions << b;
        }
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, text);
        p.actions = actions;
        p.onSubmit = retry;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("elevationErrorDialog"));
        return dialog;
    }, sid + QStringLiteral("-") + type, "show the elevation error");
}
