#pragma once
// The job list of the file manager page: the session's job table shown through Qt's model/view.
// FileJobListModel follows the table row by row (an append inserts its rows, a progress event
// changes its row, a removal removes its row); FileJobDelegate paints one job card (direction
// arrow, name, total, speed or state, progress bar, Resume and Delete) from pictures rendered
// once per list; FileJobList is the view that shows them.

#include "models/files/job_controller.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class FileJobListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileJobListModel(JobController& jobs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the file name; ToolTipRole: the full source path as plain text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row behind an index (a default row for an index out of range).
    const JobProgress& job(int row) const;
    JobController* jobs() const { return _jobs; }

private:
    QPointer<JobController> _jobs;
    int _count = 0;
};

class FileJobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 82;
    static constexpr int kCardRadius = 15;
    static constexpr int kButtonSize = 24;

    explicit FileJobDelegate(QObject* parent = nullptr);

    // The whole percentage of a row in progress, within 0 and 100; 0 while its total is 0.
    static int percent(const JobProgress& row);
    // The bar's filled share, within 0 and 1.
    static double fraction(const JobProgress& row);
    // The lines under the file name: "Total ...", then the speed (in progress) or the state text,
    // then the percentage while in progress.
    static QStringList lines(const JobProgress& row);
    // The buttons of a row, from the right: Delete always, Resume while paused.
    static bool showsResume(const JobProgress& row) { return row.state == JobState::paused; }
    // Where a row's buttons and name stand inside its rectangle.
    static QRect deleteRect(const QRect& row);
    static QRect resumeRect(const QRect& row);
    static QRect nameRect(const QRect& row, bool paused);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    std::function<void(int id)> onResume;
    std::function<void(int id)> onDelete;

private:
    // The pictures, rendered once per list and colour.
    const QPixmap& arrow(bool turned) const;
    QPixmap _arrowUp, _arrowDown, _resumeIcon, _deleteIcon;
};

class FileJobList : public QListView {
    Q_OBJECT
public:
    FileJobList(JobController& jobs, QWidget* parent = nullptr);
    FileJobListModel* jobModel() const { return _model; }
    FileJobDelegate* jobDelegate() const { return _delegate; }
    // The rectangle of a row in the viewport (tests click its buttons through it).
    QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileJobListModel* _model = nullptr;
    FileJobDelegate* _delegate = nullptr;
};
