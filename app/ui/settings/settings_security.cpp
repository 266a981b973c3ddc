/*
 * Builds the Security settings tab: a lock card, then the permissions, password, 2FA, ID and
 * security cards inside one locked area. Cards read the core synchronously through `ask`, which
 * logs a failure and falls back to a default, and write through spawned coroutines. Most writes
 * end in `rebuildSoon`, which makes the whole page anew on the next event-loop turn so each row
 * shows what the core now holds. The password card rebuilds only itself, whenever the server
 * model's method, length or approve mode change. `_locked` is read once in the constructor and
 * consulted by every card as it is built; `unlock` clears it and rebuilds.
 */
#include "ui/settings/settings_security.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/settings/security_settings.h"
#include "models/cm/server_model.h"
#include "ui/settings/settings_rows.h"
#include "ui/home/set_password_dialog.h"
#include "ui/settings/security_dialogs.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace settings_scheme;

// Only Acceptable or Invalid is returned, never Intermediate, so the line edit refuses any
// keystroke that would leave text failing isPortNumberText; the cursor position is ignored.
QValidator::State PortNumberValidator::validate(QString& input, int&) const {
    return isPortNumberText(input) ? Acceptable : Invalid;
}

namespace {

// Runs `read` and returns its result; any exception is caught, logged with `what` and the current
// exception text, and `fallback` is returned instead. The default fallback is a value-initialised
// T: false for a bool and an empty QString, so a core that cannot answer makes a switch show off
// and a field show empty.
template <typename T>
T ask(const std::function<T()>& read, const char* what, T fallback = T()) {
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << "Failed to read" << what << ":" << currentExceptionText();
        return fallback;
    }
}

// A row with the page's check box and a label; the box and a tap on the row ask for the other
// value (only while enabled).
SettingsRow* switchRow(const QString& objectName, const QString& label, bool checked, bool enabled,
                       std::function<void(bool)> onToggle, const QString& tip = QString(), QWidget* beforeLabel = nullptr) {
    // The box never changes itself: both the box's request and a tap on the row hand `onToggle`
    // the opposite of what the box shows now, and the shown state only changes when the owner
    // rebuilds the row.
    auto* row = new SettingsRow;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* box = new SettingsCheckBox;
    box->setObjectName(objectName + QStringLiteral(":box"));
    box->setChecked(checked);
    box->setEnabled(enabled);
    layout->addWidget(box);
    if (beforeLabel) layout->addWidget(beforeLabel);
    auto* text = new QLabel(label);
    text->setObjectName(objectName + QStringLiteral(":label"));
    text->setWordWrap(true);
    // The same 60 % white as kDisabledText, so a disabled switch's label matches the greyed labels
    // of the other rows.
    if (!enabled) text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    layout->addWidget(text, 1);
    if (!tip.isEmpty()) row->setToolTip(tip);
    row->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A disabled row gets no connections at all, so neither the box nor a tap reaches `onToggle`.
    if (enabled) {
        QObject::connect(box, &SettingsCheckBox::toggleRequested, row, [onToggle](bool v) { onToggle(v); });
        QObject::connect(row, &SettingsRow::tapped, row, [onToggle, box] { onToggle(!box->isChecked()); });
    }
    return row;
}

// Wraps `child` in a holder whose left margin is `left` pixels, the child stretching across the
// rest of the width.
QWidget* indented(QWidget* child, int left = 48) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(left, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(child, 1);
    return holder;
}

// The amber warning sign beside the whitelist box while the whitelist is in use.
QLabel* warningIcon() {
    QPixmap pix(18, 18);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFFB300));
    // The triangle spans the pixmap with a 1.5 px top and 1 px side margins; the round-capped
    // stroke and point drawn over it form the exclamation mark.
    p.drawPolygon(QPolygonF{QPointF(9, 1.5), QPointF(17, 16), QPointF(1, 16)});
    p.setPen(QPen(QColor::fromRgba(0xFF151515), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 6.5), QPointF(9, 11));
    p.drawPoint(QPointF(9, 13.8));
    p.end();
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("whitelistWarning"));
    icon->setPixmap(pix);
    return icon;
}

}  // namespace

