/*
 * Shows the "close several tabs" confirmation as an overlay dialog and returns the user's answer.
 * closeConfirmDialog first makes sure the global model bundle exists, then shows the dialog built
 * by makeConfirmBuilder. Only after OK does it store the check box through storeConfirmChoice. The
 * builder shares two flags with the caller: confirm follows the check box, and submitted lets OK
 * act only once. A namespace-scope initializer registers closeConfirmDialog with
 * installCloseConfirmation during static initialization.
 */
#include "ui/windows/close_confirm_dialog.h"

#include "bridge/kestrine.h"
#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/window_close_rules.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QWidget* confirmTitle() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    // The title row is a 28-pixel warning glyph next to the word "Warning" at 19 pixels; the
    // trailing stretch keeps both on the left.
    icon->setPixmap(tabbarGlyphPixmap(tabbar_glyph::kWarning, 28, QColor::fromRgba(0xFFFF5252)));
    icon->setFixedSize(28, 28);
    auto* text = new QLabel(translate(QStringLiteral("Warning")));
    QFont f = text->font();
    f.setPixelSize(19);
    text->setFont(f);
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

// Both flags are shared pointers, so they outlive the dialog widget. The caller reads confirm
// after the dialog has closed.
OverlayDialogManager::Builder<bool> makeConfirmBuilder(std::shared_ptr<bool> confirm, std::shared_ptr<bool> submitted) {
    return [confirm, submitted](DialogController<bool> dialog) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            auto* question = new QLabel(translate(QStringLiteral("Disconnect all devices?")));
            question->setObjectName(QStringLiteral("confirmCloseQuestion"));
            column->addWidget(question, 0, Qt::AlignLeft);
            auto* box = new QCheckBox(translate(QStringLiteral("Confirm before closing multiple tabs")));
            box->setObjectName(QStringLiteral("confirmCloseCheckBox"));
            // The check box starts from confirm's value, which the caller sets to true. Each
            // toggle writes straight back into it.
            box->setChecked(*confirm);
            QObject::connect(box, &QCheckBox::toggled, box, [confirm](bool on) { *confirm = on; });
            column->addWidget(box, 0, Qt::AlignLeft);
            // The submitted flag means close(true) runs only once, even if both the OK button and
            // onSubmit fire.
            auto submit = [dialog, submitted] {
                if (*submitted) return;
                *submitted = true;
                dialog.close(true);
            };
            // Cancel closes without a value, which the caller reads as false.
            auto cancel = [dialog] { dialog.close(); };
            auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel, DialogButtonOptions{QIcon(), true, {}, {}});
            cancelButton->setObjectName(QStringLiteral("confirmCloseCancel"));
            auto* okButton = dialogButton(QStringLiteral("OK"), submit);
            okButton->setObjectName(QStringLiteral("confirmCloseOk"));
            CustomAlertDialog::Params params;
            params.title = confirmTitle();
            params.content = content;
            params.actions = QList<QWidget*>{cancelButton, okButton};
            params.contentMaxWidth = 500;
            params.onSubmit = submit;
            params.onCancel = cancel;
            auto* frame = new CustomAlertDialog(params);
            frame->setObjectName(QStringLiteral("closeConfirmDialog"));
            return frame;
    };
}

// The context is held in a QPointer because the dialog's await may outlive it; a vanished context
// returns false. A failed store is logged and swallowed, and the result is still true.
QCoro::Task<bool> storeConfirmChoice(QPointer<WindowContext> ctx, bool on) {
    if (!ctx) co_return false;
    try {
        co_await ctx->core().mainSetLocalOption(kOptionEnableConfirmClosingTabs,
                                                     bool2option(*ctx, kOptionEnableConfirmClosingTabs, on));
    } catch (...) {
        qDebug().noquote() << "Failed to store enable-confirm-closing-tabs:" << currentExceptionText();
    }
    co_return true;
}

}  // namespace

QCoro::Task<bool> closeConfirmDialog(WindowContext* ctxRaw) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return false;
    FFI* ffi = globalFFI(*ctx);
    // The bundle is created here when missing, so the dialog can appear before anything else has
    // set it up.
    if (!ffi) ffi = initGlobalFFI(*ctx);
    QPointer<FFI> bundle(ffi);
    // The check box is checked on every show; its start value does not come from the stored
    // option.
    auto confirm = std::make_shared<bool>(true);
    auto submitted = std::make_shared<bool>(false);
    DialogResult<bool> result;
    try {
        result = co_await dialogsOf(*bundle).show<bool>(makeConfirmBuilder(confirm, submitted));
    } catch (...) {
        qDebug().noquote() << "Failed to show the close confirmation:" << currentExceptionText();
        co_return false;
    }
    // A result with no value, such as after Cancel, counts as not confirmed.
    const bool confirmed = result.value.value_or(false);
    // The choice is stored only when the user confirmed; Cancel keeps the option as it was.
    if (confirmed) co_await storeConfirmChoice(ctx, *confirm);
    co_return confirmed;
}

namespace {
// The comma expression runs the install during static initialization; the bool exists only to hold
// that call.
const bool g_closeConfirmationInstalled = (installCloseConfirmation(&closeConfirmDialog), true);
}  // namespace
