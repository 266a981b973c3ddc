/*
 * Presents a JobController's job table in a QListView. The model turns the controller's paired row
 * signals into Qt's begin/end insert and remove calls and keeps its own _count, so rowCount
 * changes only when the matching end call runs. A table change made outside the controller resets
 * the whole model. The delegate's static helpers compute the button and name rectangles from a row
 * rectangle, and paint, editorEvent and helpEvent all use them, so clicks and tooltips land where
 * the buttons are drawn. Button clicks reach the owner only through onResume and onDelete, which
 * carry the job's id.
 */
#include "ui/files/file_job_list.h"

#include "foundation/checked_number.h"
#include "foundation/common.h"
#include "foundation/translate.h"
#include "ui/widgets/plain_text.h"
#include "ui/pictures.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr QRgb kAccent = 0xFF0071FF;
const QColor kGrey(0x8A, 0x8F, 0x98);
// The arrow's size sets both its drawn size and the name's left offset in nameRect.
constexpr int kArrowSize = 22;
constexpr int kIconSize = 14;
constexpr int kMargin = 12;
constexpr int kGap = 6;

// Renders the SVG at size, tints it and rotates it by quarter turns; any multiple of 4 skips the
// transform, and 2 gives the half turn used for the second arrow.
QPixmap tintedAsset(const QString& asset, int size, const QColor& color, int turns = 0) {
    QPixmap pm = svgColor(renderSvg(asset, size), color);
    if (turns % 4 != 0) pm = pm.transformed(QTransform().rotate(90.0 * turns), Qt::SmoothTransformation);
    return pm;
}

QFont pixelFont(QFont f, int px) {
    f.setPixelSize(px);
    return f;
}

}  // namespace

// ---- model --------------------------------------------------------------------------------------

FileJobListModel::FileJobListModel(JobController& jobs, QObject* parent)
    : QAbstractListModel(parent), _jobs(&jobs), _count(int(jobs.jobTable.size())) {
    // Each change is announced while the table is still as it was and finished once it is made.
    connect(&jobs, &JobController::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    // The count follows the append's last row, since rows are appended at the end: three rows plus
    // an append of rows 3 to 4 give 5.
    connect(&jobs, &JobController::rowsAppended, this, [this](int, int last) {
        _count = last + 1;
        endInsertRows();
    });
    connect(&jobs, &JobController::rowChanged, this, [this](int row) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
    });
    connect(&jobs, &JobController::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&jobs, &JobController::rowRemoved, this, [this](int) {
        // Each removal is one row, matching the single-row beginRemoveRows above.
        --_count;
        endRemoveRows();
    });
    // A change made to the table from outside the controller: read it again as a whole.
    connect(&jobs.jobTable, &ObservableBase::changed, this, [this] {
        // While the controller is changing rows itself, its row signals already describe the
        // change, so a reset here would repeat it; without a controller nothing is done.
        if (!_jobs || _jobs->changingRows()) return;
        beginResetModel();
        _count = int(_jobs->jobTable.size());
        endResetModel();
    });
}

// A flat list: only the invisible root has rows.
int FileJobListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _count; }

const JobProgress& FileJobListModel::job(int row) const {
    // The static default row outlives every call, so the returned reference stays valid for an
    // index past the table.
    static const JobProgress none;
    if (!_jobs || row < 0 || row >= _jobs->jobTable.size()) return none;
    return _jobs->jobTable.at(row);
}

QVariant FileJobListModel::data(const QModelIndex& index, int role) const {
    // Rows are checked against _count, the count the views were told, which can lag the table
    // between an announcement and its end signal.
    if (!index.isValid() || index.row() >= _count) return {};
    const JobProgress& row = job(index.row());
    if (role == Qt::DisplayRole) return row.fileName;
    if (role == Qt::ToolTipRole) return plain_text::toolTip(row.jobName);
    return {};
}

// ---- delegate -----------------------------------------------------------------------------------

FileJobDelegate::FileJobDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    const QColor accent = QColor::fromRgba(kAccent);
    _arrowUp = tintedAsset(QStringLiteral(":/assets/arrow.svg"), kArrowSize, accent);
    _arrowDown = tintedAsset(QStringLiteral(":/assets/arrow.svg"), kArrowSize, accent, 2);
    _resumeIcon = tintedAsset(QStringLiteral(":/assets/refresh.svg"), kIconSize, Qt::white);
    _deleteIcon = tintedAsset(QStringLiteral(":/assets/close.svg"), kIconSize, Qt::white);
}

