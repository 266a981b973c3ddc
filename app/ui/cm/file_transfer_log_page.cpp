/*
 * Shows the file log of one connection as a list of rounded cards. CmFileLogItemModel mirrors the
 * current CmFileLogTable of a CmFileModel and turns its remove, change and append signals into the
 * matching begin/end calls. FileLogDelegate paints each row from the texts that cmFileLogCard
 * derives. The page owns one FixedTexts cache, lends it to the delegate, and clears it on a
 * RebuildEvent. It stacks an empty note over the list, switches between them whenever rows are
 * reset, inserted or removed, and keeps the view at its bottom while the reader has not scrolled
 * away.
 */
#include "ui/cm/file_transfer_log_page.h"

#include "foundation/common.h"
#include "foundation/translate.h"
#include "models/cm/cm_file_model.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/refresh_wrapper.h"
#include "ui/pictures.h"

#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The connection manager's dark scheme.
const QColor kBackground(0x11, 0x13, 0x18);
const QColor kCard(0x1C, 0x21, 0x2A);
const QColor kText(0xF5, 0xF7, 0xFA);
const QColor kHint(0x9A, 0xA1, 0xAD);
const QColor kAccent(0xF4, 0xC4, 0x30);
// The unfilled part of the progress bar.
const QColor kTrack(0x2D, 0x33, 0x40);

// The space above each card inside its row; a row of kRowHeight 74 therefore leaves a card 69
// tall.
constexpr int kGap = 5;
constexpr int kIconSize = 22;
// Width of the icon-and-label column at the card's left; the path column starts 8 px past it.
constexpr int kLabelWidth = 50;

// Renders the SVG at `size`, recolours it, and rotates it by `turn` degrees only when that is
// non-zero.
QPixmap tinted(const QString& asset, int size, const QColor& color, qreal turn = 0) {
    QPixmap pm = svgColor(renderSvg(asset, size), color);
    if (turn != 0) pm = pm.transformed(QTransform().rotate(turn));
    return pm;
}

