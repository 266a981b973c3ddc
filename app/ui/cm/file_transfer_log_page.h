#pragma once
// The connection manager's side page of a file-transfer client: the file log of the selected
// client, one card per action (oldest first), or a centred note while there is none.

#include <QPointer>
#include <QWidget>

class CmFileModel;
class QVBoxLayout;
class QScrollArea;

class FileTransferLogPage : public QWidget {
    Q_OBJECT
public:
    explicit FileTransferLogPage(CmFileModel& model, QWidget* parent = nullptr);
    // Rebuilds the cards from the model's current rows.
    void rebuild();

private:
    QPointer<CmFileModel> _model;
    QVBoxLayout* _layout = nullptr;
    QWidget* _content = nullptr;
};
