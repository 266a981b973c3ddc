/*
 * Builds the overlay dialogs behind the session's actions: custom image quality and frame rate,
 * the restart confirmation, switching sides, the audit note, the OS password and OS account, the
 * choice among Windows sessions, and the close confirmation. Each coroutine first reads what it
 * needs from the core, such as session options, the stored quality or the public-server flag.
 * After every await it checks its QPointer guards again, because the page, its context or its
 * dialog manager may have gone meanwhile. Each dialog is built inside a builder handed to the
 * overlay dialog manager's show. Its buttons write peer options or send session calls through
 * spawn, so the dialog closes without waiting for the core.
 */
#include "ui/session/session_action_dialogs.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/widgets/custom_image_quality.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_dialog_parts.h"

#include <QCheckBox>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

// Awaits a dialog's task and drops its result, so that a dialog shown from a plain function can be
// handed to spawn as a Task<>.
QCoro::Task<> ignoreResult(QCoro::Task<DialogResult<bool>> task) { co_await std::move(task); }

// Text that is not a uuid gives a null QUuid, which is then passed to the core as it is.
QUuid uuidOf(const QString& sid) { return QUuid::fromString(sid); }

// A missing context, a missing value and a failed call all give an empty string. Callers therefore
// treat "unset" and "failed" alike, as empty.
QCoro::Task<QString> sessionOption(QPointer<WindowContext> ctx, QString sid, QString key) {
    if (!ctx) co_return QString();
    try {
        const std::optional<QString> value = co_await ctx->core().sessionGetOption(uuidOf(sid), key);
        co_return value.value_or(QString());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the session option %1: %2").arg(key, currentExceptionText());
        co_return QString();
    }
}

// This is a write the caller does not wait for: spawn runs the core call. A null context drops the
// write without any message.
void storePeerOption(WindowContext* ctx, const QString& sid, const QString& key, const QString& value) {
    if (!ctx) return;
    spawn(ctx->core().sessionPeerOption(uuidOf(sid), key, value), QStringLiteral("store the peer option ") + key);
}

// What the custom-quality dialog sent so far.
struct QualitySent {
    bool quality = false;
    bool fps = false;
};

// Used only for the log line: 50.0 prints as "50", and an empty optional prints as "null".
QString optionalNumber(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

QCoro::Task<> setCustomValues(QPointer<WindowContext> ctx, QString sid, std::shared_ptr<QualitySent> sent,
                              double initQuality, double initFps, bool showFps, std::optional<double> quality,
                              std::optional<double> fps) {
    qDebug().noquote() << QStringLiteral("setCustomValues quality:") + optionalNumber(quality) + QStringLiteral(", fps:") +
                              optionalNumber(fps);
    const QUuid id = uuidOf(sid);
    // A value counts as sent from the moment its call goes out, so that a later call of the setter
    // never sends an initial value after it.
    if (quality) {
        // The context is checked before each call, because it may have gone during the previous
        // await.
        if (!ctx) co_return;
        sent->quality = true;
        co_await ctx->core().sessionSetCustomImageQuality(id, static_cast<int>(std::lround(*quality)));
    }
    if (fps) {
        if (!ctx) co_return;
        sent->fps = true;
        co_await ctx->core().sessionSetCustomFps(id, static_cast<int>(std::lround(*fps)));
    }
    if (!sent->quality) {
        if (!ctx) co_return;
        sent->quality = true;
        co_await ctx->core().sessionSetCustomImageQuality(id, static_cast<int>(std::lround(initQuality)));
    }
    if (showFps && !sent->fps) {
        if (!ctx) co_return;
        sent->fps = true;
        co_await ctx->core().sessionSetCustomFps(id, static_cast<int>(std::lround(initFps)));
    }
}

// The note field: Enter adds a line break, Escape closes the dialog, at most 256 characters.
class NoteEdit : public QPlainTextEdit {
public:
    // The limit is enforced after the fact in textChanged. Pasting 300 characters cuts the text to
    // 256 and clamps the cursor from 300 to 256. The setPlainText call fires textChanged again,
    // but the length then fits, so the handler returns at once.
    static constexpr int kMaxLength = 256;
    explicit NoteEdit(std::function<void()> onEscape) : _onEscape(std::move(onEscape)) {
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = toPlainText();
            if (text.size() <= kMaxLength) return;
            QTextCursor cursor = textCursor();
            const int pos = std::min<int>(cursor.position(), kMaxLength);
            setPlainText(text.left(kMaxLength));
            cursor = textCursor();
            cursor.setPosition(pos);
            setTextCursor(cursor);
        });
    }

