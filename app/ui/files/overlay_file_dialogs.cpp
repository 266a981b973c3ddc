/*
 * Builds the overlay dialogs that file transfers ask through: an overwrite question, a removal
 * question, an error notice and a rename field. Each builder returns a closure that the FFI's
 * dialog manager calls with a DialogController. The closure's buttons close that controller with a
 * value, and the public coroutines await it and turn it into an Answer or a name. The "remember"
 * flag lives in a shared_ptr, so it is still readable after the dialog's widgets are gone. A
 * static initializer at the end registers OverlayFileDialogs as the FileDialogs maker.
 */
#include "ui/files/overlay_file_dialogs.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "models/session/model.h"
#include "ui/widgets/plain_text.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Used both for the warning glyph in every titled dialog and for the removal dialog's
// "irreversible" line.
const QColor kRed = QColor::fromRgba(0xFFFF5252);
// The content width below which a question's heading and path would wrap into a narrow column.
constexpr int kContentMinWidth = 480;

// The column of a dialog's body, no narrower than kContentMinWidth.
QVBoxLayout* bodyColumn(QWidget* body) {
    // Every body column goes through here, so all four dialogs share the same minimum width and
    // the same 8-pixel spacing.
    body->setMinimumWidth(kContentMinWidth);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

// The icon is aligned to the top so it stays beside the first line when a long title wraps, while
// the label's stretch of 1 takes all remaining width.
QWidget* warningTitle(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(tabbarGlyphPixmap(tabbar_glyph::kWarning, 28, kRed));
    icon->setFixedSize(28, 28);
    auto* label = new QLabel;
    plain_text::set(label, text);
    label->setObjectName(QStringLiteral("fileDialogTitle"));
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(19);
    label->setFont(f);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

QLabel* wrapped(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    // Plain text, so file names and paths that contain markup characters show literally instead of
    // being interpreted.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The box starts from the shared flag and writes each toggle back into it. The connection's
// context is the box, so it ends with the box, while the flag itself outlives the dialog.
QCheckBox* rememberBox(std::shared_ptr<bool> remember) {
    auto* box = new QCheckBox(translate(QStringLiteral("Do this for all conflicts")));
    box->setObjectName(QStringLiteral("fileDialogRemember"));
    box->setChecked(*remember);
    QObject::connect(box, &QCheckBox::toggled, box, [remember](bool on) { *remember = on; });
    return box;
}

// 1 OK, 0 Cancel, 2 Skip.
OverlayDialogManager::Builder<int> overwriteBuilder(QString title, QString content, bool isIdentical, std::shared_ptr<bool> remember) {
    // Captures everything by value, because the manager calls the closure later, after
    // overwriteBuilder has returned. The identical-file tip is added only when isIdentical is
    // true.
    return [=](DialogController<int> dialog) -> QWidget* {
        auto* body = new QWidget;
        QVBoxLayout* column = bodyColumn(body);
        QLabel* question = wrapped(translate(QStringLiteral("This file exists, skip or overwrite this file?")), "fileOverwriteQuestion");
        QFont bold = question->font();
        bold.setBold(true);
        question->setFont(bold);
        column->addWidget(question);
        column->addWidget(wrapped(content, "fileOverwritePath"));
        if (isIdentical) column->addWidget(wrapped(translate(QStringLiteral("identical_file_tip")), "fileOverwriteIdentical"));
        column->addWidget(rememberBox(remember));
        // OK and Cancel are named because the Enter and cancel paths reuse them, so those paths
        // answer 1 and 0. Skip (2) can only come from its button.
        auto ok = [dialog] { dialog.close(1); };
        auto cancel = [dialog] { dialog.close(0); };
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
        cancelButton->setObjectName(QStringLiteral("fileOverwriteCancel"));
        auto* skipButton = dialogButton(QStringLiteral("Skip"), [dialog] { dialog.close(2); }, DialogButtonOptions{QIcon(), true, {}, {}});
        skipButton->setObjectName(QStringLiteral("fileOverwriteSkip"));
        auto* okButton = dialogButton(QStringLiteral("OK"), ok);
        okButton->setObjectName(QStringLiteral("fileOverwriteOk"));
        CustomAlertDialog::Params params;
        params.title = warningTitle(title);
        params.content = body;
        params.actions = QList<QWidget*>{cancelButton, skipButton, okButton};
        params.onSubmit = ok;
        params.onCancel = cancel;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("fileOverwriteDialog"));
        return frame;
    };
}

OverlayDialogManager::Builder<bool> removeBuilder(QString heading, QString content, bool showCheckbox, std::shared_ptr<bool> remember) {
    // Every way out closes with true (OK or submit) or false (Cancel or dismiss). The checkbox is
    // omitted when showCheckbox is false, but the flag is still returned to the caller unchanged.
    return [=](DialogController<bool> dialog) -> QWidget* {
        auto* body = new QWidget;
        QVBoxLayout* column = bodyColumn(body);
        column->addWidget(wrapped(content, "fileRemoveContent"));
        QLabel* warning = wrapped(translate(QStringLiteral("This is irreversible!")), "fileRemoveWarning");
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        warning->setStyleSheet(QStringLiteral("color: %1;").arg(kRed.name()));
        column->addWidget(warning);
        if (showCheckbox) column->addWidget(rememberBox(remember));
        auto ok = [dialog] { dialog.close(true); };
        auto cancel = [dialog] { dialog.close(false); };
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
        cancelButton->setObjectName(QStringLiteral("fileRemoveCancel"));
        auto* okButton = dialogButton(QStringLiteral("OK"), ok);
        okButton->setObjectName(QStringLiteral("fileRemoveOk"));
        CustomAlertDialog::Params params;
        params.title = warningTitle(heading);
        params.content = body;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.onSubmit = ok;
        params.onCancel = cancel;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("fileRemoveDialog"));
        return frame;
    };
}

OverlayDialogManager::Builder<bool> errorBuilder(QString title, QString text) {
    // Every way out closes with true; the value carries no choice and exists only to end the wait.
    return [=](DialogController<bool> dialog) -> QWidget* {
        auto* body = new QWidget;
        bodyColumn(body)->addWidget(wrapped(text, "fileErrorText"));
        auto close = [dialog] { dialog.close(true); };
        auto* okButton = dialogButton(QStringLiteral("OK"), close);
        okButton->setObjectName(QStringLiteral("fileErrorOk"));
        CustomAlertDialog::Params params;
        params.title = warningTitle(title);
        params.content = body;
        params.actions = QList<QWidget*>{okButton};
        params.onSubmit = close;
        params.onCancel = close;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("fileErrorDialog"));
        return frame;
    };
}

