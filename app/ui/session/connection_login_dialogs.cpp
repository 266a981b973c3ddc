/*
 * Builds the dialogs that gather a peer's login details and passes what was typed to the core.
 * `connectDialog` serves the three password and OS-account entry points, picking which sections to
 * show. `enter2FaDialog` and `wrongPasswordDialog` follow the same order: dismiss open dialogs,
 * build a CustomAlertDialog inside a builder callback, and close the selected tab on cancel.
 * Submitting goes through the window's global FFI bundle when one exists, and otherwise straight
 * to the core's session calls. The dialog manager is held by QPointer and checked again after each
 * await.
 */
#include "ui/session/connection_login_dialogs.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_dialog_parts.h"
#include "ui/account/verification_code_field.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// Awaits and discards the dialog's result, so a Task<DialogResult<bool>> can be spawned as a plain
// Task<>.
QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

// An id that does not parse gives Qt's null QUuid.
QUuid uuidOf(const QString& sid) { return QUuid::fromString(sid); }

// The login goes through the window's global bundle with this session's id.
void sendLogin(WindowContext* ctx, const QString& user, const QString& osPassword, const QString& sid,
               const QString& password, bool remember) {
    // With no context the login is dropped silently.
    if (!ctx) return;
    if (FFI* global = ctx->findGlobalFfi()) {
        global->login(user, osPassword, uuidOf(sid), password, remember);
        return;
    }
    // Without a global bundle the core call is started in the background; the text only names the
    // task for `spawn`.
    spawn(ctx->core().sessionLogin(uuidOf(sid), user, osPassword, password, remember), QStringLiteral("log in to the peer"));
}

void send2Fa(WindowContext* ctx, const QString& sid, const QString& code, bool trust) {
    if (!ctx) return;
    if (FFI* global = ctx->findGlobalFfi()) {
        global->send2FA(uuidOf(sid), code, trust);
        return;
    }
    spawn(ctx->core().sessionSend2Fa(uuidOf(sid), code, trust), QStringLiteral("send the 2FA code"));
}

void showLoggingIn(QPointer<OverlayDialogManager> dm) {
    if (!dm) return;
    // Cancelling the loading box closes the session's tab.
    dm->showLoading(QStringLiteral("Logging in..."), [dm] { sessiondialogs::closeSelectedTab(dm); });
}

// Yields false when the manager or its context is gone, when the core has no value, or when the
// read throws.
QCoro::Task<bool> rememberedFlag(QPointer<OverlayDialogManager> dm, QString sid) {
    if (!dm || !dm->context()) co_return false;
    try {
        const std::optional<bool> remembered = co_await dm->context()->core().sessionGetRemember(uuidOf(sid));
        co_return remembered.value_or(false);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the remembered flag: ") + currentExceptionText();
        co_return false;
    }
}

// What the login dialog holds while it is open.
struct LoginState {
    bool rememberPassword = false;
    bool rememberAccount = false;
    QPointer<DialogTextField> user;
    QPointer<PasswordWidget> osPassword;
    QPointer<PasswordWidget> password;
};

QString trimmedText(const QPointer<DialogTextField>& f) { return f ? f->text().trimmed() : QString(); }
QString trimmedText(const QPointer<PasswordWidget>& f) { return f ? f->text().trimmed() : QString(); }

