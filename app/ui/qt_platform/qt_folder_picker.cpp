#include "ui/qt_platform/qt_folder_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> QtFolderPicker::pickFolder(QObject* parent, QString title, QString startFolder) {
    QWidget* owner = qobject_cast<QWidget*>(parent);
    QPointer<QFileDialog> dialog = new QFileDialog(owner, title, startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A dialog is a window of its own: the style sheet of the window it belongs to reaches it
    // (its text colour), its palette does not. It takes that window's palette too, so a dark
    // window's light text is not drawn on a light dialog.
    if (owner) dialog->setPalette(owner->window()->palette());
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