// The security dialogs are installed on the context before anything else, so any card built later
// can open them.
SecuritySettingsTab::SecuritySettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsSecurity"));
    installSecurityDialogs(ctx);
    const std::optional<bool> installed = readInstalled(ctx);
    // The installed-only rows show only when the core said so; the lock holds unless it said no.
    _installed = installed.value_or(false);
    // A worked case: an answer of true gives the installed-only rows and a locked page, false
    // gives neither, and no answer hides those rows yet keeps the lock.
    _locked = installed.value_or(true);
    // Read once per tab; it decides whether "both" is an approve key and which approve mode
    // usePermanentPasswordToo writes.
    _custom = ask<bool>([&] { return isCustomClient(ctx); }, "is_custom_client");
}

void SecuritySettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    // Built when first shown; kept (with its lock state) while other tabs are shown.
    if (!_built) rebuild();
}

// The lock lives only in `_locked`; rebuilding makes every card again so each reads the new state
// and enables its controls.
void SecuritySettingsTab::unlock() {
    _locked = false;
    rebuild();
}

// The zero-delay timer lets the handler or coroutine that asked finish before the rows it belongs
// to are replaced; the QPointer check skips the rebuild when the tab is gone by then.
void SecuritySettingsTab::rebuildSoon() {
    QPointer<SecuritySettingsTab> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->rebuild();
    });
}

