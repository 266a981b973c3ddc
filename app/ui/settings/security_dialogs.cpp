/*
 * Builds the security-settings dialogs: the unlock-PIN prompt, setting a PIN, changing the ID,
 * editing the IP whitelist, two-factor set-up, the bot token, trusted devices and a generic
 * confirmation. Each entry point hands showOnGlobal a builder lambda. The builder creates a view
 * widget, wires its buttons to a DialogController, and wraps everything with makeDialog. Views
 * carry their own UI state (inProgress, busy, verifying) and are reached from callbacks and
 * coroutines only through QPointer. A callback that fires after its dialog is gone therefore does
 * nothing. Core calls are awaited in spawned coroutines that check the context and view pointers
 * again before touching them, and exceptions from the core pass through coreErrorText.
 */
#include "ui/settings/security_dialogs.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/settings/id_validation_rules.h"
#include "models/session/model.h"
#include "models/settings/security_settings.h"
#include "ui/settings/settings_rows.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/settings/qr_code_view.h"
#include "ui/account/verification_code_field.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The colour errorLine puts into each error label's stylesheet.
const QColor kErrorRed = QColor::fromRgba(0xFFE5484D);

// Gets the global FFI for ctx and asks its dialog manager to show the built dialog. The returned
// task is handed to spawn under the label `what`. The wrapping coroutine awaits the DialogResult
// and drops it, so callers learn the outcome only through callbacks wired inside the builder
// around controller.close.
void showOnGlobal(WindowContext& ctx, OverlayDialogManager::Builder<bool> builder, const QString& what) {
    FFI* ffi = initGlobalFFI(ctx);
    spawn([](QCoro::Task<DialogResult<bool>> shown) -> QCoro::Task<> { co_await std::move(shown); }(
              dialogsOf(*ffi).show<bool>(std::move(builder))),
          what);
}

// Plain text format, so a translated title is shown literally and never parsed as markup. It is 18
// px and bold.
QLabel* titleLabel(const QString& text) {
    auto* title = new QLabel(text);
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    return title;
}

// A wrapped text of the dialog; never read as rich text.
QLabel* plainText(const QString& text, int pixelSize = 14, bool selectable = false) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Starts empty and hidden at 12 px; setError fills it and shows it.
QLabel* errorLine(const QString& objectName) {
    auto* label = plainText(QString(), 12);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    label->hide();
    return label;
}

