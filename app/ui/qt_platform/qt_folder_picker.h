#pragma once
// The Qt implementation of folder picker.

#include "platform/folder_picker.h"

class QtFolderPicker final : public FolderPicker {
public:
    QCoro::Task<std::optional<QString>> pickFolder(QObject* parent, QString title, QString startFolder) override;
};
