#pragma once
// The file-transfer session's dialogs on its overlay dialog manager: the overwrite question, the
// removal question, the rename dialog, the error box and the waiting dialog. Installed as the
// file model's dialogs when the library loads.

#include "models/files/file_dialogs.h"

class OverlayFileDialogs : public FileDialogs {
public:
    QCoro::Task<Answer> confirmOverwrite(FFI& ffi, QString title, QString content, bool isIdentical) override;
    QCoro::Task<Answer> confirmRemove(FFI& ffi, QString heading, QString content, bool showCheckbox, bool remember) override;
    QCoro::Task<std::optional<QString>> rename(FFI& ffi, QString name, RenameCheck check) override;
    void showError(FFI& ffi, const QString& title, const QString& text) override;
    void showLoading(FFI& ffi, const QString& text) override;
    void dismissAll(FFI& ffi) override;
};
