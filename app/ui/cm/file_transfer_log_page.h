#pragma once
// The connection manager's side page of a file-transfer client: the file log of the selected
// client, one card per action (oldest first), or a centred note while there is none.
//
// The log is a list view over an item model that follows the model's table row by row: an event
// that changes one row repaints that row, appended rows are inserted, and only a switch to another
// client resets the view. Every card has the same height, so a row that changes state never
// makes the view measure the others again. Paths come from the peer: they are painted as plain
// text, and their tooltip is escaped.
//
// The cards' fixed texts ("Send", "Total", "Finished" ...) are translated once per language and
// kept: painting a row asks the core for nothing. A window rebuild (a language change) forgets
// them.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class CmFileLogTable;
class CmFileModel;
class QLabel;
class QListView;
class QStackedLayout;
struct CmFileLog;

// Texts of the program, each translated on first use and kept until `clear` (a language change).
class FixedTexts {
public:
    const QString& operator()(const QString& text);
    void clear() { _texts.clear(); }

private:
    QHash<QString, QString> _texts;
};

// What the card of a row shows: the action's label, the path, the total, the speed or the
// state, and the progress in percent while the job runs.
struct CmFileLogCard {
    QString action;
    QString path;
    QString total;
    QString status;
    std::optional<int> percent;
};
CmFileLogCard cmFileLogCard(const CmFileLog& row, FixedTexts& texts);

// The rows of the model's current table as an item model: DisplayRole the path, ToolTipRole the
// path escaped. It passes on the table's announcements as they come, so the rows it reports
// always agree with what it announced.
class CmFileLogItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CmFileLogItemModel(CmFileModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The row at `row` of the current table.
    const CmFileLog& row(int row) const;

private:
    void follow();

    QPointer<CmFileModel> _model;
    QPointer<const CmFileLogTable> _table;
    QList<QMetaObject::Connection> _tableConnections;
};

class FileTransferLogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 74;  // a card of 69 and the 5 between cards

    explicit FileTransferLogPage(CmFileModel& model, QWidget* parent = nullptr);

    QListView* view() const { return _view; }
    CmFileLogItemModel* itemModel() const { return _items; }
    bool showsEmptyNote() const;
    // The cards' texts in the language in force.
    FixedTexts& texts() { return _texts; }

protected:
    bool event(QEvent* event) override;

private:
    void syncEmpty();
    void retranslate();
    FixedTexts _texts;
    bool _followEnd = true;

    QPointer<CmFileModel> _model;
    CmFileLogItemModel* _items = nullptr;
    QListView* _view = nullptr;
    QWidget* _empty = nullptr;
    QLabel* _emptyText = nullptr;
    QStackedLayout* _stack = nullptr;
};
