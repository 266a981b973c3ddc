/*
 * Builds the Account tab as one card holding a Login/Logout button and a user-name label, both
 * refreshed from the account model's user name. AccountDialogHooks lives in the window's registry,
 * so hooks set there before a click replace the default login dialog or log-out confirmation.
 */
#include "ui/settings/settings_account.h"

#include "foundation/spawn.h"
#include "ui/account/login.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "ui/settings/settings_rows.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// findOrPut creates the hooks once under this key and marks them permanent. Every later call
// returns that same object.
AccountDialogHooks& AccountDialogHooks::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<AccountDialogHooks>(
        QStringLiteral("accountDialogHooks"), [] { return std::make_unique<AccountDialogHooks>(); }, /*permanent=*/true);
}

AccountSettingsTab::AccountSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsAccount"));
}

void AccountSettingsTab::build(QVBoxLayout* column) {
    FFI* ffi = globalFFI(*_ctx);
    UserModel* user = ffi ? ffi->userModel.get() : nullptr;
    auto* card = new SettingsCard(QStringLiteral("Account"));
    QPointer<WindowContext> ctx = _ctx;
    // Whether someone is signed in is decided at click time, not at build time, so the button
    // follows later log-ins and log-outs.
    QPushButton* button = settingsButton(QStringLiteral("Login"), [ctx, user] {
        if (!ctx) return;
        const bool signedIn = user && !user->userName().isEmpty();
        AccountDialogHooks& hooks = AccountDialogHooks::of(*ctx);
        // An empty std::function means no hook is set, and the default dialog runs instead.
        const auto& open = signedIn ? hooks.logOutConfirmDialog : hooks.loginDialog;
        if (open) {
            open(*ctx);
            return;
        }
        // The account's own dialogs, unless a hook replaced them.
        if (signedIn) {
            spawn(logOutConfirmDialog(*ctx), QStringLiteral("confirm the log-out"));
        } else {
            // The wrapping coroutine awaits the login task and drops its optional<bool> result, so
            // spawn receives a plain Task<>.
            spawn([](QCoro::Task<std::optional<bool>> login) -> QCoro::Task<> { co_await std::move(login); }(loginDialog(*ctx)),
                  QStringLiteral("show the login dialog"));
        }
    });
    button->setProperty("settingsRole", QStringLiteral("accountButton"));
    auto* name = settingsText(QString(), /*selectable=*/true);
    name->setObjectName(QStringLiteral("accountUserName"));
    name->setTextFormat(Qt::PlainText);  // the user name comes from the API server
    card->addRow(button);
    card->addRow(name);
    QPointer<QPushButton> b(button);
    QPointer<QLabel> n(name);
    QPointer<UserModel> u(user);
    // Captures QPointers only, because this lambda also runs later from the model's signal. An
    // empty name gives "Login" and hides the label.
    auto show = [b, n, u] {
        const QString userName = u ? u->userName() : QString();
        if (b) b->setText(translate(userName.isEmpty() ? QStringLiteral("Login") : QStringLiteral("Logout")));
        if (n) {
            n->setText(translate(QStringLiteral("Username")) + QStringLiteral(": ") + userName);
            n->setVisible(!userName.isEmpty());
        }
    };
    // The card is the connection's context, so the connection ends when the card is destroyed.
    // Without a model, show() runs just once, with an empty name.
    if (user) connect(&user->userName, &ObservableBase::changed, card, show);
    show();
    column->addWidget(card);
}