// Empty text hides the label, so clearing an error also frees the space it took in the layout.
void setError(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// A range of 0 to 0 turns a QProgressBar into an endless busy indicator. It starts hidden, and
// callers show it while a core call runs.
QProgressBar* busyBar(const QString& objectName) {
    auto* bar = new QProgressBar;
    bar->setObjectName(objectName);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->hide();
    return bar;
}

// An outline-style dialog button with an object name; filledButton below is the same with the
// default style.
DialogButton* outlineButton(const QString& text, std::function<void()> action, const QString& objectName) {
    DialogButtonOptions o;
    o.isOutline = true;
    DialogButton* b = dialogButton(text, std::move(action), o);
    b->setObjectName(objectName);
    return b;
}

DialogButton* filledButton(const QString& text, std::function<void()> action, const QString& objectName) {
    DialogButton* b = dialogButton(text, std::move(action));
    b->setObjectName(objectName);
    return b;
}

// All dialogs share a content width limit of 500. onSubmit and onCancel go unchanged into
// CustomAlertDialog::Params. The whitelist, two-factor, bot and trusted-devices dialogs pass an
// empty onSubmit, so only their buttons submit.
CustomAlertDialog* makeDialog(const QString& objectName, QWidget* title, QWidget* content, QList<QWidget*> actions,
                              std::function<void()> onSubmit, std::function<void()> onCancel) {
    CustomAlertDialog::Params params;
    params.title = title;
    params.content = content;
    params.actions = std::move(actions);
    params.contentMaxWidth = 500;
    params.onSubmit = std::move(onSubmit);
    params.onCancel = std::move(onCancel);
    auto* dialog = new CustomAlertDialog(params);
    dialog->setObjectName(objectName);
    return dialog;
}

// Called here only from catch (...) blocks. It logs the current exception's text together with the
// action and returns that text. Some callers show the returned text as the error; others drop it.
QString coreErrorText(const char* what) {
    const QString cause = currentExceptionText();
    qDebug().noquote() << "Failed to" << what << ":" << cause;
    return cause;
}

// ---- PIN prompt ----

class PinPromptView : public QWidget {
public:
    // Keeps a copy of the expected PIN and the context as a QPointer. checkUnlockPinDialog fills
    // in ok, onUnlock and close after construction.
    PinPromptView(WindowContext& ctx, const QString& pin) : _ctx(&ctx), _pin(pin) {
        setObjectName(QStringLiteral("pinPromptView"));
        setMinimumWidth(360);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        PasswordWidget::Params p;
        p.title = translate(QStringLiteral("PIN"));
        p.hintText = QString();
        field = new PasswordWidget(p);
        field->setObjectName(QStringLiteral("pinPromptField"));
        v->addWidget(field);
    }
    ~PinPromptView() override {
        // The stored PIN does not outlive the prompt.
        _pin.fill(QChar(u'\0'));
    }

    // PinAttemptGuard::attempt returns nullopt, true or false. On nullopt the field is kept and
    // only the wait is shown. On true the prompt unlocks and closes. On false the field is cleared
    // before the wait is shown.
    void submit() {
        if (!_ctx) return;
        PinAttemptGuard& guard = PinAttemptGuard::of(*_ctx);
        const std::optional<bool> matched = guard.attempt(_pin, field->text());
        if (!matched) {
            showWait();
            return;
        }
        if (*matched) {
            // Local copies keep both callables alive even if calling one of them destroys this
            // view.
            const auto unlock = onUnlock;
            const auto closeDialog = close;
            if (unlock) unlock();
            if (closeDialog) closeDialog();
            return;
        }
        field->lineEdit()->clear();
        showWait();
    }

    // The error with the time left before the next try; OK waits until then.
    void showWait() {
        if (!_ctx) return;
        const qint64 wait = PinAttemptGuard::of(*_ctx).waitMs();
        QString error = translate(QStringLiteral("Wrong PIN"));
        // Rounds the wait up to whole seconds: 1500 ms shows 2 s, and 1 ms shows 1 s.
        if (wait > 0) error += QStringLiteral(" (") + translate(QStringLiteral("Try again in %1 s")).arg((wait + 999) / 1000) + QLatin1Char(')');
        field->setErrorText(error);
        if (ok) ok->setEnabled(wait <= 0);
        if (wait > 0) {
            QPointer<PinPromptView> self(this);
            // Runs again after at most one second, so the countdown ticks until waitMs reaches 0.
            // For example, 2300 ms is redrawn after 1000, then 1000, then 300 ms. After that OK is
            // enabled and nothing more is scheduled. The QPointer skips the call if the prompt has
            // been destroyed.
            _ctx->clock()->schedule(std::min<qint64>(wait, 1000), this, [self] {
                if (self) self->showWait();
            });
        }
    }

    PasswordWidget* field = nullptr;
    // A QPointer because the button belongs to the dialog, not to this view. While it is disabled,
    // the submit wrapper ignores OK and Enter.
    QPointer<DialogButton> ok;
    std::function<void()> onUnlock;
    std::function<void()> close;

private:
    // Once the context is gone, submit and showWait return at once.
    QPointer<WindowContext> _ctx;
    QString _pin;
};

// ---- Set PIN ----

class SetPinView : public QWidget {
public:
    // Both fields start with the current PIN, so pressing OK unchanged submits the same PIN again.
    // The Params value is reused, so the confirmation field is obscured as well and differs only
    // in its title and in not taking the first focus.
    SetPinView(const QString& current) {
        setObjectName(QStringLiteral("setPinView"));
        setMinimumWidth(400);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        DialogTextField::Params p;
        p.title = QStringLiteral("PIN");
        p.obscureText = true;
        pin = new DialogTextField(p);
        pin->setObjectName(QStringLiteral("setPinField"));
        pin->lineEdit()->setText(current);
        p.title = translate(QStringLiteral("Confirmation"));
        p.autofocus = false;
        confirmation = new DialogTextField(p);
        confirmation->setObjectName(QStringLiteral("setPinConfirmation"));
        confirmation->lineEdit()->setText(current);
        v->addWidget(pin);
        v->addWidget(confirmation);
    }
    DialogTextField* pin = nullptr;
    DialogTextField* confirmation = nullptr;
};

// ---- Change ID ----

class ChangeIdView : public QWidget {
public:
    // The 16-character limit on the field matches the "/16" counter. One chip is made per rule, in
    // the order changeIdRules returns them. refresh pairs chips with rules by index, so it relies
    // on that order being the same on every call.
    ChangeIdView() {
        setObjectName(QStringLiteral("changeIdView"));
        setMinimumWidth(420);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(plainText(translate(QStringLiteral("id_change_tip"))));
        DialogTextField::Params p;
        p.title = translate(QStringLiteral("Your new ID"));
        field = new DialogTextField(p);
        field->setObjectName(QStringLiteral("changeIdField"));
        field->lineEdit()->setMaxLength(16);
        v->addWidget(field);
        counter = plainText(QStringLiteral("0/16"), 12);
        counter->setObjectName(QStringLiteral("changeIdCounter"));
        counter->setAlignment(Qt::AlignRight);
        counter->setStyleSheet(QStringLiteral("color: grey;"));
        v->addWidget(counter);
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(8);
        for (const auto& rule : id_rules::changeIdRules()) {
            QString name = translate(rule->name());
            auto* chip = plainText(name, 12);
            chip->setWordWrap(false);
            chip->setObjectName(QStringLiteral("changeIdChip"));
            chip->setContentsMargins(10, 4, 10, 4);
            chipRow->addWidget(chip);
            chips << chip;
        }
        chipRow->addStretch(1);
        v->addLayout(chipRow);
        progress = busyBar(QStringLiteral("changeIdProgress"));
        v->addWidget(progress);
        // Any edit drops the message left by the last submit and colours the chips again.
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, this, [this] {
            message.clear();
            refresh();
        });
        refresh();
    }

    QString trimmed() const { return field->text().trimmed(); }

    // The counter counts the trimmed text, so " ab " shows 2/16. Each chip is coloured by whether
    // its rule passes. An empty message becomes nullopt and hides the field's error. While
    // inProgress is set, the busy bar shows and OK is disabled.
    void refresh() {
        const QString text = trimmed();
        counter->setText(QString::number(text.size()) + QStringLiteral("/16"));
        const auto rules = id_rules::changeIdRules();
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const bool ok = rules[size_t(i)]->validate(text);
            chips[i]->setProperty("passes", ok);
            chips[i]->setStyleSheet(ok ? QStringLiteral("color: #0A9471; background: #D0F7ED; border-radius: 10px;")
                                       : QStringLiteral("color: #C6569D; background: #F7CDE8; border-radius: 10px;"));
        }
        field->setErrorText(message.isEmpty() ? std::nullopt : std::optional<QString>(translate(message)));
        progress->setVisible(inProgress);
        if (ok) ok->setEnabled(!inProgress);
    }

    DialogTextField* field = nullptr;
    QLabel* counter = nullptr;
    QList<QLabel*> chips;
    QProgressBar* progress = nullptr;
    QPointer<DialogButton> ok;
    QString message;
    bool inProgress = false;
    std::function<void()> close;
};

