/*
 * Builds the settings page's account row, a status label above a Login or Logout button, and keeps
 * both in step with the user model. The model is looked up through the window context on every
 * show and every press, because the widget may exist before it sits in a window with a core. Once
 * found, the model is held in a QPointer and its userName change triggers refresh. A press opens
 * the log-out confirmation or the login dialog, chosen by the model's isLogin at that moment.
 */
#include "ui/account/account_entry.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "ui/account/login.h"
#include "ui/widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AccountEntry::AccountEntry(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsAccountEntry"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 12, 0, 0);
    v->setSpacing(10);
    _status = plain_text::label(QString());  // it shows the user name the API server gave
    _status->setObjectName(QStringLiteral("settingsAccountStatus"));
    v->addWidget(_status);
    auto* row = new QHBoxLayout;
    _button = new QPushButton;
    _button->setObjectName(QStringLiteral("settingsAccountButton"));
    _button->setCursor(Qt::PointingHandCursor);
    _button->setMinimumSize(160, 36);
    _button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F4C430; color: #111318; border: none; border-radius: 8px; padding: 0 18px; font-weight: 600; }"
        "QPushButton:hover { background: #F7D25C; }"));
    connect(_button, &QPushButton::clicked, this, [this] { press(); });
    row->addWidget(_button);
    row->addStretch(1);
    v->addLayout(row);
    // No model is bound yet, so the row starts as "Not signed in" with a Login button.
    refresh();
}

void AccountEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    bind();
    refresh();
}

void AccountEntry::bind() {
    // Binds only once; the QPointer clears itself if the model is destroyed, and the next show or
    // press binds again.
    if (_user) return;
    WindowContext* ctx = WindowContext::of(this);
    if (!ctx || !ctx->hasCore()) return;
    FFI* ffi = initGlobalFFI(*ctx);
    if (!ffi || !ffi->userModel) return;
    _user = ffi->userModel.get();
    connect(&_user->userName, &ObservableBase::changed, this, [this] { refresh(); });
}

void AccountEntry::refresh() {
    // A null or destroyed model counts as signed out, so userName is read only while a model is
    // present.
    const bool signedIn = _user && _user->isLogin();
    _status->setText(signedIn ? translate(QStringLiteral("Signed in as")) + QStringLiteral(" ") + _user->userName.value()
                              : translate(QStringLiteral("Not signed in")));
    _button->setText(translate(signedIn ? QStringLiteral("Logout") : QStringLiteral("Login")));
}

void AccountEntry::press() {
    bind();
    WindowContext* ctx = WindowContext::of(this);
    if (!ctx || !_user) return;
    // The login dialog's task yields a result this row does not use: the lambda wraps it in a task
    // that only awaits it, so spawn gets a QCoro::Task<>.
    if (_user->isLogin()) spawn(logOutConfirmDialog(*ctx), QStringLiteral("ask before signing out"));
    else spawn([](QCoro::Task<std::optional<bool>> t) -> QCoro::Task<> { co_await std::move(t); }(loginDialog(*ctx)),
               QStringLiteral("sign in"));
}
