#include "ui/qt_platform/qt_folder_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> QtFolderPicker::pickFolder(QObject* parent, QString title, QString startFolder) {
    QWidget* owner = qobject_cast<QWidget*>(parent);
    QWidget* window = owner ? owner->window() : nullptr;
    // A dialog is a window of its own: the style sheets of the widgets it belongs to reach it
    // (their text colour), their palettes do not. It belongs to the window that asked, not to
    // the page inside it that may draw in a scheme of its own (the settings page's white text),
    // and takes the window's palette too: text and background come from the one theme, so a dark
    // window's light text is not drawn on a light dialog, nor a page's white text on white.
    QPointer<QFileDialog> dialog = new QFileDialog(window, title, startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (window) dialog->setPalette(window->palette());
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