// Returns at once while a change is already running, so repeated OK clicks are ignored. It first
// checks every rule and lists the names of the failing ones. If all rules pass, it starts the
// change and polls the core's status. An empty status closes the dialog; any other status is shown
// translated after "Prompt".
QCoro::Task<> submitChangeId(QPointer<WindowContext> ctx, QPointer<ChangeIdView> view) {
    if (!ctx || !view || view->inProgress) co_return;
    qDebug() << "onSubmit";
    const QString newId = view->trimmed();
    QStringList failing;
    for (const auto& rule : id_rules::changeIdRules())
        if (!rule->validate(newId)) failing << translate(rule->name());
    if (!failing.isEmpty()) {
        view->message = translate(QStringLiteral("Prompt")) + QStringLiteral(":  ") + failing.join(QStringLiteral(", "));
        view->refresh();
        co_return;
    }
    view->message.clear();
    view->inProgress = true;
    view->refresh();
    // The change itself runs as its own spawned task; this coroutine only watches the status the
    // core reports.
    spawn(ctx->core().mainChangeId(newId), QStringLiteral("change the ID"));
    QString status;
    try {
        status = co_await ctx->core().mainGetAsyncStatus();
        int polls = 0;
        // The wait ends with the dialog, with the core's answer, or after its bound.
        while (status == QLatin1String(" ")) {
            if (++polls > change_id_wait::kMaxPolls) {
                qDebug() << "Failed to change the ID: no answer from the core";
                status = QStringLiteral("Timeout");
                break;
            }
            // The sleep is tied to the view. Both pointers are checked after every await, because
            // the dialog can be closed while the coroutine is suspended.
            co_await ctx->clock()->sleepFor(change_id_wait::kPollMs, view);
            if (!ctx || !view) co_return;
            status = co_await ctx->core().mainGetAsyncStatus();
            if (!ctx || !view) co_return;
        }
    } catch (...) {
        // The exception text stands in for the status, so it is shown as the prompt message below.
        status = coreErrorText("read the state of the ID change");
    }
    if (!view) co_return;
    // An empty status counts as success. inProgress is left set because the view is closing.
    if (status.isEmpty()) {
        if (view->close) view->close();
        co_return;
    }
    view->inProgress = false;
    view->message = translate(QStringLiteral("Prompt")) + QStringLiteral(": ") + translate(status);
    view->refresh();
}

// ---- Whitelist ----