const QPixmap& FileJobDelegate::arrow(bool turned) const { return turned ? _arrowDown : _arrowUp; }

// Example: 30 of 120 give 0.25; a total of 0 or less gives 0; 150 of 100 is clamped to 1.
double FileJobDelegate::fraction(const JobProgress& row) {
    if (row.totalSize <= 0) return 0;
    return std::clamp(static_cast<double>(row.finishedSize) / static_cast<double>(row.totalSize), 0.0, 1.0);
}

// A conversion that yields no value falls back to 0; a share of 0.25 gives 25.
int FileJobDelegate::percent(const JobProgress& row) {
    // The share is bounded first: a finished size above the total, or below 0, is no percentage.
    return checked::toInt<int>(fraction(row) * 100.0, checked::Rounding::Nearest, 0, 100).value_or(0);
}

// Gives two lines for a job not in progress and three while in progress; paint draws the first two
// under the name and the third inside the bar.
QStringList FileJobDelegate::lines(const JobProgress& row) {
    QStringList out{translate(QStringLiteral("Total")) + QLatin1Char(' ') + readableFileSize(static_cast<double>(row.totalSize))};
    const bool running = row.state == JobState::inProgress;
    out << (running ? translate(QStringLiteral("Speed")) + QLatin1Char(' ') + readableFileSize(row.speed) + QStringLiteral("/s")
                    : row.display());
    if (running) out << QString::number(percent(row)) + QLatin1Char('%');
    return out;
}

// Example: for a row spanning x 0 to 399 the button starts at 399 - 10 - 24 + 1 = 366 and ends at
// 389, leaving 10 pixels to the right edge; it is centred vertically.
QRect FileJobDelegate::deleteRect(const QRect& row) {
    return QRect(row.right() - 10 - kButtonSize + 1, row.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

// Resume sits one button and one gap further left: 366 - 30 = 336 in the same example.
QRect FileJobDelegate::resumeRect(const QRect& row) { return deleteRect(row).translated(-(kButtonSize + kGap), 0); }

// The name starts 12 + 22 + 10 = 44 pixels in, past the arrow, and ends 10 pixels before the
// leftmost button: 356 - 44 = 312 wide in the 400-pixel example, or 282 while paused; a row too
// narrow gives width 0.
QRect FileJobDelegate::nameRect(const QRect& row, bool paused) {
    const int left = row.left() + kMargin + kArrowSize + 10;
    const int right = (paused ? resumeRect(row) : deleteRect(row)).left() - 10;
    return QRect(left, row.top() + 8, std::max(0, right - left), 20);
}

// Every row is 82 high and at least 120 wide, the fixed height the view's uniform item sizes rely
// on.
QSize FileJobDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(std::max(120, option.rect.width()), kRowHeight);
}

void FileJobDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rows of any other model are not painted.
    const auto* model = qobject_cast<const FileJobListModel*>(index.model());
    if (!model) return;
    const JobProgress& row = model->job(index.row());
    const ThemeData& theme = MyTheme::of(option.widget);
    // The 3-pixel inset at top and bottom separates the cards; editorEvent and helpEvent apply the
    // same inset so their hit areas match the painted buttons.
    const QRect r = option.rect.adjusted(0, 3, 0, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.cardColor);
    p->drawRoundedRect(QRectF(r), kCardRadius, kCardRadius);

    // isRemote picks the half-turned arrow.
    p->drawPixmap(r.left() + kMargin, r.center().y() - kArrowSize / 2, arrow(row.isRemote));

    const bool paused = showsResume(row);
    const QRect name = nameRect(r, paused);
    const QFont nameFont = pixelFont(option.font, 14);
    p->setFont(nameFont);
    p->setPen(theme.textColor);
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(row.fileName, Qt::ElideRight, name.width()));

    const QStringList text = lines(row);
    const QFont small = pixelFont(option.font, 12);
    const QFontMetrics sfm(small);
    p->setFont(small);
    p->setPen(kGrey);
    // Each of the two lines takes 16 pixels even when empty, so the bar always stands at the same
    // height.
    int y = name.bottom() + 2;
    for (int i = 0; i < 2; ++i) {
        if (!text.value(i).isEmpty())
            p->drawText(QRect(name.left(), y, name.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                        sfm.elidedText(text.value(i), Qt::ElideRight, name.width()));
        y += 16;
    }
    if (row.state == JobState::inProgress) {
        const QRectF bar(name.left(), y + 2, name.width(), 14);
        const double radius = bar.height() / 2;
        p->setPen(Qt::NoPen);
        p->setBrush(theme.hover);
        p->drawRoundedRect(bar, radius, radius);
        const double share = fraction(row);
        if (share > 0) {
            p->setBrush(QColor::fromRgba(kAccent));
            // The fill is never narrower than the bar's height, so a small share still shows a
            // full rounded cap: 1% of a 300-pixel bar would be 3 pixels and is drawn 14 wide.
            p->drawRoundedRect(QRectF(bar.left(), bar.top(), std::max(bar.height(), bar.width() * share), bar.height()), radius, radius);
        }
        p->setFont(pixelFont(option.font, 11));
        // Past half, the centred percentage sits on the accent fill and is drawn white; below that
        // it uses the theme's text colour.
        p->setPen(share > 0.5 ? QColor(Qt::white) : theme.textColor);
        p->drawText(bar, Qt::AlignCenter, text.value(2));
    }

    auto button = [&](const QRect& b, const QPixmap& icon) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(kAccent));
        p->drawRoundedRect(QRectF(b), 5, 5);
        p->drawPixmap(b.center().x() - kIconSize / 2 + 1, b.center().y() - kIconSize / 2 + 1, icon);
    };
    // Resume is painted only while paused, matching the hit test in editorEvent.
    if (paused) button(resumeRect(r), _resumeIcon);
    button(deleteRect(r), _deleteIcon);
    p->restore();
}

