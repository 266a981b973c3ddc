#pragma once
// The set-password dialog of the home page: the permanent password twice, its rules as chips
// and a strength meter, in the page's own dark colours. OK stores the trimmed password in the
// core; an empty password clears it.

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

// The outcome of checking the set-password dialog's two fields: an error for either field, or
// the password to store (trimmed; the empty text clears the permanent password).
struct SetPasswordCheck {
    QString passwordError;
    QString confirmationError;
    std::optional<QString> toStore;
};
SetPasswordCheck checkNewPermanentPassword(const QString& password, const QString& confirmation);

// Opens the set-password dialog on the window's global dialog manager. After a non-empty
// password was stored, `notEmptyCallback` runs (the dialog is closed by then). A failing read of
// the current password leaves the dialog unopened (the failure reaches the caller).
QCoro::Task<> setPasswordDialog(WindowContext* ctx, std::function<QCoro::Task<>()> notEmptyCallback);