class WhitelistView : public QWidget {
public:
    // A fixed option disables the editor, and then the dialog offers only Cancel. Tab moves focus
    // instead of inserting a tab character.
    WhitelistView(const QString& text, bool fixed) {
        setObjectName(QStringLiteral("whitelistView"));
        setMinimumWidth(460);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(plainText(translate(QStringLiteral("whitelist_sep"))));
        field = new QPlainTextEdit(text);
        field->setObjectName(QStringLiteral("whitelistField"));
        field->setMinimumHeight(140);
        field->setEnabled(!fixed);
        field->setTabChangesFocus(true);
        v->addWidget(field);
        // Focus is set on the next event-loop pass, once the widget is in place. It is skipped if
        // the editor is gone or disabled.
        QTimer::singleShot(0, field, [f = QPointer<QPlainTextEdit>(field)] {
            if (f && f->isEnabled()) f->setFocus();
        });
        error = errorLine(QStringLiteral("whitelistError"));
        v->addWidget(error);
        progress = busyBar(QStringLiteral("whitelistProgress"));
        v->addWidget(progress);
    }
    QPlainTextEdit* field = nullptr;
    QLabel* error = nullptr;
    QProgressBar* progress = nullptr;
    // Set only by the OK handler once a write starts. While it is set, Clear and OK both return
    // early.
    bool busy = false;
};

// ---- Two-factor set-up ----

class TwoFactorView : public QWidget {
public:
    // The whole link is encoded into the QR code as UTF-8. The secret is taken from the link and
    // shown as selectable text, empty when twoFactorSecretOf finds none. changed and ready are
    // passed to the code field's options; change2fa wires them to clear the error and to verify.
    TwoFactorView(const QString& link, const std::function<void()>& changed, const std::function<void()>& ready) {
        setObjectName(QStringLiteral("twoFactorView"));
        setMinimumWidth(380);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(plainText(translate(QStringLiteral("enable-2fa-desc")), 12, true));
        qr = new QrCodeView(link.toUtf8(), 160);
        v->addWidget(qr, 0, Qt::AlignHCenter);
        auto* secretText = plainText(twoFactorSecretOf(link).value_or(QString()), 12, true);
        secretText->setObjectName(QStringLiteral("twoFactorSecret"));
        secretText->setAlignment(Qt::AlignHCenter);
        v->addWidget(secretText);
        field = new Dialog2FaField(Dialog2FaField::Options{changed, std::nullopt, ready, translate(QStringLiteral("Verification code"))});
        field->setObjectName(QStringLiteral("twoFactorField"));
        v->addWidget(field);
    }
    QrCodeView* qr = nullptr;
    Dialog2FaField* field = nullptr;
    QPointer<DialogButton> ok;
    std::optional<QString> error;
    bool verifying = false;
    std::function<void()> callback;
    std::function<void()> close;
    // OK is enabled only when the code field reports a complete code and no verification is
    // running.
    void refresh() {
        field->setErrorText(error);
        if (ok) ok->setEnabled(field->isReady() && !verifying);
    }
};

// Does nothing while a check is running or the code is incomplete. A core exception is logged and
// treated as a wrong code. On success, callback and close are copied before either runs, so
// closing the dialog cannot destroy them mid-call.
QCoro::Task<> verifyTwoFactor(QPointer<WindowContext> ctx, QPointer<TwoFactorView> view) {
    if (!ctx || !view || view->verifying || !view->field->isReady()) co_return;
    view->verifying = true;
    view->refresh();
    bool ok = false;
    try {
        ok = co_await ctx->core().mainVerify2Fa(view->field->text().trimmed());
    } catch (...) {
        coreErrorText("verify the two-factor code");
    }
    if (!view) co_return;
    view->verifying = false;
    if (ok) {
        const auto callback = view->callback;
        const auto close = view->close;
        if (callback) callback();
        if (close) close();
        co_return;
    }
    view->error = translate(QStringLiteral("wrong-2fa-code"));
    view->refresh();
}

// ---- Bot ----

class BotView : public QWidget {
public:
    BotView() {
        setObjectName(QStringLiteral("botView"));
        setMinimumWidth(420);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(plainText(translate(QStringLiteral("enable-bot-desc")), 12, true));
        DialogTextField::Params p;
        p.hintText = translate(QStringLiteral("Token"));
        p.obscureText = true;
        token = new DialogTextField(p);
        token->setObjectName(QStringLiteral("botToken"));
        v->addWidget(token);
        message = errorLine(QStringLiteral("botMessage"));
        v->addWidget(message);
    }
    DialogTextField* token = nullptr;
    QLabel* message = nullptr;
    QPointer<DialogButton> ok;
    QPointer<QProgressBar> spinner;
    bool busy = false;
    // While busy, OK is hidden and the busy bar takes its place in the button row.
    void refresh() {
        if (ok) ok->setVisible(!busy);
        if (spinner) spinner->setVisible(busy);
    }
};

// ---- Trusted devices ----