protected:
    // Both handled keys return without calling the base class, so the key is not passed on to the
    // parent widgets.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            if (_onEscape) _onEscape();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Moving the cursor to the anchor drops any selection, so a selection is not replaced.
            // The line break goes in at the point where the selection started.
            QTextCursor cursor = textCursor();
            cursor.setPosition(cursor.anchor());
            cursor.insertText(QStringLiteral("\n"));
            setTextCursor(cursor);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

private:
    std::function<void()> _onEscape;
};

// The peer's tab goes once the core switched sides; its dialogs go with it.
QCoro::Task<> switchSidesThenClose(QPointer<WindowContext> ctx, QString sid, QString peerId) {
    if (!ctx) co_return;
    co_await ctx->core().sessionSwitchSides(uuidOf(sid));
    if (ctx) closeConnection(ctx, peerId);
}

}  // namespace

// Fps controls appear only when the peer is at least 1.2.0 and the session is not relayed on the
// public server; the extended quality range needs 1.2.2 under the same condition. For example, a
// peer at 1.2.1 that is not relayed gets showFps true, showMore false and an upper bound of
// kMaxQuality.
QCoro::Task<> customImageQualityDialog(QString sid, QString peerId, QPointer<FFI> ffi) {
    if (!ffi) co_return;
    QPointer<WindowContext> ctx(&ffi->context());
    bool direct = false;
    // direct is set to true when the peer's recorded connection-type direct value is empty; when
    // the peer has no entry, it stays false.
    if (ConnectionType* type = ConnectionTypeState::find(ctx->registry(), peerId)) direct = type->direct.value().isEmpty();
    bool publicServer = false;
    try {
        // If the call fails, publicServer stays false and the dialog still opens.
        publicServer = co_await ctx->core().mainIsUsingPublicServer();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to ask for the public server: ") + currentExceptionText();
    }
    if (!ffi || !ctx) co_return;
    const QString version = ffi->ffiModel->pi.version;
    const bool relayedOnPublic = publicServer && !direct;
    const bool showFps = !(relayedOnPublic || versionCmp(*ctx, version, QStringLiteral("1.2.0")) < 0);
    const bool showMore = !(relayedOnPublic || versionCmp(*ctx, version, QStringLiteral("1.2.2")) < 0);
    const double upper = showMore ? CustomImageQualityRange::kMaxMoreQuality : CustomImageQualityRange::kMaxQuality;

    double quality = CustomImageQualityRange::kDefaultQuality;
    try {
        // Only the first stored number counts. A value outside [kMinQuality, upper] falls back to
        // the default: a stored 200 with showMore false, for example, is replaced.
        const std::optional<QList<int>> stored = co_await ctx->core().sessionGetCustomImageQuality(uuidOf(sid));
        if (stored && !stored->isEmpty()) quality = stored->first();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the custom image quality: ") + currentExceptionText();
    }
    if (!ffi || !ctx) co_return;
    if (quality < CustomImageQualityRange::kMinQuality || quality > upper) quality = CustomImageQualityRange::kDefaultQuality;

    auto readingFps = sessionOption(ctx, sid, QStringLiteral("custom-fps"));
    const QString fpsText = co_await std::move(readingFps);
    if (!ffi || !ctx) co_return;
    bool ok = false;
    // Empty or non-numeric text, NaN, infinity, or a value outside [kMinFps, kMaxFps] all fall
    // back to kDefaultFps.
    double fps = fpsText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(fps) || fps < CustomImageQualityRange::kMinFps || fps > CustomImageQualityRange::kMaxFps)
        fps = CustomImageQualityRange::kDefaultFps;

    auto sent = std::make_shared<QualitySent>();
    // The setter captures the already validated initial values, so every later call falls back to
    // the same numbers the widget opened with.
    auto setter = [ctx, sid, sent, quality, fps, showFps](std::optional<double> q, std::optional<double> f) {
        spawn(setCustomValues(ctx, sid, sent, quality, fps, showFps, q, f), QStringLiteral("set the custom image quality"));
    };
    // The fps slider passes only fps and the quality slider passes only quality, so each move
    // sends just the value that changed.
    auto* widget = new CustomImageQualityWidget(
        ctx->clock(), fps, quality, [setter](double f) { setter(std::nullopt, f); },
        [setter](double q) { setter(q, std::nullopt); }, showFps, showMore);
    widget->setMinimumWidth(420);
    OverlayDialogManager& dm = dialogsOf(*ffi);
    QPointer<OverlayDialogManager> dmp(&dm);
    // A value moved within the last second is sent first, so that it is the one that counts.
    QPointer<CustomImageQualityWidget> control(widget);
    auto* close = dialogButton(QStringLiteral("Close"), [setter, dmp, control] {
        if (control) control->flush();
        // This call, with no values, sends the initial value of anything never sent, so closing an
        // untouched dialog still applies the values it showed. dismissAll then closes every dialog
        // of this manager, not just this one.
        setter(std::nullopt, std::nullopt);
        if (dmp) dmp->dismissAll();
    });
    close->setObjectName(QStringLiteral("customQualityClose"));
    // The coroutine ends once the dialog is shown; it does not wait for the dialog to close.
    msgBoxCommon(dm, QStringLiteral("Custom Image Quality"), widget, {close});
}

