#pragma once
// Choosing a folder with the system's folder dialog. FolderPicker is the interface;
// QtFolderPicker opens a QFileDialog without blocking the caller's event loop.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QObject;

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or none when the user cancelled (or the parent's window went away).
    virtual QCoro::Task<std::optional<QString>> pickFolder(QObject* parent, QString title, QString startFolder) = 0;
};