// `_built` is set first so a later show does not build again. The lock card goes above the locked
// area, not inside it, so its button stays usable while the area is disabled.
void SecuritySettingsTab::build(QVBoxLayout* column) {
    _built = true;
    QPointer<SecuritySettingsTab> self(this);
    column->addWidget(new SettingsLockCard(*_ctx, _locked, QStringLiteral("Unlock Security Settings"), [self] {
        if (self) self->unlock();
    }));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("securityCards"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(permissionsCard());
    cards->addWidget(passwordCard());
    cards->addWidget(twoFactorCard());
    cards->addWidget(idCard());
    cards->addWidget(securityCard());
    column->addWidget(new SettingsLockedArea(content, _locked));
}

// ---- Permissions ----

QWidget* SecuritySettingsTab::permissionsCard() {
    // The stored access mode decides what the permission boxes show: full forces every box
    // checked, view forces every box unchecked, and any other mode leaves `forced` empty so each
    // box shows its own stored option.
    auto* card = new SettingsCard(QStringLiteral("Permissions"));
    WindowContext& ctx = *_ctx;
    const QString stored = ask<QString>([&] { return ctx.core().mainGetOptionSync(QStringLiteral("access-mode")); }, "access-mode");
    const AccessMode mode = accessModeOf(stored);
    QString initialKey;
    std::optional<bool> forced;
    if (mode == AccessMode::full) {
        initialKey = QStringLiteral("full");
        forced = true;
    } else if (mode == AccessMode::view) {
        initialKey = QStringLiteral("view");
        forced = false;
    }
    const bool fixed = ask<bool>([&] { return isOptionFixed(ctx, QStringLiteral("access-mode")); }, "access-mode fixed");
    QPointer<SecuritySettingsTab> self(this);
    QPointer<WindowContext> c = _ctx;
    // The chooser is usable only while unlocked and while the access mode is not fixed; a choice
    // writes access-mode and then rebuilds the page, so the permission boxes pick up the new
    // forced value.
    auto* chooser = new SettingsComboBox(
        {defaultOptionAccessMode(ctx), QStringLiteral("full"), QStringLiteral("view")},
        {translate(QStringLiteral("Custom")), translate(QStringLiteral("Full Access")), translate(QStringLiteral("Screen Share"))},
        initialKey,
        [self, c](const QString& key) {
            // The coroutine takes the pointers and key as parameters rather than captures:
            // parameters are copied into the coroutine frame, while this local lambda is gone
            // before the spawned task finishes.
            auto choose = [](QPointer<WindowContext> c, QPointer<SecuritySettingsTab> self, QString key) -> QCoro::Task<> {
                if (!c) co_return;
                co_await c->core().mainSetOption(QStringLiteral("access-mode"), key);
                if (self) self->rebuildSoon();
            };
            spawn(choose(c, self, key), QStringLiteral("set the access mode"));
        },
        !_locked && !fixed);
    chooser->setObjectName(QStringLiteral("accessModeChooser"));
    card->addRow(chooser);
    const QList<QPair<QString, QString>> permissions{
        {QStringLiteral("Enable keyboard/mouse"), QStringLiteral("enable-keyboard")},
        {QStringLiteral("Enable clipboard"), QStringLiteral("enable-clipboard")},
        {QStringLiteral("Enable file transfer"), QStringLiteral("enable-file-transfer")},
        {QStringLiteral("Enable audio"), QStringLiteral("enable-audio")},
        {QStringLiteral("Enable TCP tunneling"), QStringLiteral("enable-tunnel")},
        {QStringLiteral("Enable remote restart"), QStringLiteral("enable-remote-restart")},
        {QStringLiteral("Enable recording session"), QStringLiteral("enable-record-session")},
        {QStringLiteral("Enable blocking user input"), QStringLiteral("enable-block-input")},
        {QStringLiteral("Enable remote configuration modification"), QStringLiteral("allow-remote-config-modification")},
    };
    // One option row per pair, each disabled while locked and showing the forced value when the
    // mode imposes one.
    for (const auto& [label, key] : permissions) {
        OptionCheckBoxOptions o;
        o.enabled = !_locked;
        o.fakeValue = forced;
        card->addRow(new OptionCheckBox(ctx, label, key, o));
    }
    return card;
}

// ---- Password ----

namespace {

// The verification method, then a fresh password model.
QCoro::Task<> applyVerificationMethod(QPointer<ServerModel> model, QString key) {
    // The model is checked again after each await, since it may be destroyed while the coroutine
    // is suspended.
    if (!model) co_return;
    co_await model->setVerificationMethod(key);
    if (model) co_await model->updatePasswordModel();
}

// A method chosen on the card. The permanent password alone is taken only once one exists: when
// none does, the set-password dialog comes first and the method changes only after it stored one.
QCoro::Task<> chooseVerificationMethod(QPointer<WindowContext> c, QPointer<ServerModel> model, QString key) {
    if (!c) co_return;
    if (key == QLatin1String("use-permanent-password")) {
        // The permanent password is fetched asynchronously, so the context is checked again once
        // it arrives.
        const QString permanent = co_await c->core().mainGetPermanentPassword();
        if (!c) co_return;
        if (permanent.isEmpty()) {
            // A bound function held by name: a lambda capturing this coroutine's parameters and
            // handed over as a temporary was destroyed twice when the dialog was cancelled.
            const std::function<QCoro::Task<>()> afterSet = std::bind(applyVerificationMethod, model, key);
            co_await setPasswordDialog(c, afterSet);
            co_return;
        }
    }
    // Reached for every other method, and for the permanent password when one is already stored.
    co_await applyVerificationMethod(model, key);
}

// After "Set permanent password" stored one: sessions are accepted by password too, with both
// passwords.
QCoro::Task<> usePermanentPasswordToo(QPointer<ServerModel> model, bool custom) {
    // Only the click-only approve mode is changed: it becomes "password-click" for a custom client
    // and the empty key otherwise, which fillPasswordCard shows as "both". Any other approve mode
    // is left as it is.
    if (!model) co_return;
    if (model->approveMode() == QLatin1String("click"))
        co_await model->setApproveMode(custom ? QStringLiteral("password-click") : QString());
    if (!model) co_return;
    // Both passwords are then accepted, and the password model is refreshed to show them.
    co_await model->setVerificationMethod(QStringLiteral("use-both-passwords"));
    if (model) co_await model->updatePasswordModel();
}

}  // namespace

// The holder keeps a single card in its layout and swaps it for a new one; the rest of the page is
// not rebuilt.
QWidget* SecuritySettingsTab::passwordCard() {
    // The card follows the server model: built again whenever what it shows changes.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("passwordCardHolder"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    FFI* ffi = globalFFI(*_ctx);
    ServerModel* model = ffi ? ffi->serverModel.get() : nullptr;
    // The signature joins method, length and approve mode with '|', for example
    // "use-temporary-password|6|password"; without a model it is empty, and no change handler is
    // connected at all.
    auto signature = [model] {
        return model ? model->verificationMethod() + QLatin1Char('|') + model->temporaryPasswordLength() + QLatin1Char('|') +
                           model->approveMode()
                     : QString();
    };
    // Held in a shared pointer so the connected lambda can update the last shown signature without
    // being mutable; a change signal that leaves the signature equal does nothing.
    auto shown = std::make_shared<QString>(signature());
    layout->addWidget(fillPasswordCard());
    if (model) {
        QPointer<QWidget> h(holder);
        QPointer<SecuritySettingsTab> self(this);
        connect(model, &ServerModel::changed, holder, [h, self, shown, signature] {
            if (!h || !self) return;
            const QString now = signature();
            if (now == *shown) return;
            *shown = now;
            // The old card is retired first so keyboard focus inside it moves to the page, then
            // deleted later so a handler of that card still on the stack does not run on freed
            // memory; `delete old` frees only the layout item.
            QLayoutItem* old = h->layout()->takeAt(0);
            if (old && old->widget()) {
                retireFromPage(old->widget(), self);
                old->widget()->deleteLater();
            }
            delete old;
            h->layout()->addWidget(self->fillPasswordCard());
        });
    }
    return holder;
}

// Without a server model the card keeps just its title. Otherwise the rows read the model once,
// here, and are rebuilt by passwordCard's handler when it changes.
QWidget* SecuritySettingsTab::fillPasswordCard() {
    auto* card = new SettingsCard(QStringLiteral("Password"));
    WindowContext& ctx = *_ctx;
    FFI* ffi = globalFFI(ctx);
    QPointer<ServerModel> model = ffi ? ffi->serverModel.get() : nullptr;
    if (!model) return card;
    QPointer<WindowContext> c = _ctx;
    const bool unlocked = !_locked;
    const QString method = model->verificationMethod();
    const QString approve = model->approveMode();
    // The length applies only to the one-time password, so its radios are disabled while the
    // permanent password alone is in use.
    const bool lengthEnabled = method != QLatin1String("use-permanent-password");
    const QString bothKey = _custom ? QStringLiteral("password-click") : QString();
    // The third key is "password-click" for a custom client and the empty key otherwise. A worked
    // case: a non-custom client whose approve mode is empty starts the chooser on "Accept sessions
    // via both"; a mode outside the three keys also starts on the empty key.
    const QStringList approveKeys{QStringLiteral("password"), QStringLiteral("click"), bothKey};
    const bool approveFixed = ask<bool>([&] { return isOptionFixed(ctx, QStringLiteral("approve-mode")); }, "approve-mode fixed");
    auto* chooser = new SettingsComboBox(
        approveKeys,
        {translate(QStringLiteral("Accept sessions via password")), translate(QStringLiteral("Accept sessions via click")),
         translate(QStringLiteral("Accept sessions via both"))},
        approveKeys.contains(approve) ? approve : QString(),
        [model](const QString& key) {
            if (model) spawn(model->setApproveMode(key), QStringLiteral("set the approve mode"));
        },
        unlocked && !approveFixed);
    chooser->setObjectName(QStringLiteral("approveModeChooser"));
    card->addRow(chooser);

    // With click-only approval no password radio or length row is shown; only the
    // set-permanent-password button remains.
    const bool usesPassword = approve != QLatin1String("click");
    const bool custom = _custom;
    // Left empty while locked, which makes every method radio disabled and greyed.
    std::function<void(const QString&)> onMethod;
    if (unlocked) {
        onMethod = [c, model](const QString& key) {
            spawn(chooseVerificationMethod(c, model, key), QStringLiteral("set the verification method"));
        };
    }
    auto methodRadio = [&](const QString& key, const QString& label) {
        card->addRow(new SettingsRadio(key, method, translate(label), onMethod));
    };
    if (usesPassword) methodRadio(QStringLiteral("use-temporary-password"), QStringLiteral("Use one-time password"));
    if (usesPassword) {
        auto* lengths = new QWidget;
        auto* row = new QHBoxLayout(lengths);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        std::function<void(const QString&)> onLength;
        // Without a handler the length radios are disabled, which happens while locked or while
        // the permanent password alone is in use.
        if (lengthEnabled && unlocked) {
            onLength = [model](const QString& length) {
                // Takes its arguments as parameters, as in the access-mode chooser, so they
                // outlive the handler that spawned it.
                auto set = [](QPointer<ServerModel> model, QString length) -> QCoro::Task<> {
                    if (!model) co_return;
                    co_await model->setTemporaryPasswordLength(length);
                    if (model) co_await model->updatePasswordModel();
                };
                spawn(set(model, length), QStringLiteral("set the one-time password length"));
            };
        }
        for (const QString& length : {QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10")}) {
            auto* radio = new SettingsRadio(length, model->temporaryPasswordLength(), length, onLength);
            radio->setObjectName(QStringLiteral("radio:length:") + length);
            row->addWidget(radio);
        }
        row->addStretch(1);
        card->addRow(subLabeledWidget(QStringLiteral("One-time password length"), lengths, lengthEnabled && unlocked));
    }
    if (usesPassword) methodRadio(QStringLiteral("use-permanent-password"), QStringLiteral("Use permanent password"));
    // The button is added whatever the approve mode is and is usable only while unlocked; once the
    // dialog has stored a password it runs usePermanentPasswordToo with this tab's custom flag.
    card->addRow(subButton(
        [c, model, custom] {
            if (!c) return;
            const std::function<QCoro::Task<>()> after = std::bind(usePermanentPasswordToo, model, custom);
            spawn(setPasswordDialog(c, after), QStringLiteral("set the permanent password"));
        },
        unlocked));
    if (usesPassword) methodRadio(QStringLiteral("use-both-passwords"), QStringLiteral("Use both passwords"));
    return card;
}

// ---- 2FA ----

QWidget* SecuritySettingsTab::twoFactorCard() {
    auto* card = new SettingsCard(QStringLiteral("2FA"));
    WindowContext& ctx = *_ctx;
    QPointer<WindowContext> c = _ctx;
    QPointer<SecuritySettingsTab> self(this);
    const bool unlocked = !_locked;
    // Both reads are synchronous; a failed read shows the switch off and hides the rows that
    // depend on it.
    const bool has2fa = ask<bool>([&] { return ctx.core().mainHasValid2FaSync(); }, "main_has_valid_2fa_sync");
    const bool hasBot = ask<bool>([&] { return ctx.core().mainHasValidBotSync(); }, "main_has_valid_bot_sync");
    // Passed to each dialog so the page is built again after the dialog has changed the 2FA or bot
    // state.
    auto again = [self] {
        if (self) self->rebuildSoon();
    };
    card->addRow(switchRow(QStringLiteral("twoFactorSwitch"), translate(QStringLiteral("enable-2fa-title")), has2fa, unlocked,
                           [c, again](bool on) {
                               if (!c) return;
                               // Switching off asks for confirmation first and runs the change
                               // only on confirm; switching on goes straight to the setup.
                               if (!on) {
                                   commonConfirmDialog(*c, translate(QStringLiteral("cancel-2fa-confirm-tip")), [c, again] {
                                       spawn(change2fa(c, again), QStringLiteral("switch two-factor authentication off"));
                                   });
                               } else {
                                   spawn(change2fa(c, again), QStringLiteral("set up two-factor authentication"));
                               }
                           }));
    // The bot and trusted-device rows exist only while 2FA is valid.
    if (!has2fa) return card;
    card->addRow(indented(switchRow(QStringLiteral("botSwitch"), translate(QStringLiteral("Telegram bot")), hasBot, unlocked,
                                    [c, again](bool on) {
                                        if (!c) return;
                                        if (!on) {
                                            commonConfirmDialog(*c, translate(QStringLiteral("cancel-bot-confirm-tip")), [c, again] {
                                                spawn(changeBot(c, again), QStringLiteral("switch the bot off"));
                                            });
                                        } else {
                                            spawn(changeBot(c, again), QStringLiteral("set up the bot"));
                                        }
                                    },
                                    translate(QStringLiteral("enable-bot-tip")))));
    auto* trusted = new QWidget;
    auto* line = new QHBoxLayout(trusted);
    line->setContentsMargins(0, 0, 0, 0);
    OptionCheckBoxOptions o;
    o.enabled = unlocked;
    // The row's value is ignored: any change rebuilds the page, which adds or drops the manage
    // button below.
    o.update = [again](bool) { again(); };
    o.tip = QStringLiteral("enable-trusted-devices-tip");
    line->addWidget(new OptionCheckBox(ctx, QStringLiteral("Enable trusted devices"), QStringLiteral("enable-trusted-devices"), o), 1);
    // The manage button is shown only while trusted devices are enabled, read again here rather
    // than taken from the row.
    if (ask<bool>([&] { return mainGetBoolOptionSync(ctx, QStringLiteral("enable-trusted-devices")); }, "enable-trusted-devices")) {
        auto* manage = settingsButton(QStringLiteral("Manage trusted devices"), [c] {
            spawn(manageTrustedDeviceDialog(c), QStringLiteral("manage the trusted devices"));
        }, SettingsButtonOptions::disabledUnless(unlocked));
        manage->setProperty("settingsRole", QStringLiteral("manageTrustedDevices"));
        line->addWidget(manage);
    }
    card->addRow(indented(trusted));
    return card;
}

// ---- ID ----

QWidget* SecuritySettingsTab::idCard() {
    auto* card = new SettingsCard(QStringLiteral("ID"));
    FFI* ffi = globalFFI(*_ctx);
    QPointer<ServerModel> model = ffi ? ffi->serverModel.get() : nullptr;
    QPointer<WindowContext> c = _ctx;
    // The action itself does not check the lock; it relies on the button being disabled while
    // locked.
    auto* button = settingsButton(QStringLiteral("Change ID"), [c] {
        if (c) changeIdDialog(*c);
    });
    button->setProperty("settingsRole", QStringLiteral("changeId"));
    const bool unlocked = !_locked;
    QPointer<QPushButton> b(button);
    // Enabled only while unlocked, with a model whose connectStatus is above zero. It is re-run on
    // every model change, the button serving as the connection's context so the connection ends
    // when the button goes away.
    auto refresh = [b, model, unlocked] {
        if (b) b->setEnabled(unlocked && model && model->connectStatus > 0);
    };
    if (model) connect(model, &ServerModel::changed, button, refresh);
    refresh();
    card->addRow(button);
    return card;
}

// ---- Security ----

QWidget* SecuritySettingsTab::numberRow(const QString& label, const QString& optionKey, const QString& valueKey,
                                        const QString& hint, bool* changed) {
    WindowContext& ctx = *_ctx;
    // The field and Apply are enabled only while `optionKey` is on, the tab unlocked and
    // `valueKey` not fixed.
    const bool on = option2bool(optionKey, ask<QString>([&] { return ctx.core().mainGetOptionSync(optionKey); }, "number option"));
    if (!on) *changed = false;
    const bool fixed = ask<bool>([&] { return isOptionFixed(ctx, valueKey); }, "number option fixed");
    const bool enabled = on && !_locked && !fixed;
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* field = new QLineEdit(ask<QString>([&] { return ctx.core().mainGetOptionSync(valueKey); }, "number value"));
    field->setObjectName(QStringLiteral("number:") + valueKey);
    field->setPlaceholderText(hint);
    field->setFixedWidth(95);
    field->setValidator(new PortNumberValidator(field));
    // Text passed to the constructor skips the validator, so a stored value that is not a port
    // number is cleared here and the field then always holds text the validator accepts.
    if (!isPortNumberText(field->text())) {
        qDebug().noquote() << "Failed to show the stored" << valueKey << ": not a number from 0 to 65535";
        field->clear();
    }
    field->setEnabled(enabled);
    row->addWidget(field);
    QPointer<WindowContext> c = _ctx;
    QPointer<QLineEdit> f(field);
    // No action is handed in; the click is connected below, where it can reach the field's text
    // and the flag.
    QPushButton* apply = settingsButton(QStringLiteral("Apply"), nullptr, SettingsButtonOptions::disabledUnless(enabled && *changed));
    apply->setProperty("settingsRole", QStringLiteral("apply:") + valueKey);
    QPointer<QPushButton> a(apply);
    QPointer<SecuritySettingsTab> self(this);
    // The flag is cleared and the button disabled before the write starts; the text is written as
    // it stands, and the page is not rebuilt afterwards.
    connect(apply, &QPushButton::clicked, apply, [c, f, a, self, valueKey, changed] {
        if (!c || !f || !self) return;
        *changed = false;
        if (a) a->setEnabled(false);
        spawn(c->core().mainSetOption(valueKey, f->text()), QStringLiteral("set the option ") + valueKey);
    });
    // textEdited fires only for the user's edits, so the constructor's text and the clear above
    // leave the flag alone.
    connect(field, &QLineEdit::textEdited, apply, [a, changed, enabled] {
        *changed = true;
        if (a) a->setEnabled(enabled);
    });
    row->addWidget(apply);
    row->addStretch(1);
    return subLabeledWidget(label, holder, enabled);
}

QWidget* SecuritySettingsTab::securityCard() {
    auto* card = new SettingsCard(QStringLiteral("Security"));
    WindowContext& ctx = *_ctx;
    QPointer<WindowContext> c = _ctx;
    QPointer<SecuritySettingsTab> self(this);
    const bool unlocked = !_locked;
    auto again = [self] {
        if (self) self->rebuildSoon();
    };
    // RDP session sharing is offered only when the core said this client is installed; after the
    // write the page is rebuilt to show the value read back.
    if (_installed) {
        const bool share = ask<bool>([&] { return ctx.core().mainIsShareRdp(); }, "main_is_share_rdp");
        card->addRow(switchRow(QStringLiteral("shareRdp"), translate(QStringLiteral("Enable RDP session sharing")), share, unlocked,
                               [c, again](bool on) {
                                   auto set = [](QPointer<WindowContext> c, bool on, std::function<void()> again) -> QCoro::Task<> {
                                       if (!c) co_return;
                                       co_await c->core().mainSetShareRdp(on);
                                       again();
                                   };
                                   spawn(set(c, on, again), QStringLiteral("set RDP session sharing"));
                               }));
    }
    OptionCheckBoxOptions lan;
    lan.enabled = unlocked;
    // Reversed against enable-lan-discovery, so the box is checked when discovery is off and the
    // "Deny" label reads true.
    lan.reverse = true;
    card->addRow(new OptionCheckBox(ctx, QStringLiteral("Deny LAN discovery"), QStringLiteral("enable-lan-discovery"), lan));

    OptionCheckBoxOptions direct;
    direct.enabled = unlocked;
    // Any change rebuilds the page, so the port row below appears or disappears with direct
    // access.
    direct.update = [again](bool) { again(); };
    card->addRow(new OptionCheckBox(ctx, QStringLiteral("Enable direct IP access"), QStringLiteral("direct-server"), direct));
    if (ask<bool>([&] { return mainGetBoolOptionSync(ctx, QStringLiteral("direct-server")); }, "direct-server"))
        card->addRow(numberRow(QStringLiteral("Port"), QStringLiteral("direct-server"), QStringLiteral("direct-access-port"),
                               QStringLiteral("21118"), &_portChanged));

    // The switch shows whether the whitelist is non-empty, and either requested value opens the
    // same whitelist editor, the bool being ignored; the page is rebuilt afterwards.
    const bool whitelistOn = ask<bool>([&] { return whitelistNotEmpty(ctx); }, "whitelist");
    const bool whitelistFixed = ask<bool>([&] { return isOptionFixed(ctx, QStringLiteral("whitelist")); }, "whitelist fixed");
    auto openWhitelist = [c, again](bool) { spawn(changeWhiteList(c, again), QStringLiteral("edit the IP whitelist")); };
    card->addRow(switchRow(QStringLiteral("whitelistSwitch"), translate(QStringLiteral("Use IP Whitelisting")), whitelistOn,
                           unlocked && !whitelistFixed, openWhitelist, translate(QStringLiteral("whitelist_tip")),
                           whitelistOn ? warningIcon() : nullptr));

    OptionCheckBoxOptions auto_;
    auto_.enabled = unlocked;
    // As with direct access, a change rebuilds the page so the timeout row follows the option.
    auto_.update = [again](bool) { again(); };
    card->addRow(new OptionCheckBox(ctx, QStringLiteral("auto_disconnect_option_tip"), QStringLiteral("allow-auto-disconnect"), auto_));
    if (ask<bool>([&] { return mainGetBoolOptionSync(ctx, QStringLiteral("allow-auto-disconnect")); }, "allow-auto-disconnect"))
        card->addRow(numberRow(QStringLiteral("Timeout in minutes"), QStringLiteral("allow-auto-disconnect"),
                               QStringLiteral("auto-disconnect-timeout"), QStringLiteral("10"), &_timeoutChanged));

    if (_installed) {
        OptionCheckBoxOptions window;
        window.enabled = unlocked;
        card->addRow(new OptionCheckBox(ctx, QStringLiteral("allow-only-conn-window-open-tip"),
                                        QStringLiteral("allow-only-conn-window-open"), window));
        // The PIN itself is read only to know whether one is set; a failed read shows the switch
        // off.
        const QString pin = ask<QString>([&] { return ctx.core().mainGetUnlockPin(); }, "the unlock PIN state");
        const bool hasPin = !pin.isEmpty();
        // The row keeps only whether a PIN is set; the dialog reads the PIN itself when opened.
        card->addRow(switchRow(QStringLiteral("unlockPinSwitch"), translate(QStringLiteral("Unlock with PIN")), hasPin,
                               unlocked && !whitelistFixed, [c, again](bool) {
                                   if (!c) return;
                                   QString current;
                                   // A failed read leaves `current` empty, and the PIN dialog
                                   // still opens with it.
                                   try {
                                       current = c->core().mainGetUnlockPin();
                                   } catch (...) {
                                       qDebug().noquote() << "Failed to read the unlock PIN state:" << currentExceptionText();
                                   }
                                   changeUnlockPinDialog(*c, current, again);
                               }));
    }
    return card;
}