namespace {

// Cancel closes with no value, which value_or turns into false, so only OK restarts. The manager
// and its context are checked again because both may go while the dialog is open.
QCoro::Task<> confirmRestart(QString body, QString sid, QPointer<OverlayDialogManager> dm) {
    if (!dm) co_return;
    auto task = dm->show<bool>([body](DialogController<bool> c) -> QWidget* {
        auto cancel = [c] { c.close(); };
        auto ok = [c] { c.close(true); };
        auto* text = new QLabel(body);
        text->setObjectName(QStringLiteral("restartText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont f = text->font();
        f.setPixelSize(15);
        text->setFont(f);
        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QStringLiteral("warning"), QStringLiteral("Restart remote device"),
                                           sessiondialogs::warningRed());
        p.content = text;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel, true), sessiondialogs::okButton(ok)};
        // Submit and cancel from the keyboard do the same as the two buttons.
        p.onSubmit = ok;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("restartDialog"));
        return dialog;
    });
    const DialogResult<bool> result = co_await std::move(task);
    if (result.value.value_or(false) && dm && dm->context())
        spawn(dm->context()->core().sessionRestartRemoteDevice(uuidOf(sid)), QStringLiteral("restart the remote device"));
}

}  // namespace

// For a user "user", a host "host" and a peer id "123", the body reads "<translated question>
// \nuser@host(123) ?". The body is built before returning, so pi does not need to outlive the
// returned task.
QCoro::Task<> showRestartRemoteDevice(const PeerInfo& pi, QString peerId, QString sid, QPointer<OverlayDialogManager> dm) {
    const QString body = translate(QStringLiteral("Are you sure you want to restart")) + QStringLiteral(" \n") +
                         pi.username + QStringLiteral("@") + pi.hostname + QStringLiteral("(") + peerId +
                         QStringLiteral(") ?");
    return confirmRestart(body, std::move(sid), std::move(dm));
}