// Each label goes through the shared FixedTexts cache, so it is translated once per language;
// `none` gives an empty label.
QString actionText(CmFileAction action, FixedTexts& texts) {
    switch (action) {
    case CmFileAction::none: return {};
    case CmFileAction::remoteToLocal: return texts(QStringLiteral("Send"));
    case CmFileAction::localToRemote: return texts(QStringLiteral("Receive"));
    case CmFileAction::remove: return texts(QStringLiteral("Delete"));
    case CmFileAction::createDir: return texts(QStringLiteral("Create Folder"));
    case CmFileAction::rename: return texts(QStringLiteral("Rename"));
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// The picture of an action, drawn once per page.
QPixmap actionIcon(CmFileAction action) {
    switch (action) {
    case CmFileAction::none: return {};
    case CmFileAction::remoteToLocal: return tinted(":/assets/arrow.svg", kIconSize, kAccent);
    // Receive uses the same arrow as Send, turned 180 degrees.
    case CmFileAction::localToRemote: return tinted(":/assets/arrow.svg", kIconSize, kAccent, 180);
    case CmFileAction::remove: return tinted(":/assets/file_delete.svg", kIconSize, kAccent);
    case CmFileAction::createDir: return tinted(":/assets/folder_new.svg", kIconSize, kAccent);
    case CmFileAction::rename: return tinted(":/assets/file_move.svg", kIconSize, kAccent);
    }
    return {};
}

// One card per row: the action at the left; the path, then the total with the speed or the
// state, then the progress bar while the job runs.
class FileLogDelegate : public QStyledItemDelegate {
public:
    FileLogDelegate(FixedTexts& texts, QObject* parent) : QStyledItemDelegate(parent), _texts(texts) {
        // Every action except `none` gets a picture here; `none` has no entry, so its lookup in
        // paint yields a null pixmap and the label is skipped.
        for (CmFileAction a : {CmFileAction::remoteToLocal, CmFileAction::localToRemote, CmFileAction::remove,
                               CmFileAction::createDir, CmFileAction::rename})
            _icons.insert(int(a), actionIcon(a));
    }

    // As wide as the view gives (a list of one column stretches its rows), one height for all.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The width is nominal; only the height matters, and with uniform item sizes the view uses
        // it for every row.
        return QSize(120, FileTransferLogPage::kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast depends on the view being attached to a CmFileLogItemModel, as the page sets it
        // up.
        const auto* items = static_cast<const CmFileLogItemModel*>(index.model());
        const CmFileLog& row = items->row(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Inset 6 px on each side and kGap from the top, which leaves the gap between consecutive
        // cards.
        const QRectF card = QRectF(option.rect).adjusted(6, kGap, -6, 0);
        QPainterPath shape;
        shape.addRoundedRect(card, 8, 8);
        p->fillPath(shape, kCard);

        const CmFileLogCard shown = cmFileLogCard(row, _texts);
        const QPixmap icon = _icons.value(int(row.action));
        const QRectF labelBox(card.left() + 6, card.top(), kLabelWidth, card.height());
        // The action label is drawn only under an icon, so a row with action `none` shows neither.
        if (!icon.isNull()) {
            const QSizeF iconSize = QSizeF(icon.size()) / icon.devicePixelRatio();
            p->drawPixmap(QPointF(labelBox.center().x() - iconSize.width() / 2, labelBox.top() + 12), icon);
            QFont small = option.font;
            small.setPixelSize(11);
            p->setFont(small);
            p->setPen(kText);
            // The label box is 4 px wider than the icon column on each side and two small lines
            // tall, so a wrapped label still fits.
            const QRectF textBox(labelBox.left() - 4, labelBox.top() + 16 + iconSize.height(), labelBox.width() + 8, 28);
            p->drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown.action);
        }

        // Runs from 8 px right of the label box to 10 px inside the card's right edge, with 8 px
        // margins at the top and bottom.
        const QRectF column(labelBox.right() + 8, card.top() + 8, card.right() - labelBox.right() - 18, card.height() - 16);
        QFont pathFont = option.font;
        pathFont.setPixelSize(13);
        p->setFont(pathFont);
        p->setPen(kText);
        const QFontMetrics pathMetrics(pathFont);
        // Painted as characters whatever the text holds; a long path keeps both of its ends.
        p->drawText(QRectF(column.left(), column.top(), column.width(), pathMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    pathMetrics.elidedText(shown.path, Qt::ElideMiddle, int(column.width())));

        QFont secondary = option.font;
        secondary.setPixelSize(12);
        p->setFont(secondary);
        p->setPen(kHint);
        const QFontMetrics secondaryMetrics(secondary);
        const QRectF line(column.left(), column.top() + pathMetrics.height() + 3, column.width(), secondaryMetrics.height());
        // Without a total, the status alone sits at the left; with one, the total sits at the left
        // and the status at the right of the same line.
        if (shown.total.isEmpty()) {
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown.status);
        } else {
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown.total);
            p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, shown.status);
        }

        if (shown.percent) {
            // Taken from the sizes rather than the rounded percent; percent is set only when
            // totalSize > 0, so the division has a non-zero divisor. Example: 30 finished of 120
            // gives 0.25.
            const double share = std::clamp(double(row.finishedSize) / double(row.totalSize), 0.0, 1.0);
            const QRectF bar(column.left(), line.bottom() + 5, column.width(), 14);
            QPainterPath track;
            track.addRoundedRect(bar, 7, 7);
            p->fillPath(track, kTrack);
            if (share > 0) {
                QPainterPath fill;
                // The fill is never narrower than the bar's 14 px height, so a small share still
                // draws a round cap: 1% of a 300 px bar would be 3 px and becomes 14.
                fill.addRoundedRect(QRectF(bar.left(), bar.top(), std::max(14.0, bar.width() * share), bar.height()), 7, 7);
                p->fillPath(fill, kAccent);
            }
            QFont percent = option.font;
            percent.setPixelSize(10);
            percent.setBold(true);
            p->setFont(percent);
            // Past half, the centred percent lies over the accent fill, so it switches to the dark
            // background colour.
            p->setPen(share > 0.5 ? kBackground : kText);
            p->drawText(bar, Qt::AlignCenter, QStringLiteral("%1%").arg(*shown.percent));
        }
        p->restore();
    }

private:
    // Refers to the page's cache; the delegate is parented to the view, which is a child of the
    // page.
    FixedTexts& _texts;
    QHash<int, QPixmap> _icons;
};

}  // namespace

