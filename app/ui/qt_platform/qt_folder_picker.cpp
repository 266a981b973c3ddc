#include "ui/qt_platform/qt_folder_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> QtFolderPicker::pickFolder(QObject* parent, QString title, QString startFolder) {
    QPointer<QFileDialog> dialog = new QFileDialog(qobject_cast<QWidget*>(parent), title, startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return chosen;
}