QCoro::Task<> showConfirmSwitchSidesDialog(QString sid, QString peerId, QPointer<OverlayDialogManager> dm) {
    if (!dm) co_return;
    QPointer<WindowContext> ctx(dm->context());
    // OK starts the switch but does not close the dialog itself; the dialog goes only when the tab
    // does. Cancel closes it without a value.
    OverlayDialogManager::Builder<bool> builder = [=](DialogController<bool> c) -> QWidget* {
        auto cancel = [c] { c.close(); };
        auto ok = [ctx, sid, peerId] {
            if (ctx) spawn(switchSidesThenClose(ctx, sid, peerId), QStringLiteral("switch sides"));
        };
        CustomAlertDialog::Params p;
        p.content = msgboxContent(QStringLiteral("info"), QStringLiteral("Switch Sides"),
                                  QStringLiteral("Please confirm if you want to share your desktop?"));
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel), sessiondialogs::okButton(ok, false)};
        p.onSubmit = ok;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("switchSidesDialog"));
        return dialog;
    };
    auto shown = dm->show<bool>(std::move(builder));
    co_await std::move(shown);
}

QCoro::Task<> showAuditDialog(QPointer<FFI> ffi) {
    if (!ffi) co_return;
    OverlayDialogManager& dm = dialogsOf(*ffi);
    // The field opens filled with the note last sent in this session, with the cursor at its end.
    OverlayDialogManager::Builder<bool> builder = [ffi](DialogController<bool> c) -> QWidget* {
        auto close = [c] { c.close(); };
        auto* edit = new NoteEdit(close);
        edit->setObjectName(QStringLiteral("noteText"));
        edit->setFixedSize(250, 120);
        edit->setPlaceholderText(QStringLiteral("input note here"));
        edit->setPlainText(ffi ? ffi->lastNote : QString());
        edit->moveCursor(QTextCursor::End);
        // Focus is set on the next turn of the event loop, because the field is not yet shown
        // while the builder runs.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
        QPointer<NoteEdit> field(edit);
        // An empty note is still sent. The sent text is kept as lastNote, so the next opening
        // starts from it; a dismissed dialog keeps the old one.
        auto ok = [c, ffi, field] {
            if (ffi && field) {
                const QString text = field->toPlainText();
                spawn(ffi->context().core().sessionSendNote(ffi->sessionId, text), QStringLiteral("send the note"));
                ffi->lastNote = text;
            }
            c.close();
        };
        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QString(), QStringLiteral("Note"));
        p.content = edit;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(close), sessiondialogs::okButton(ok, false)};
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("noteDialog"));
        return dialog;
    };
    auto shown = dm.show<bool>(std::move(builder));
    co_await std::move(shown);
}

