/*
 * Builds and runs the home page's set-password dialog: two obscured fields, a strength meter and
 * one chip per permanent-password rule, in the page's dark colours. setPasswordDialog reads the
 * current password from the core, then gives the window's dialog manager a builder that makes a
 * SetPasswordView and wires OK and Enter to submitPassword and Cancel to closing with false.
 * submitPassword checks the fields with checkNewPermanentPassword, writes the password to the core
 * and reads it back, and only then closes the dialog and runs the caller's callback. The view's
 * busy flag and QPointer guards keep a second submit, or a destroyed view, from being touched
 * across the awaits.
 */
#include "ui/home/set_password_dialog.h"

#include "bridge/kestrine.h"
#include "foundation/observable.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "ui/home/home_widgets.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/password_strength.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace home_ui;

namespace {

// A password field of the dialog: label, field obscured with "•", error line under it. Its border
// is amber while focused and red while it shows an error.
class PallisPasswordField : public QWidget {
public:
    PallisPasswordField(const QString& title, const QString& objectName, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(objectName);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addWidget(label(title, pxFont(13), kAmber));
        edit = new QLineEdit(this);
        // The child names derive from objectName by suffix; for example "setPasswordPassword"
        // gives "setPasswordPasswordEdit" and "setPasswordPasswordError".
        edit->setObjectName(objectName + QStringLiteral("Edit"));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumHeight(40);
        edit->setFont(pxFont(15));
        v->addWidget(edit);
        error = label(QString(), pxFont(12), kErrorRed);
        error->setObjectName(objectName + QStringLiteral("Error"));
        error->setTextFormat(Qt::PlainText);  // may carry the core's error text
        error->setWordWrap(true);
        // The error line keeps its room, so that the dialog does not jump when one shows.
        error->setMinimumHeight(QFontMetrics(error->font()).lineSpacing());
        v->addWidget(error);
        // restyle runs once here so the field has its border colours before any error is ever set.
        restyle();
    }
    // An empty text clears the error, and restyle then returns the border to its normal colours,
    // because the error state is read back from the label's text.
    void setError(const QString& text) {
        error->setText(text);
        restyle();
    }
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;

private:
    // Rebuilds the whole style sheet from the current error text. With an error, both the resting
    // and the focused border are red; without one, the border is grey at rest and amber on focus.
    // The value 8226 is the code point of the bullet "•" drawn for each hidden character.
    void restyle() {
        const bool hasError = !error->text().isEmpty();
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 8px;"
                                           " padding: 0 12px; lineedit-password-character: 8226; selection-background-color: %3; }"
                                           "QLineEdit:focus { border: 1.5px solid %4; }")
                                .arg(rgba(kNearBlack), rgba(hasError ? kErrorRed : kBorder), rgba(kAmber),
                                     rgba(hasError ? kErrorRed : kAmber)));
    }
};