bool FileJobDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Events that are not mouse presses, releases or double-clicks take the base behaviour.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* jobs = qobject_cast<const FileJobListModel*>(model);
    // Other buttons and other models are left unconsumed.
    if (!jobs || mouse->button() != Qt::LeftButton) return false;
    const JobProgress& row = jobs->job(index.row());
    const QRect r = option.rect.adjusted(0, 3, 0, -3);
    const QPoint pos = mouse->position().toPoint();
    const bool deleteHit = deleteRect(r).contains(pos);
    const bool resumeHit = showsResume(row) && resumeRect(r).contains(pos);
    // A click outside both buttons is not consumed, so the view handles it.
    if (!deleteHit && !resumeHit) return false;
    // A button acts on its release; the press and a second click are the button's too.
    if (event->type() == QEvent::MouseButtonRelease) {
        const int id = row.id;
        // Without a callback set, the click is still consumed but does nothing.
        if (deleteHit) {
            if (onDelete) onDelete(id);
        } else if (onResume) {
            onResume(id);
        }
    }
    return true;
}

// Tooltips are chosen in the order Delete, Resume, then the name; anywhere else in the card the
// tip is hidden. Passing the card rectangle lets Qt hide the tip once the pointer leaves it, and
// the event is reported handled either way.
bool FileJobDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* jobs = index.isValid() ? qobject_cast<const FileJobListModel*>(index.model()) : nullptr;
    if (!jobs || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const JobProgress& row = jobs->job(index.row());
    const QRect r = option.rect.adjusted(0, 3, 0, -3);
    QString tip;
    if (deleteRect(r).contains(event->pos())) tip = plain_text::toolTip(translate(QStringLiteral("Delete")));
    else if (showsResume(row) && resumeRect(r).contains(event->pos())) tip = plain_text::toolTip(translate(QStringLiteral("Resume")));
    else if (nameRect(r, showsResume(row)).contains(event->pos())) tip = plain_text::toolTip(row.jobName);
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event->globalPos(), tip, view->viewport(), r);
    return true;
}

// ---- view ---------------------------------------------------------------------------------------

FileJobList::FileJobList(JobController& jobs, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("fileJobList"));
    // The model and the delegate are children of the view.
    _model = new FileJobListModel(jobs, this);
    _delegate = new FileJobDelegate(this);
    setModel(_model);
    setItemDelegate(_delegate);
    // Every card has one height: the view places rows without measuring them.
    setUniformItemSizes(true);
    // No selection, editing or focus: the cards act only through their buttons.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Scrolling moves a third of a card, 82 / 3 = 27 pixels per step.
    verticalScrollBar()->setSingleStep(FileJobDelegate::kRowHeight / 3);
}

// The visualRect of the model's index for that row, in viewport coordinates.
QRect FileJobList::rowRect(int row) const { return visualRect(_model->index(row)); }

void FileJobList::paintEvent(QPaintEvent* event) {
    {
        // The painter ends with this scope before the base class opens its own on the viewport,
        // which paints the rows over the page background.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), MyTheme::of(this).pageBackground);
    }
    QListView::paintEvent(event);
}