QCoro::Task<> connectDialog(QString sid, QPointer<OverlayDialogManager> dm, bool osSection, bool passwordSection) {
    auto state = std::make_shared<LoginState>();
    if (passwordSection) {
        // Both sections start from the same stored flag, `sessionGetRemember`.
        auto reading = rememberedFlag(dm, sid);
        state->rememberPassword = co_await std::move(reading);
        // The manager can be destroyed while the read is awaited, so it is checked again before it
        // is used.
        if (!dm) co_return;
    }
    if (osSection) {
        auto reading = rememberedFlag(dm, sid);
        state->rememberAccount = co_await std::move(reading);
        if (!dm) co_return;
    }
    dm->dismissAll();

    // Captures by value; `state` is shared, so the checkboxes and `submit` see the same flags and
    // the fields created further down in the builder.
    auto builder = [=](DialogController<bool> c) -> QWidget* {
        auto submit = [c, dm, state, sid, osSection, passwordSection] {
            const QString user = trimmedText(state->user);
            const QString osPassword = trimmedText(state->osPassword);
            const QString password = trimmedText(state->password);
            // With a password section, an empty password keeps the dialog open and sends nothing;
            // an OS-only dialog submits even with an empty user name.
            if (passwordSection && password.isEmpty()) return;
            WindowContext* ctx = dm ? dm->context() : nullptr;
            // The OS credentials are stored as peer options only when "remember account" is on,
            // and the stores start before the login is sent.
            if (ctx && osSection && state->rememberAccount) {
                Kestrine& core = ctx->core();
                spawn(core.sessionPeerOption(uuidOf(sid), QStringLiteral("os-username"), user),
                      QStringLiteral("store the OS user name"));
                spawn(core.sessionPeerOption(uuidOf(sid), QStringLiteral("os-password"), osPassword),
                      QStringLiteral("store the OS password"));
            }
            sendLogin(ctx, user, osPassword, sid, password, state->rememberPassword);
            // The dialog closes before the loading box appears, so the box takes its place.
            c.close();
            showLoggingIn(dm);
        };
        auto cancel = [c, dm] {
            c.close();
            sessiondialogs::closeSelectedTab(dm);
        };

        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("loginDialogContent"));
        content->setMinimumWidth(380);
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        if (osSection) {
            v->addWidget(sessiondialogs::tipLabel(QStringLiteral("login_linux_tip"), 3));
            DialogTextField::Params userParams;
            userParams.title = translate(QStringLiteral("Username"));
            userParams.prefixIcon = sessiondialogs::personIcon();
            auto* user = new DialogTextField(userParams);
            user->setObjectName(QStringLiteral("loginOsUsername"));
            state->user = user;
            v->addWidget(user);
            PasswordWidget::Params osParams;
            osParams.autoFocus = false;
            auto* os = new PasswordWidget(osParams);
            os->setObjectName(QStringLiteral("loginOsPassword"));
            state->osPassword = os;
            v->addWidget(os);
            auto* box = sessiondialogs::checkBox(QStringLiteral("remember_account_tip"), state->rememberAccount,
                                                 [state, c](bool on) { c.setState([&] { state->rememberAccount = on; }); });
            box->setObjectName(QStringLiteral("loginRememberAccount"));
            v->addWidget(box);
        }
        // The gap between sections appears only when both are shown.
        if (osSection && passwordSection) v->addSpacing(12);
        if (passwordSection) {
            v->addWidget(sessiondialogs::tipLabel(QStringLiteral("verify_kestrine_password_tip")));
            PasswordWidget::Params params;
            // The access password field takes autofocus only when it is the only section.
            params.autoFocus = !osSection;
            auto* password = new PasswordWidget(params);
            password->setObjectName(QStringLiteral("loginPassword"));
            state->password = password;
            v->addWidget(password);
            auto* box = sessiondialogs::checkBox(QStringLiteral("Remember password"), state->rememberPassword,
                                                 [state, c](bool on) { c.setState([&] { state->rememberPassword = on; }); });
            box->setObjectName(QStringLiteral("loginRememberPassword"));
            v->addWidget(box);
        }

        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QStringLiteral("lock"), QStringLiteral("Password Required"));
        p.content = content;
        // The same closures drive the buttons and the dialog's submit and cancel hooks.
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel, true), sessiondialogs::okButton(submit)};
        p.onSubmit = submit;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("loginDialog"));
        return dialog;
    };
    // Waits until the dialog closes; its result is not used.
    auto shown = dm->show<bool>(OverlayDialogManager::Builder<bool>(std::move(builder)));
    co_await std::move(shown);
}

}  // namespace

QCoro::Task<> enterPasswordDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager) {
    // Password section only.
    return connectDialog(std::move(sessionId), std::move(dialogManager), false, true);
}

QCoro::Task<> enterUserLoginDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager) {
    // OS account section only.
    return connectDialog(std::move(sessionId), std::move(dialogManager), true, false);
}

QCoro::Task<> enterUserLoginAndPasswordDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager) {
    // Both sections: the OS account first, then the access password.
    return connectDialog(std::move(sessionId), std::move(dialogManager), true, true);
}