// The dialog's content. Its public members ok, close, notEmptyCallback and ctx stay empty until
// the builder in setPasswordDialog fills them, and submitPassword reads them through a QPointer.
class SetPasswordView : public QWidget {
public:
    SetPasswordView(const QString& current, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("setPasswordView"));
        setMinimumWidth(500);
        // strength holds the trimmed password. The meter and the chips both read it, so it is set
        // before either of them is built.
        strength.set(current.trimmed());
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        password = new PallisPasswordField(translate(QStringLiteral("Password")), QStringLiteral("setPasswordPassword"));
        // Both fields start with the stored password, so pressing OK without editing passes the
        // confirmation check and stores the same value again.
        password->edit->setText(current);
        v->addWidget(password);
        auto* meter = new PasswordStrengthIndicator(&strength, this);
        meter->setObjectName(QStringLiteral("setPasswordStrength"));
        meter->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.72))));
        v->addWidget(meter);
        confirmation = new PallisPasswordField(translate(QStringLiteral("Confirmation")), QStringLiteral("setPasswordConfirmation"));
        confirmation->edit->setText(current);
        v->addWidget(confirmation);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        // One chip per rule, in the order permanentPasswordRules returns them; refreshChips pairs
        // chip i with rule i by that same order.
        for (const auto& rule : password_rules::permanentPasswordRules()) {
            auto* chip = new QLabel(rule->name(), this);
            chip->setObjectName(QStringLiteral("setPasswordChip"));
            chip->setFont(pxFont(12, QFont::DemiBold));
            chip->setContentsMargins(10, 4, 10, 4);
            chips->addWidget(chip);
            _chips.append(chip);
        }
        chips->addStretch(1);
        v->addLayout(chips);
        // Typing updates strength, whose changed signal reruns refreshChips, and clears any
        // earlier error on the password field.
        QObject::connect(password->edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            strength.set(text.trimmed());
            password->setError(QString());
        });
        QObject::connect(confirmation->edit, &QLineEdit::textChanged, this, [this] { confirmation->setError(QString()); });
        QObject::connect(&strength, &ObservableBase::changed, this, [this] { refreshChips(); });
        refreshChips();
        // Focus is set on a later turn of the event loop rather than during construction; the
        // QPointer drops the call if the field was destroyed meanwhile.
        QTimer::singleShot(0, password->edit, [edit = QPointer<QLineEdit>(password->edit)] {
            if (edit) edit->setFocus();
        });
    }

    // Checks each rule against the current trimmed text and restyles its chip: a satisfied rule is
    // filled amber with dark text, an unsatisfied one is dark with amber text and a grey border.
    // The "satisfied" property carries the same result.
    void refreshChips() {
        const auto rules = password_rules::permanentPasswordRules();
        for (int i = 0; i < _chips.size(); ++i) {
            const bool ok = rules[size_t(i)]->validate(strength());
            _chips[i]->setProperty("satisfied", ok);
            _chips[i]->setStyleSheet(ok ? QStringLiteral("background: %1; color: %2; border: 1px solid %1; border-radius: 12px;")
                                              .arg(rgba(kAmber), rgba(kNearBlack))
                                        : QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px;")
                                              .arg(rgba(kNearBlack), rgba(kAmber), rgba(kGrey)));
        }
    }

    Observable<QString> strength;
    PallisPasswordField* password = nullptr;
    PallisPasswordField* confirmation = nullptr;
    QPushButton* ok = nullptr;
    std::function<void()> close;
    std::function<QCoro::Task<>()> notEmptyCallback;
    QPointer<WindowContext> ctx;
    // True while submitPassword waits on the core; a second OK or Enter during that time returns
    // at once.
    bool busy = false;

private:
    QList<QLabel*> _chips;
};

// The dialog frame in the page's own dark colours, whatever the window's theme.
class PallisDialog : public CustomAlertDialog {
public:
    using CustomAlertDialog::CustomAlertDialog;

protected:
    // The half-pixel inset puts the one-pixel antialiased border fully inside the widget, so its
    // outer edge is not clipped; the corner radius is 18.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(path, kCard);
        p.setPen(QPen(kBorder, 1));
        p.drawPath(path);
    }
};

// Started with spawn and not awaited by OK, so after every await the QPointer is checked again:
// the dialog may close and the view be deleted while the core is working.
QCoro::Task<> submitPassword(QPointer<SetPasswordView> view) {
    if (!view || view->busy) co_return;
    view->password->setError(QString());
    view->confirmation->setError(QString());
    const SetPasswordCheck check = checkNewPermanentPassword(view->password->edit->text(), view->confirmation->edit->text());
    // A failed check carries at most one error, so after this the other field's error is empty
    // again.
    if (!check.toStore) {
        view->password->setError(check.passwordError);
        view->confirmation->setError(check.confirmationError);
        co_return;
    }
    QPointer<WindowContext> ctx = view->ctx;
    if (!ctx) co_return;
    // The password counts as set only once the core has it; a failure stays on the dialog.
    view->busy = true;
    if (view->ok) view->ok->setEnabled(false);
    QString failure;
    try {
        // The write is followed by a read-back. The password counts as stored only if the core
        // returns exactly the trimmed text; an exception from either call is caught and shown in
        // the same way as a mismatch.
        co_await ctx->core().mainSetPermanentPassword(*check.toStore);
        if (!view || !ctx) co_return;
        const QString stored = co_await ctx->core().mainGetPermanentPassword();
        if (!view) co_return;
        if (stored != *check.toStore) failure = QStringLiteral("the core did not keep it");
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!view) co_return;
    view->busy = false;
    if (view->ok) view->ok->setEnabled(true);
    if (!failure.isEmpty()) {
        qDebug().noquote() << "Failed to set the permanent password:" << failure;
        // Only the fixed part is translated; the core's error follows as it is.
        view->password->setError(translate(QStringLiteral("Failed to set the password")) + QStringLiteral(": ") + failure);
        co_return;
    }
    // The callback and the close function are copied out first, because close() ends the dialog
    // and may destroy the view before the callback is awaited.
    const auto callback = view->notEmptyCallback;
    const auto close = view->close;
    if (close) close();
    // An empty password clears the stored one, so the callback runs only for a non-empty password,
    // and only once the dialog has closed.
    if (!check.toStore->isEmpty() && callback) co_await callback();
}

}  // namespace