OverlayDialogManager::Builder<QString> renameBuilder(QString name, FileDialogs::RenameCheck check) {
    // The title reads "Rename <name>". The field opens holding the current name fully selected, so
    // typing replaces it.
    return [=](DialogController<QString> dialog) -> QWidget* {
        DialogTextField::Params fieldParams;
        fieldParams.title = translate(QStringLiteral("Rename")) + QStringLiteral(" ") + name;
        auto* field = new DialogTextField(fieldParams);
        field->setObjectName(QStringLiteral("fileRenameField"));
        // The title holds the peer's name for the file.
        if (auto* title = field->findChild<QLabel*>(QStringLiteral("dialogTextFieldTitle"))) title->setTextFormat(Qt::PlainText);
        field->lineEdit()->setText(name);
        field->lineEdit()->selectAll();
        // The guard lets the stored OK closure and the edit handler do nothing once the field
        // widget has been destroyed.
        QPointer<DialogTextField> guard(field);
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, [guard] {
            // Any edit clears a shown check error, so an error stays visible only until the user
            // changes the text.
            if (guard && guard->errorText()) guard->setErrorText(std::nullopt);
        });
        // The candidate name goes through the caller's check. A non-empty message keeps the dialog
        // open and shows it under the field; an empty one closes with the text. For example, if
        // check returns "Name exists", the dialog stays open; if it returns "", the dialog yields
        // the typed name.
        auto ok = [dialog, guard, check] {
            if (!guard) return;
            const QString text = guard->text();
            const QString error = check(text);
            if (!error.isEmpty()) {
                guard->setErrorText(error);
                return;
            }
            dialog.close(text);
        };
        // Closes without a value, which rename passes on as its result.
        auto cancel = [dialog] { dialog.close(); };
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
        cancelButton->setObjectName(QStringLiteral("fileRenameCancel"));
        auto* okButton = dialogButton(QStringLiteral("OK"), ok);
        okButton->setObjectName(QStringLiteral("fileRenameOk"));
        CustomAlertDialog::Params params;
        params.content = field;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.onSubmit = ok;
        params.onCancel = cancel;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("fileRenameDialog"));
        return frame;
    };
}

}  // namespace