// An empty text is stored as itself without asking for a translation. Inserting into a QHash may
// move its entries, so use the returned reference before the next lookup.
const QString& FixedTexts::operator()(const QString& text) {
    auto it = _texts.find(text);
    if (it == _texts.end()) it = _texts.insert(text, text.isEmpty() ? text : translate(text));
    return *it;
}

// Example: a running Send of 120 with 30 finished gets a total, a speed per second and percent 25.
// A transfer that is not running gets its state from displayKey. A delete, create or rename with
// no size shows only the action and the path.
CmFileLogCard cmFileLogCard(const CmFileLog& row, FixedTexts& texts) {
    CmFileLogCard card;
    card.action = actionText(row.action, texts);
    card.path = row.path;
    const bool running = row.state == JobState::inProgress;
    const bool transfer = row.action == CmFileAction::remoteToLocal || row.action == CmFileAction::localToRemote;
    if (row.totalSize > 0) card.total = texts(QStringLiteral("Total")) + QStringLiteral(" ") + readableFileSize(double(row.totalSize));
    // A running job with no total gets neither a speed nor a percent, so no bar is drawn.
    if (row.totalSize > 0 && running) {
        card.status = texts(QStringLiteral("Speed")) + QStringLiteral(" ") + readableFileSize(row.speed) + QStringLiteral("/s");
        card.percent = int(std::lround(std::clamp(double(row.finishedSize) / double(row.totalSize), 0.0, 1.0) * 100));
    } else if (transfer && !running) {
        card.status = texts(row.displayKey());
    }
    return card;
}

// ---- CmFileLogItemModel ----

CmFileLogItemModel::CmFileLogItemModel(CmFileModel& model, QObject* parent) : QAbstractListModel(parent), _model(&model) {
    // When the model moves to another table, follow resets the view onto it.
    connect(&model, &CmFileModel::currentJobTableChanged, this, &CmFileLogItemModel::follow);
    follow();
}

// The reset brackets the whole swap, so the view drops every row before the old table's signals
// are cut and the new ones are wired.
void CmFileLogItemModel::follow() {
    beginResetModel();
    for (const QMetaObject::Connection& c : std::as_const(_tableConnections)) disconnect(c);
    _tableConnections.clear();
    _table = _model ? &_model->currentJobTable() : nullptr;
    if (const CmFileLogTable* t = _table) {
        // Adapts the table's qsizetype range signals to the int rows that QAbstractItemModel
        // expects.
        auto span = [](auto fn) { return [fn](qsizetype first, qsizetype last) { fn(int(first), int(last)); }; };
        _tableConnections = {
            connect(t, &CmFileLogTable::rowsAboutToBeRemoved, this, span([this](int f, int l) { beginRemoveRows({}, f, l); })),
            connect(t, &CmFileLogTable::rowsRemoved, this, [this] { endRemoveRows(); }),
            connect(t, &CmFileLogTable::rowsChanged, this, span([this](int f, int l) { Q_EMIT dataChanged(index(f), index(l)); })),
            connect(t, &CmFileLogTable::rowsAboutToBeAppended, this, span([this](int f, int l) { beginInsertRows({}, f, l); })),
            connect(t, &CmFileLogTable::rowsAppended, this, [this] { endInsertRows(); }),
        };
    }
    endResetModel();
}

int CmFileLogItemModel::rowCount(const QModelIndex& parent) const {
    // A list model has no children, and with no table the log is empty.
    if (parent.isValid() || !_table) return 0;
    return int(_table->size());
}