// Checks the trimmed password against every permanent rule and lists all failing rule names in one
// message; for example, failing rules A and B give "Prompt: A, B", with "Prompt" translated. An
// empty password skips the rules so that clearing is allowed, but the confirmation must then also
// trim to empty.
SetPasswordCheck checkNewPermanentPassword(const QString& passwordText, const QString& confirmationText) {
    SetPasswordCheck out;
    const QString password = passwordText.trimmed();
    if (!password.isEmpty()) {
        QStringList failed;
        for (const auto& rule : password_rules::permanentPasswordRules())
            if (!rule->validate(password)) failed << rule->name();
        if (!failed.isEmpty()) {
            out.passwordError = translate(QStringLiteral("Prompt")) + QStringLiteral(": ") + failed.join(QStringLiteral(", "));
            return out;
        }
    }
    // The confirmation is compared after trimming, so " abc " matches "abc". A rule failure
    // returns before this point, so the result never carries both errors.
    if (confirmationText.trimmed() != password) {
        out.confirmationError = translate(QStringLiteral("Prompt")) + QStringLiteral(": ") +
                                translate(QStringLiteral("The confirmation is not identical."));
        return out;
    }
    out.toStore = password;
    return out;
}

// The current password is read before the dialog exists. If that read throws, the exception leaves
// this coroutine and no dialog is shown; ctx is checked again after the await because the window
// may be gone.
QCoro::Task<> setPasswordDialog(WindowContext* ctxRaw, std::function<QCoro::Task<>()> notEmptyCallback) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    const QString current = co_await ctx->core().mainGetPermanentPassword();
    if (!ctx) co_return;
    FFI* ffi = initGlobalFFI(*ctx);
    QPointer<WindowContext> ctxForView = ctx;
    // The builder captures only copies and a QPointer. Its controller ends the dialog with true
    // after a successful OK and with false on Cancel.
    OverlayDialogManager::Builder<bool> builder = [current, notEmptyCallback, ctxForView](DialogController<bool> controller) -> QWidget* {
        auto* view = new SetPasswordView(current);
        view->ctx = ctxForView;
        view->notEmptyCallback = notEmptyCallback;
        view->close = [controller] { controller.close(true); };
        QPointer<SetPasswordView> guard(view);
        // OK and Enter both run submit, which starts submitPassword without waiting for it; the
        // guard keeps it away from a deleted view.
        auto submit = [guard] { spawn(submitPassword(guard), QStringLiteral("set the permanent password")); };
        auto cancel = [controller] { controller.close(false); };
        auto* title = label(QStringLiteral("Definir senha"), pxFont(18, QFont::Bold), Qt::white);
        DialogButtonOptions outline;
        outline.isOutline = true;
        outline.buttonStyle = QStringLiteral("color: %1; border: 1px solid %2; background: transparent;").arg(rgba(kAmber), rgba(kBorder));
        DialogButtonOptions filled;
        filled.buttonStyle = QStringLiteral("color: %1; background: %2; border: none;").arg(rgba(kNearBlack), rgba(kAmber));
        DialogButton* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, outline);
        cancelButton->setObjectName(QStringLiteral("setPasswordCancel"));
        DialogButton* okButton = dialogButton(QStringLiteral("OK"), submit, filled);
        okButton->setObjectName(QStringLiteral("setPasswordOk"));
        view->ok = okButton;
        CustomAlertDialog::Params params;
        params.title = title;
        params.content = view;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.contentMaxWidth = 500;
        params.onSubmit = submit;
        params.onCancel = cancel;
        params.fieldsSubmit = true;  // Enter in either field submits, also after Tab
        params.backgroundColor = kCard;
        auto* dialog = new PallisDialog(params);
        dialog->setObjectName(QStringLiteral("setPasswordDialog"));
        return dialog;
    };
    // Waits until the dialog is closed; its bool result is not used.
    auto shown = dialogsOf(*ffi).show<bool>(std::move(builder));
    co_await std::move(shown);
}