class TrustedDevicesView : public QWidget {
public:
    // The selection object owns the device list and emits changed for both selection and list
    // changes.
    explicit TrustedDevicesView(QList<TrustedDevice> devices, Clock* clock) : selection(std::move(devices)), _clock(clock) {
        setObjectName(QStringLiteral("trustedDevicesView"));
        setMinimumWidth(480);
        _grid = new QGridLayout(this);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setHorizontalSpacing(16);
        _grid->setVerticalSpacing(8);
        QObject::connect(&selection, &TrustedDeviceSelection::changed, this, [this] {
            // New rows only when the list changed; a new selection only ticks boxes.
            if (_rowBoxes.size() != selection.devices().size()) rebuild();
            refreshChecks();
        });
        rebuild();
    }

    // Bounded by both lists, so a row box with no device, or a device with no box, is skipped.
    // Delete is enabled only while something is selected.
    void refreshChecks() {
        if (_allBox) _allBox->setChecked(selection.allSelected());
        for (qsizetype i = 0; i < _rowBoxes.size() && i < selection.devices().size(); ++i)
            if (_rowBoxes[i]) _rowBoxes[i]->setChecked(selection.isSelected(selection.devices()[i].hwid));
        if (deleteButton) deleteButton->setEnabled(!selection.selection().isEmpty());
    }

    // Empties the grid with takeAt(0) until nothing is left. deleteLater defers the widget
    // deletion to the event loop, so a widget whose signal is being handled is not destroyed under
    // it. Row 0 holds the select-all box and the headers in columns 1 to 4. Device rows start at
    // 1, and their boxes are named trustedRow0 and upward.
    void rebuild() {
        _rowBoxes.clear();
        while (QLayoutItem* item = _grid->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        auto* all = new QCheckBox;
        all->setObjectName(QStringLiteral("trustedSelectAll"));
        all->setChecked(selection.allSelected());
        _allBox = all;
        QObject::connect(all, &QCheckBox::clicked, this, [this](bool on) { selection.setAllSelected(on); });
        _grid->addWidget(all, 0, 0);
        const QStringList headers{QStringLiteral("Platform"), QStringLiteral("ID"), QStringLiteral("Username"),
                                  QStringLiteral("Days remaining")};
        for (int c = 0; c < headers.size(); ++c) {
            auto* h = plainText(translate(headers[c]), 13);
            h->setWordWrap(false);
            QFont f = h->font();
            f.setBold(true);
            h->setFont(f);
            _grid->addWidget(h, 0, c + 1);
        }
        // The clock is null when the context was already gone as the dialog was built; the system
        // time is used then.
        const qint64 now = _clock ? _clock->epochMs() : QDateTime::currentMSecsSinceEpoch();
        int row = 1;
        for (const TrustedDevice& d : selection.devices()) {
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("trustedRow%1").arg(row - 1));
            box->setChecked(selection.isSelected(d.hwid));
            _rowBoxes << box;
            const QByteArray hwid = d.hwid;
            // The hardware id is captured by value, so each box toggles its own device however the
            // list changes later.
            QObject::connect(box, &QCheckBox::clicked, this, [this, hwid](bool on) { selection.setSelected(hwid, on); });
            _grid->addWidget(box, row, 0);
            const QStringList cells{d.platform, d.id, d.name, d.daysRemaining(now)};
            for (int c = 0; c < cells.size(); ++c) {
                auto* cell = plainText(cells[c], 13);
                cell->setWordWrap(false);
                _grid->addWidget(cell, row, c + 1);
            }
            ++row;
        }
        // The last column, days remaining, takes any spare width.
        _grid->setColumnStretch(4, 1);
        if (deleteButton) deleteButton->setEnabled(!selection.selection().isEmpty());
    }

    TrustedDeviceSelection selection;
    QPointer<DialogButton> deleteButton;

private:
    Clock* _clock;
    QGridLayout* _grid;
    QPointer<QCheckBox> _allBox;
    QList<QPointer<QCheckBox>> _rowBoxes;
};

// Does nothing with an empty selection. When every device is selected, the core clears all of
// them. Otherwise only the selection's removal request is sent. An exception is only logged, and
// the selected rows are then dropped from the local list.
QCoro::Task<> deleteTrustedDevices(QPointer<WindowContext> ctx, QPointer<TrustedDevicesView> view) {
    if (!ctx || !view || view->selection.selection().isEmpty()) co_return;
    try {
        if (view->selection.allSelected()) {
            co_await ctx->core().mainClearTrustedDevices();
        } else {
            const QString request = view->selection.removalJson();
            co_await ctx->core().mainRemoveTrustedDevices(request);
        }
    } catch (...) {
        coreErrorText("remove the trusted devices");
    }
    if (view) view->selection.removeSelected();
}

}  // namespace

// ---- entry points ----