// A given osPassword is used without reading the stored option. Auto login counts as on when its
// stored option is any non-empty text.
QCoro::Task<> showSetOSPassword(QString sid, bool login, QPointer<OverlayDialogManager> dm,
                                std::optional<QString> osPassword, std::function<void()> callback) {
    if (!dm) co_return;
    QPointer<WindowContext> ctx(dm->context());
    QString password;
    if (osPassword) password = *osPassword;
    else {
        auto reading = sessionOption(ctx, sid, QStringLiteral("os-password"));
        password = co_await std::move(reading);
    }
    if (!dm) co_return;
    auto readingAutoLogin = sessionOption(ctx, sid, QStringLiteral("auto-login"));
    const bool autoLogin = !(co_await std::move(readingAutoLogin)).isEmpty();
    if (!dm) co_return;
    // The flag lives outside the builder, so a rebuild through setState keeps the checkbox's
    // value.
    auto autoLoginFlag = std::make_shared<bool>(autoLogin);
    OverlayDialogManager::Builder<bool> builder = [=](DialogController<bool> c) -> QWidget* {
        // The builder creates the field only after the submit lambda captured this holder. Submit
        // reads the field through it, and a field that is already gone reads as an empty string.
        auto field = std::make_shared<QPointer<PasswordWidget>>();
        auto cancel = [c, callback] {
            c.close();
            if (callback) callback();
        };
        // Both options are always stored, with the password trimmed and auto login as "Y" or
        // empty. The password is also typed on the remote only when login was asked for and the
        // password is not empty. The callback runs after the dialog closes, on both cancel and
        // submit.
        auto submit = [c, ctx, sid, login, field, autoLoginFlag, callback] {
            const QString typed = *field ? (*field)->text().trimmed() : QString();
            storePeerOption(ctx, sid, QStringLiteral("os-password"), typed);
            storePeerOption(ctx, sid, QStringLiteral("auto-login"), *autoLoginFlag ? QStringLiteral("Y") : QString());
            if (!typed.isEmpty() && login && ctx)
                spawn(ctx->core().sessionInputOsPassword(uuidOf(sid), typed), QStringLiteral("type the OS password"));
            c.close();
            if (callback) callback();
        };
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("osPasswordContent"));
        content->setMinimumWidth(360);
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto* pw = new PasswordWidget(PasswordWidget::Params{});
        pw->setObjectName(QStringLiteral("osPassword"));
        pw->lineEdit()->setText(password);
        *field = pw;
        v->addWidget(pw);
        auto* box = sessiondialogs::checkBox(QStringLiteral("Auto Login"), *autoLoginFlag,
                                             [c, autoLoginFlag](bool on) { c.setState([&] { *autoLoginFlag = on; }); });
        box->setObjectName(QStringLiteral("osPasswordAutoLogin"));
        v->addWidget(box);
        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QStringLiteral("lock"), QStringLiteral("OS Password"));
        p.content = content;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel, true), sessiondialogs::okButton(submit)};
        p.onSubmit = submit;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("osPasswordDialog"));
        return dialog;
    };
    auto shown = dm->show<bool>(std::move(builder));
    co_await std::move(shown);
}

// The username and password are read one after the other, and the manager is checked after each
// read. Submit only stores both, trimmed; unlike the OS password dialog it types nothing on the
// remote.
QCoro::Task<> showSetOSAccount(QString sid, QPointer<OverlayDialogManager> dm) {
    if (!dm) co_return;
    QPointer<WindowContext> ctx(dm->context());
    auto readingUser = sessionOption(ctx, sid, QStringLiteral("os-username"));
    const QString user = co_await std::move(readingUser);
    if (!dm) co_return;
    auto readingPassword = sessionOption(ctx, sid, QStringLiteral("os-password"));
    const QString password = co_await std::move(readingPassword);
    if (!dm) co_return;
    OverlayDialogManager::Builder<bool> builder = [=](DialogController<bool> c) -> QWidget* {
        auto userField = std::make_shared<QPointer<DialogTextField>>();
        auto passwordField = std::make_shared<QPointer<PasswordWidget>>();
        auto cancel = [c] { c.close(); };
        auto submit = [c, ctx, sid, userField, passwordField] {
            storePeerOption(ctx, sid, QStringLiteral("os-username"), *userField ? (*userField)->text().trimmed() : QString());
            storePeerOption(ctx, sid, QStringLiteral("os-password"),
                            *passwordField ? (*passwordField)->text().trimmed() : QString());
            c.close();
        };
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("osAccountContent"));
        content->setMinimumWidth(380);
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(sessiondialogs::tipLabel(QStringLiteral("os_account_desk_tip"), 3));
        DialogTextField::Params userParams;
        userParams.title = translate(QStringLiteral("Username"));
        userParams.prefixIcon = sessiondialogs::personIcon();
        userParams.autofocus = false;
        auto* userEdit = new DialogTextField(userParams);
        userEdit->setObjectName(QStringLiteral("osAccountUsername"));
        userEdit->lineEdit()->setText(user);
        *userField = userEdit;
        v->addWidget(userEdit);
        auto* pw = new PasswordWidget(PasswordWidget::Params{});
        pw->setObjectName(QStringLiteral("osAccountPassword"));
        pw->lineEdit()->setText(password);
        *passwordField = pw;
        v->addWidget(pw);
        CustomAlertDialog::Params p;
        p.title = sessiondialogs::titleRow(QStringLiteral("lock"), QStringLiteral("OS Account"));
        p.content = content;
        p.actions = QList<QWidget*>{sessiondialogs::cancelButton(cancel, true), sessiondialogs::okButton(submit)};
        p.onSubmit = submit;
        p.onCancel = cancel;
        auto* dialog = new CustomAlertDialog(p);
        dialog->setObjectName(QStringLiteral("osAccountDialog"));
        return dialog;
    };
    auto shown = dm->show<bool>(std::move(builder));
    co_await std::move(shown);
}