QCoro::Task<FileDialogs::Answer> OverlayFileDialogs::confirmOverwrite(FFI& ffi, QString title, QString content, bool isIdentical) {
    // The flag is read after the await even when showing threw, so a failed dialog reports
    // remember as false.
    auto remember = std::make_shared<bool>(false);
    Answer answer;
    try {
        const DialogResult<int> r = co_await dialogsOf(ffi).show<int>(overwriteBuilder(title, content, isIdentical, remember));
        // A Skip (2) sets neither branch and leaves answer.answer as Answer default-constructs it,
        // which lets the caller tell Skip apart from OK and Cancel.
        if (r.value == 1) answer.answer = true;
        else if (r.value == 0) answer.answer = false;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to show the overwrite question: ") + QString::fromUtf8(e.what());
    }
    answer.remember = *remember;
    co_return answer;
}

QCoro::Task<FileDialogs::Answer> OverlayFileDialogs::confirmRemove(FFI& ffi, QString heading, QString content, bool showCheckbox,
                                                                   bool rememberNow) {
    // rememberNow seeds both the checkbox's initial state and the returned flag. Without the
    // checkbox, the flag comes back exactly as passed.
    auto remember = std::make_shared<bool>(rememberNow);
    Answer answer;
    try {
        const DialogResult<bool> r = co_await dialogsOf(ffi).show<bool>(removeBuilder(heading, content, showCheckbox, remember));
        answer.answer = r.value;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to show the removal question: ") + QString::fromUtf8(e.what());
    }
    answer.remember = *remember;
    co_return answer;
}

// A failure to show the dialog is logged and then yields nullopt, the same result the caller sees
// on Cancel.
QCoro::Task<std::optional<QString>> OverlayFileDialogs::rename(FFI& ffi, QString name, RenameCheck check) {
    try {
        const DialogResult<QString> r = co_await dialogsOf(ffi).show<QString>(renameBuilder(name, std::move(check)));
        co_return r.value;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to show the rename dialog: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

void OverlayFileDialogs::showError(FFI& ffi, const QString& title, const QString& text) {
    // Fire-and-forget: the show task is created immediately and handed to a lambda coroutine that
    // only awaits it. spawn runs that coroutine under a label, and the dialog's result is
    // discarded.
    spawn([](QCoro::Task<DialogResult<bool>> shown) -> QCoro::Task<> { co_await std::move(shown); }(
              dialogsOf(ffi).show<bool>(errorBuilder(title, text))),
          QStringLiteral("show a file-transfer error"));
}

void OverlayFileDialogs::showLoading(FFI& ffi, const QString& text) { ffi.dialogManager().showLoading(text); }

void OverlayFileDialogs::dismissAll(FFI& ffi) { ffi.dialogManager().dismissAll(); }

namespace {
// The comma expression calls installMaker during static initialization and stores true, so linking
// this file installs OverlayFileDialogs as the maker.
const bool g_fileDialogsInstalled =
    (FileDialogs::installMaker([] { return std::make_shared<OverlayFileDialogs>(); }), true);
}  // namespace