void checkUnlockPinDialog(WindowContext& ctx, const QString& pin, std::function<void()> onUnlock) {
    // The submit wrapper ignores OK and Enter while the OK button is disabled during a wait. It
    // serves both as the OK action and as the dialog's submit.
    QPointer<WindowContext> c(&ctx);
    showOnGlobal(ctx, [c, pin, onUnlock](DialogController<bool> controller) -> QWidget* {
        auto* view = new PinPromptView(*c, pin);
        view->onUnlock = onUnlock;
        view->close = [controller] { controller.close(true); };
        QPointer<PinPromptView> guard(view);
        auto submit = [guard] {
            if (guard && (!guard->ok || guard->ok->isEnabled())) guard->submit();
        };
        auto cancel = [controller] { controller.close(false); };
        DialogButton* ok = filledButton(QStringLiteral("OK"), submit, QStringLiteral("pinPromptOk"));
        view->ok = ok;
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("pinPromptCancel")), ok};
        // A wait left from earlier tries shows at once.
        if (c && PinAttemptGuard::of(*c).waitMs() > 0) view->showWait();
        return makeDialog(QStringLiteral("pinPromptDialog"), nullptr, view, actions, submit, cancel);
    }, QStringLiteral("ask for the unlock PIN"));
}

// Both PINs are trimmed before they are compared. A mismatch marks the confirmation field.
// mainSetUnlockPin returns an empty string on success; any other text, including exception text,
// is shown translated on the PIN field. Both errors are cleared first, so only the current failure
// shows.
void changeUnlockPinDialog(WindowContext& ctx, const QString& currentPin, std::function<void()> callback) {
    QPointer<WindowContext> c(&ctx);
    showOnGlobal(ctx, [c, currentPin, callback](DialogController<bool> controller) -> QWidget* {
        auto* view = new SetPinView(currentPin);
        QPointer<SetPinView> guard(view);
        auto submit = [c, guard, callback, controller] {
            if (!c || !guard) return;
            guard->pin->setErrorText(std::nullopt);
            guard->confirmation->setErrorText(std::nullopt);
            const QString pin = guard->pin->text().trimmed();
            if (pin != guard->confirmation->text().trimmed()) {
                guard->confirmation->setErrorText(translate(QStringLiteral("The confirmation is not identical.")));
                return;
            }
            QString result;
            try {
                result = c->core().mainSetUnlockPin(pin);
            } catch (...) {
                result = coreErrorText("set the unlock PIN");
            }
            if (!result.isEmpty()) {
                guard->pin->setErrorText(translate(result));
                return;
            }
            if (callback) callback();
            controller.close(true);
        };
        auto cancel = [controller] { controller.close(false); };
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("setPinCancel")),
                                filledButton(QStringLiteral("OK"), submit, QStringLiteral("setPinOk"))};
        return makeDialog(QStringLiteral("setPinDialog"), titleLabel(translate(QStringLiteral("Set PIN"))), view, actions, submit, cancel);
    }, QStringLiteral("set the unlock PIN"));
}

// Every OK or submit spawns a new submitChangeId, which drops the call while one is already in
// progress.
void changeIdDialog(WindowContext& ctx) {
    QPointer<WindowContext> c(&ctx);
    showOnGlobal(ctx, [c](DialogController<bool> controller) -> QWidget* {
        auto* view = new ChangeIdView;
        view->close = [controller] { controller.close(true); };
        QPointer<ChangeIdView> guard(view);
        auto submit = [c, guard] { spawn(submitChangeId(c, guard), QStringLiteral("change the ID")); };
        auto cancel = [controller] { controller.close(false); };
        DialogButton* ok = filledButton(QStringLiteral("OK"), submit, QStringLiteral("changeIdOk"));
        view->ok = ok;
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("changeIdCancel")), ok};
        return makeDialog(QStringLiteral("changeIdDialog"), titleLabel(translate(QStringLiteral("Change ID"))), view, actions,
                          submit, cancel);
    }, QStringLiteral("change the ID"));
}

