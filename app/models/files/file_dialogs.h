#pragma once
// The dialogs of a file-transfer session as its file model sees them: the overwrite question, the
// removal question, the rename dialog and the waiting dialog. The model never builds them; the
// interface layer implements this on the session's dialog manager and installs the maker once,
// when the library loads. Tests set their own on the model.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // An answer with the state of "Do this for all conflicts" when the dialog ended. answer:
    // true OK, false Cancel, none Skip or closed from outside.
    struct Answer {
        std::optional<bool> answer;
        bool remember = false;
    };
    // "This file exists, skip or overwrite this file?" with Cancel, Skip and OK; the check box
    // starts off.
    virtual QCoro::Task<Answer> confirmOverwrite(FFI& ffi, QString title, QString content, bool isIdentical) = 0;
    // The removal question with Cancel and OK; the check box (when shown) starts at remember.
    virtual QCoro::Task<Answer> confirmRemove(FFI& ffi, QString heading, QString content, bool showCheckbox,
                                              bool remember) = 0;
    // The rename dialog pre-filled with name. check runs on OK with the text: an error text keeps
    // the dialog open with that error, the empty text closes it. Gives the text of the OK that
    // closed it, or none when it was cancelled.
    using RenameCheck = std::function<QString(const QString& text)>;
    virtual QCoro::Task<std::optional<QString>> rename(FFI& ffi, QString name, RenameCheck check) = 0;
    // Tells the user that an action failed (a cancel the core refused): the title, the text
    // (plain) and OK. Returns once it is shown.
    virtual void showError(FFI& ffi, const QString& title, const QString& text) = 0;
    // The waiting dialog with a Cancel that dismisses it.
    virtual void showLoading(FFI& ffi, const QString& text) = 0;
    // Dismisses every dialog of the session.
    virtual void dismissAll(FFI& ffi) = 0;

    using Maker = std::function<std::shared_ptr<FileDialogs>()>;
    static void installMaker(Maker maker);
    // The installed interface's dialogs, or null when no interface installed a maker.
    static std::shared_ptr<FileDialogs> make();
};