// Expects a current table and a row below rowCount; the delegate calls it only for indexes the
// view holds.
const CmFileLog& CmFileLogItemModel::row(int row) const { return _table->at(row); }

QVariant CmFileLogItemModel::data(const QModelIndex& index, int role) const {
    // Any index past the table's end gets an empty variant.
    if (!index.isValid() || !_table || index.row() >= _table->size()) return {};
    const CmFileLog& r = _table->at(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.path;
    case Qt::ToolTipRole: return plain_text::toolTip(r.path);
    case Qt::AccessibleTextRole: return r.path;
    default: return {};
    }
}

// ---- FileTransferLogPage ----

FileTransferLogPage::FileTransferLogPage(CmFileModel& model, QWidget* parent) : QWidget(parent), _model(&model) {
    setObjectName(QStringLiteral("cmFileLog"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::Base, kBackground);
    setPalette(pal);
    // The stack holds the empty note first and the list second; syncEmpty picks between them.
    _stack = new QStackedLayout(this);

    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("cmFileLogEmpty"));
    auto* column = new QVBoxLayout(_empty);
    column->addStretch(1);
    auto* icon = new QLabel(_empty);
    icon->setPixmap(tinted(QStringLiteral(":/assets/transfer.svg"), 40, kHint));
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(_empty);
    _emptyText = text;
    text->setObjectName(QStringLiteral("cmFileLogEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont f = text->font();
    // The note is 1.2 times the label's default point size.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(kText.name()));
    column->addWidget(icon);
    column->addSpacing(8);
    column->addWidget(text);
    column->addStretch(1);
    _stack->addWidget(_empty);

    _items = new CmFileLogItemModel(model, this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("cmFileLogList"));
    _view->setModel(_items);
    // The delegate shares the page's FixedTexts, so clearing it in retranslate also reaches the
    // painting.
    _view->setItemDelegate(new FileLogDelegate(_texts, _view));
    // Uniform sizes let the view take one row's height for all rows, which matches the delegate's
    // fixed hint.
    _view->setUniformItemSizes(true);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setMouseTracking(true);
    _view->setStyleSheet(QStringLiteral("QListView { background: %1; border: none; }").arg(kBackground.name()));
    _stack->addWidget(_view);

    connect(_items, &QAbstractItemModel::modelReset, this, &FileTransferLogPage::syncEmpty);
    connect(_items, &QAbstractItemModel::rowsInserted, this, &FileTransferLogPage::syncEmpty);
    // A log read at its end keeps following the new rows; one scrolled back stays where it is.
    QScrollBar* bar = _view->verticalScrollBar();
    // When the range grows, a view that was at its end jumps to the new maximum.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_followEnd) bar->setValue(max);
    });
    // Each scroll updates the flag: reaching the maximum turns following on, and scrolling up
    // turns it off. The setValue(max) above lands on the maximum, so following stays on.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { _followEnd = value >= bar->maximum(); });
    connect(_items, &QAbstractItemModel::rowsRemoved, this, &FileTransferLogPage::syncEmpty);
    retranslate();
    syncEmpty();
}

bool FileTransferLogPage::event(QEvent* event) {
    // Retranslates on a window rebuild, and still passes the event on to QWidget.
    if (event->type() == RebuildEvent::type()) retranslate();
    return QWidget::event(event);
}

// The language may have changed: the kept texts go, the shown ones are translated again.
void FileTransferLogPage::retranslate() {
    // Clearing first makes the next lookups translate again; the viewport update repaints the
    // cards with the new labels.
    _texts.clear();
    _emptyText->setText(_texts(QStringLiteral("No transfers in progress")));
    _view->viewport()->update();
}

bool FileTransferLogPage::showsEmptyNote() const { return _stack->currentWidget() == _empty; }

// The static_cast gives both branches of the conditional the same type.
void FileTransferLogPage::syncEmpty() { _stack->setCurrentWidget(_items->rowCount() == 0 ? _empty : static_cast<QWidget*>(_view)); }