// Reads the stored whitelist, its default and whether the option is fixed before the dialog is
// built. Clear stores the default. OK parses the text and shows the first invalid entry after
// "Invalid IP". An empty parsed value also stores the default. A write always runs callback and
// then closes the dialog.
QCoro::Task<> changeWhiteList(QPointer<WindowContext> ctx, std::function<void()> callback) {
    if (!ctx) co_return;
    const QString stored = co_await ctx->core().mainGetOption(QStringLiteral("whitelist"));
    if (!ctx) co_return;
    const QString defaultValue = defaultOptionWhitelist(*ctx);
    const bool fixed = isOptionFixed(*ctx, QStringLiteral("whitelist"));
    const QString text = whitelistEditorText(stored, defaultValue);
    QPointer<WindowContext> c = ctx;
    showOnGlobal(*ctx, [c, text, fixed, defaultValue, callback](DialogController<bool> controller) -> QWidget* {
        auto* view = new WhitelistView(text, fixed);
        QPointer<WhitelistView> guard(view);
        auto write = [](QPointer<WindowContext> c, QString value, std::function<void()> callback,
                        DialogController<bool> controller) -> QCoro::Task<> {
            if (!c) co_return;
            co_await c->core().mainSetOption(QStringLiteral("whitelist"), value);
            if (callback) callback();
            controller.close(true);
        };
        auto clear = [c, guard, defaultValue, callback, controller, write] {
            if (!c || !guard || guard->busy) return;
            spawn(write(c, defaultValue, callback, controller), QStringLiteral("clear the IP whitelist"));
        };
        auto ok = [c, guard, defaultValue, callback, controller, write] {
            if (!c || !guard || guard->busy) return;
            setError(guard->error, QString());
            const WhitelistParse parsed = parseWhitelist(guard->field->toPlainText());
            if (!parsed.ok()) {
                setError(guard->error, translate(QStringLiteral("Invalid IP")) + QLatin1Char(' ') + parsed.invalid);
                return;
            }
            const QString value = parsed.value.trimmed().isEmpty() ? defaultValue : parsed.value;
            guard->busy = true;
            guard->progress->show();
            spawn(write(c, value, callback, controller), QStringLiteral("store the IP whitelist"));
        };
        auto cancel = [controller] { controller.close(false); };
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("whitelistCancel"))};
        if (!fixed) {
            actions << outlineButton(QStringLiteral("Clear"), clear, QStringLiteral("whitelistClear"));
            actions << filledButton(QStringLiteral("OK"), ok, QStringLiteral("whitelistOk"));
        }
        return makeDialog(QStringLiteral("whitelistDialog"), titleLabel(translate(QStringLiteral("IP Whitelisting"))), view,
                          actions, {}, cancel);
    }, QStringLiteral("edit the IP whitelist"));
}

// Works as a toggle. With valid two-factor set up, it clears the "2fa" option and all trusted
// devices, then runs callback without showing a dialog. Otherwise it asks the core for a new link
// and shows the set-up dialog.
QCoro::Task<> change2fa(QPointer<WindowContext> ctx, std::function<void()> callback) {
    if (!ctx) co_return;
    if (ctx->core().mainHasValid2FaSync()) {
        co_await ctx->core().mainSetOption(QStringLiteral("2fa"), QString());
        if (!ctx) co_return;
        co_await ctx->core().mainClearTrustedDevices();
        if (callback) callback();
        co_return;
    }
    const QString link = co_await ctx->core().mainGenerate2Fa();
    if (!ctx) co_return;
    QPointer<WindowContext> c = ctx;
    showOnGlobal(*ctx, [c, link, callback](DialogController<bool> controller) -> QWidget* {
        // The view's constructor needs changed and verify before the view exists. This shared
        // holder lets both lambdas find the view once it is stored, and stay null-safe after it is
        // gone.
        auto holder = std::make_shared<QPointer<TwoFactorView>>();
        auto verify = [c, holder] {
            if (*holder) spawn(verifyTwoFactor(c, *holder), QStringLiteral("verify the two-factor code"));
        };
        auto changed = [holder] {
            if (!*holder) return;
            (*holder)->error.reset();
            (*holder)->refresh();
        };
        auto* view = new TwoFactorView(link, changed, verify);
        *holder = view;
        view->callback = callback;
        view->close = [controller] { controller.close(true); };
        auto cancel = [controller] { controller.close(false); };
        DialogButton* ok = filledButton(QStringLiteral("OK"), verify, QStringLiteral("twoFactorOk"));
        view->ok = ok;
        // Typing refreshes the view, so OK follows whether the code is complete.
        QObject::connect(view->field->lineEdit(), &QLineEdit::textChanged, view, [holder] {
            if (*holder) (*holder)->refresh();
        });
        view->refresh();
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("twoFactorCancel")), ok};
        return makeDialog(QStringLiteral("twoFactorDialog"), titleLabel(translate(QStringLiteral("enable-2fa-title"))), view,
                          actions, {}, cancel);
    }, QStringLiteral("set up two-factor authentication"));
}