// The input must be a JSON array of objects with string "sid" and "name". Entries without them are
// logged and skipped, and invalid JSON or a non-array gives empty lists. For example,
// [{"sid":"1","name":"Console"},{"sid":2,"name":"x"}] gives keys ["1"] and labels ["Console"]. The
// second entry is dropped because its sid is a number. The keys and labels stay index-aligned.
WindowsSessionChoices parseWindowsSessions(const QString& text) {
    WindowsSessionChoices out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qDebug().noquote() << QStringLiteral("Failed to decode the Windows sessions: ") +
                                  (error.error != QJsonParseError::NoError ? error.errorString()
                                                                           : QStringLiteral("not a list"));
        return out;
    }
    const QJsonArray list = doc.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        const QJsonValue sid = entry.value(QLatin1String("sid"));
        const QJsonValue name = entry.value(QLatin1String("name"));
        if (!sid.isString() || !name.isString()) {
            qDebug().noquote() << QStringLiteral("Failed to read Windows session %1: \"sid\" and \"name\" must be texts").arg(i);
            continue;
        }
        out.keys << sid.toString();
        out.labels << name.toString();
    }
    return out;
}

void showWindowsSessionsDialog(const QString& title, const QString& text, OverlayDialogManager* dm, const QString& sid,
                               const QString& windowsSessions) {
    // Nothing is shown when no entry was valid. Otherwise every open dialog is dismissed first, so
    // this dialog stands alone.
    if (!dm) return;
    const WindowsSessionChoices choices = parseWindowsSessions(windowsSessions);
    if (choices.keys.isEmpty()) return;
    dm->dismissAll();
    QPointer<WindowContext> ctx(dm->context());
    spawn(ignoreResult(dm->show<bool>([=](DialogController<bool> c) -> QWidget* {
              // The choice starts at the first key, matching the combo box's preselection; the
              // combo box updates it on each change.
              auto chosen = std::make_shared<QString>(choices.keys.first());
              auto* combo = new ComboBox(choices.keys, choices.labels, choices.keys.first(),
                                         [chosen](const QString& key) { *chosen = key; });
              combo->setObjectName(QStringLiteral("windowsSessionsChooser"));
              // Connect is the only way to close this dialog: it has no cancel button, and no
              // submit or cancel handlers are set.
              auto* connectButton = dialogButton(QStringLiteral("Connect"), [c, ctx, sid, chosen] {
                  if (ctx)
                      spawn(ctx->core().sessionSendSelectedSessionId(uuidOf(sid), *chosen),
                            QStringLiteral("choose the Windows session"));
                  c.close();
              });
              connectButton->setObjectName(QStringLiteral("windowsSessionsConnect"));
              CustomAlertDialog::Params p;
              p.content = msgboxContent(QString(), title, text);
              p.actions = QList<QWidget*>{combo, connectButton};
              auto* dialog = new CustomAlertDialog(p);
              dialog->setObjectName(QStringLiteral("windowsSessionsDialog"));
              return dialog;
          })),
          QStringLiteral("show the Windows sessions"));
}

// A null manager does nothing. Otherwise the confirmation is shown through msgBox, titled "Close",
// with an empty fifth argument.
void clientClose(const QString& sid, OverlayDialogManager* dm) {
    if (!dm) return;
    msgBox(sid, QStringLiteral("info"), QStringLiteral("Close"), QStringLiteral("Are you sure to close the connection?"),
           QString(), *dm);
}