QCoro::Task<> enter2FaDialog(QString sid, QPointer<OverlayDialogManager> dm) {
    if (!dm) co_return;
    bool trustAvailable = false;
    if (WindowContext* ctx = dm->context()) {
        try {
            // A failed read is logged and leaves `trustAvailable` false, so no trust checkbox is
            // shown.
            trustAvailable = ctx->core().sessionGetEnableTrustedDevices(uuidOf(sid));
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to read whether the peer trusts devices: ") + currentExceptionText();
        }
    }
    // Shared between the checkbox and `submit`, and always starts as false.
    auto trust = std::make_shared<bool>(false);
    dm->dismissAll();
    auto builder = [=](DialogController<bool> c) -> QWidget* {
        // A shared holder, because `submit` and `refreshOk` are created before the field exists.
        auto code = std::make_shared<QPointer<Dialog2FaField>>();
        // Enter sends the code as typed, ready or not.
        auto submit = [c, dm, sid, code, trust] {
            const QString typed = *code ? (*code)->text().trimmed() : QString();
            send2Fa(dm ? dm->context() : nullptr, sid, typed, *trust);
            c.close();
            showLoggingIn(dm);
        };
        auto cancel = [c, dm] {
            c.close();
            sessiondialogs::closeSelectedTab(dm);
        };
        // The OK button starts with no handler; `refreshOk` gives it `submit` only while the field
        // reports a ready code.
        auto* ok = sessiondialogs::okButton({}, false);
        auto refreshOk = [code, ok, submit] {
            const bool ready = *code && (*code)->isReady();
            ok->setOnPressed(ready ? std::function<void()>(submit) : std::function<void()>());
        };

        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("twoFaContent"));
        content->setMinimumWidth(340);
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        Dialog2FaField::Options options;
        options.title = translate(QStringLiteral("Verification code"));
        auto* field = new Dialog2FaField(options);
        *code = field;
        // Every edit, also one that leaves the trimmed code as it was, re-reads whether it is ready.
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, ok, [refreshOk] { refreshOk(); });
        v->addWidget(field);
        if (trustAvailable) {
            auto* box = sessiondialogs::checkBox(QStringLiteral("Trust this device"), false, [trust](bool on) { *trust = on; });
            box->setObjectName(QStringLiteral("twoFaTrust"));
            v->addWidget(box);
        }
        // Sets the initial OK state for the empty field before any edit.
        refreshOk();

        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QString(), QStringLiteral("enter-2fa-title"));
        p.content = content;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel), ok};
        p.onSubmit = submit;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("twoFaDialog"));
        return dialog;
    };
    auto shown = dm->show<bool>(OverlayDialogManager::Builder<bool>(std::move(builder)));
    co_await std::move(shown);
}

void wrongPasswordDialog(const QString& sid, OverlayDialogManager* dialogManager, const QString& type,
                         const QString& title, const QString& text) {
    // With no manager nothing is shown.
    if (!dialogManager) return;
    QPointer<OverlayDialogManager> dm(dialogManager);
    dm->dismissAll();
    auto builder = [=](DialogController<bool> c) -> QWidget* {
        // The password dialog dismisses this one when it shows.
        auto retry = [dm, sid] { spawn(enterPasswordDialog(sid, dm), QStringLiteral("show the password dialog")); };
        auto cancel = [c, dm] {
            c.close();
            sessiondialogs::closeSelectedTab(dm);
        };
        // Retry leaves this dialog open; the password dialog dismisses it when it shows.
        auto* retryButton = dialogButton(QStringLiteral("Retry"), retry);
        retryButton->setObjectName(QStringLiteral("dialogRetry"));
        CustomAlertDialog::Params p;
        p.content = msgboxContent(type, title, text);
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel), retryButton};
        // Submitting the dialog retries as well.
        p.onSubmit = retry;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("wrongPasswordDialog"));
        return dialog;
    };
    // This function is not a coroutine, so the show runs in the background and its result is
    // dropped.
    spawn(ignoreResult(dm->show<bool>(builder)), QStringLiteral("show the wrong-password dialog"));
}