// Also a toggle. A valid bot is switched off by clearing the "bot" option, with no dialog.
// Otherwise the token dialog is shown.
QCoro::Task<> changeBot(QPointer<WindowContext> ctx, std::function<void()> callback) {
    if (!ctx) co_return;
    if (ctx->core().mainHasValidBotSync()) {
        co_await ctx->core().mainSetOption(QStringLiteral("bot"), QString());
        if (callback) callback();
        co_return;
    }
    QPointer<WindowContext> c = ctx;
    showOnGlobal(*ctx, [c, callback](DialogController<bool> controller) -> QWidget* {
        auto* view = new BotView;
        QPointer<BotView> guard(view);
        // mainVerifyBot returns an empty string on success, which runs callback and closes. Other
        // text, including exception text, is shown translated, and the form becomes usable again.
        auto run = [](QPointer<WindowContext> c, QPointer<BotView> view, QString token, std::function<void()> callback,
                      DialogController<bool> controller) -> QCoro::Task<> {
            QString result;
            try {
                result = co_await c->core().mainVerifyBot(token);
            } catch (...) {
                result = coreErrorText("verify the bot token");
            }
            if (!view) co_return;
            if (result.isEmpty()) {
                if (callback) callback();
                controller.close(true);
                co_return;
            }
            setError(view->message, translate(result));
            view->busy = false;
            view->refresh();
        };
        // An empty trimmed token, or a check already running, makes OK do nothing.
        auto ok = [c, guard, callback, controller, run] {
            if (!c || !guard || guard->busy) return;
            const QString token = guard->token->text().trimmed();
            if (token.isEmpty()) return;
            guard->busy = true;
            setError(guard->message, QString());
            guard->refresh();
            spawn(run(c, guard, token, callback, controller), QStringLiteral("set up the bot"));
        };
        auto cancel = [controller] { controller.close(false); };
        DialogButton* okButton = filledButton(QStringLiteral("OK"), ok, QStringLiteral("botOk"));
        view->ok = okButton;
        auto* spinner = busyBar(QStringLiteral("botProgress"));
        spinner->setFixedWidth(80);
        view->spinner = spinner;
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("botCancel")), okButton, spinner};
        return makeDialog(QStringLiteral("botDialog"), titleLabel(translate(QStringLiteral("Telegram bot"))), view, actions, {},
                          cancel);
    }, QStringLiteral("set up the bot"));
}

// Fetches the device list once before the dialog is built; the rows change later only through the
// view's selection.
QCoro::Task<> manageTrustedDeviceDialog(QPointer<WindowContext> ctx) {
    if (!ctx) co_return;
    QList<TrustedDevice> devices = co_await TrustedDevice::get(ctx->core());
    if (!ctx) co_return;
    QPointer<WindowContext> c = ctx;
    showOnGlobal(*ctx, [c, devices](DialogController<bool> controller) -> QWidget* {
        auto* view = new TrustedDevicesView(devices, c ? c->clock() : nullptr);
        QPointer<TrustedDevicesView> guard(view);
        // Deleting asks for a confirmation first. The removal coroutine runs only from that
        // dialog's OK.
        auto remove = [c, guard] {
            if (!c || !guard || guard->selection.selection().isEmpty()) return;
            commonConfirmDialog(*c, translate(QStringLiteral("Confirm Delete")) + QLatin1Char('?'), [c, guard] {
                spawn(deleteTrustedDevices(c, guard), QStringLiteral("remove the trusted devices"));
            });
        };
        auto close = [controller] { controller.close(false); };
        DialogButton* del = filledButton(QStringLiteral("Delete"), remove, QStringLiteral("trustedDelete"));
        view->deleteButton = del;
        // The view's constructor ran rebuild before deleteButton was set, so the button's first
        // state is set here. refreshChecks and rebuild update it after that.
        del->setEnabled(false);
        QList<QWidget*> actions{del, outlineButton(QStringLiteral("Close"), close, QStringLiteral("trustedClose"))};
        return makeDialog(QStringLiteral("trustedDevicesDialog"), titleLabel(translate(QStringLiteral("Manage trusted devices"))),
                          view, actions, {}, close);
    }, QStringLiteral("manage the trusted devices"));
}

// OK closes this dialog before it runs onConfirm. OK is also the submit action, while Cancel only
// closes.
void commonConfirmDialog(WindowContext& ctx, const QString& content, std::function<void()> onConfirm) {
    showOnGlobal(ctx, [content, onConfirm](DialogController<bool> controller) -> QWidget* {
        auto* text = plainText(content, 15);
        text->setObjectName(QStringLiteral("confirmText"));
        text->setMinimumWidth(320);
        auto ok = [controller, onConfirm] {
            controller.close(true);
            if (onConfirm) onConfirm();
        };
        auto cancel = [controller] { controller.close(false); };
        QList<QWidget*> actions{outlineButton(QStringLiteral("Cancel"), cancel, QStringLiteral("confirmCancel")),
                                filledButton(QStringLiteral("OK"), ok, QStringLiteral("confirmOk"))};
        return makeDialog(QStringLiteral("confirmDialog"), nullptr, text, actions, ok, cancel);
    }, QStringLiteral("ask for a confirmation"));
}

// Registers checkUnlockPinDialog as the prompt that installUnlockPinPrompt calls with a context,
// the expected PIN and the action to run on a match.
void installSecurityDialogs(WindowContext& ctx) {
    installUnlockPinPrompt(ctx, [](WindowContext& c, const QString& pin, std::function<void()> onMatch) {
        checkUnlockPinDialog(c, pin, std::move(onMatch));
    });
}
