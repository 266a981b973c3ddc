/*
 * Each pane of the file-transfer page: a title with the peer's platform, a navigation row, a
 * location area that switches between a breadcrumb, a typed-path field and a search field, a tool
 * row, a column header and painted rows. FileManagerView works on one FileController and the
 * session bundle. It listens to the controller's observables (folder, selection, sort, options)
 * and to its own (location mode, search text, column widths), and rebuilds the breadcrumb, the
 * location area, the tools or the rows when they change. FileListHeader and FileEntryList paint
 * from the view's widths and filtered listing and hand taps, drags and keys back to the view,
 * which changes the selection or spawns the controller's asynchronous actions. The column widths
 * come from fitColumns on every show and resize, and header drags then move them.
 */
#include "ui/files/file_manager_view.h"

#include "ui/widgets/plain_text.h"

#include "bridge/kestrine.h"
#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/files/file_controller.h"
#include "models/files/file_fetcher.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/files/path_util.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/popup_menu.h"
#include "ui/session/popup_menu_entries.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A drive gets one space, which the tooltip test trims to nothing. Every other entry gets its time
// plus three trailing spaces, which the painted cell trims away but the tooltip keeps.
QString modifiedText(const Entry& e) {
    if (e.isDrive()) return QStringLiteral(" ");
    return e.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("   ");
}

// Drives and folders give an empty text, so both their size cell and their size tooltip stay
// blank.
QString sizeText(const Entry& e) {
    if (e.isDrive() || e.isFolder()) return QString();
    return readableFileSize(static_cast<double>(e.size));
}

// `turns` counts quarter turns: 2 turns the picture by 180 degrees and 3 by 270. Any multiple of
// four skips the transform, so the common case costs no resampling.
QPixmap tinted(const QString& asset, int size, const QColor& color, int turns) {
    QPixmap pm = svgColor(renderSvg(asset, size), color);
    if (turns % 4 != 0) pm = pm.transformed(QTransform().rotate(90.0 * turns), Qt::SmoothTransformation);
    return pm;
}

// A tap on free space of the location area reaches it through these.
class TapArea : public QWidget {
public:
    // Called on a left-button press anywhere on the area that no child takes; the location area
    // uses it to switch between the breadcrumb and the path field.
    std::function<void()> onTap;
    using QWidget::QWidget;

protected:
    // The rounded field behind the breadcrumb and the path field, radius 8.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MyTheme::of(this).fieldFill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Every press is accepted, left or not, so none of them travels on to the row below.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
        e->accept();
    }
};

// The breadcrumb's line, on the location area's fill.
class BreadContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A plain fill without rounding, because the rounded corners come from the TapArea around it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), MyTheme::of(this).fieldFill);
    }
};

// The breadcrumb's scroll view: the wheel scrolls it sideways by half the vertical distance.
class BreadScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Set by the pane; it receives presses that no crumb accepts, including presses on the
    // chevrons, which let mouse events through.
    std::function<void()> onFreeTap;

protected:
    // The angle delta is used when present and the pixel delta otherwise. One wheel notch forward
    // (120) lowers the value by 60, which scrolls towards the first crumb.
    void wheelEvent(QWheelEvent* e) override {
        const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dy / 2);
        e->accept();
    }
    // Accepted so that the press does not reach the TapArea as well, which would toggle the
    // location a second time.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onFreeTap) onFreeTap();
        e->accept();
    }
};

// A text label that acts like a link: underlined while hovered, and it fires only on a left
// release inside itself.
class FlatTextButton : public QLabel {
public:
    FlatTextButton(const QString& text, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        plain_text::set(this, text);
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(4, 0, 4, 0);
    }

protected:
    // Accepting the press makes the release come here, and keeps the press away from the
    // breadcrumb's free-tap handler.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    // A release outside the label's rectangle does nothing, so dragging off a crumb cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
        e->accept();
    }
    // Underlining is the only hover feedback; the font is changed in place, and the leave handler
    // undoes it.
    void enterEvent(QEnterEvent*) override {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
    void leaveEvent(QEvent*) override {
        QFont f = font();
        f.setUnderline(false);
        setFont(f);
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

// "Send" or "Receive" with its arrow: accent while something is selected, faded otherwise.
class TransferButton : public QAbstractButton {
public:
    // The local pane's button sends into the remote folder, and the remote pane's button receives
    // into the local one.
    TransferButton(bool isLocal, QWidget* parent) : QAbstractButton(parent), _isLocal(isLocal) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("fileTransferButton"));
        setText(translate(isLocal ? QStringLiteral("Send") : QStringLiteral("Receive")));
    }
    // Only the colour depends on this; whether the button can be clicked is set separately by
    // refreshTools.
    void setHasSelection(bool on) {
        _hasSelection = on;
        update();
    }
    bool hasSelection() const { return _hasSelection; }
    // Text width, plus 16 for the arrow, 6 for the gap and 24 of padding. A 40 px text gives 86 by
    // 32.
    QSize sizeHint() const override {
        const int w = fontMetrics().horizontalAdvance(text()) + 16 + 6 + 24;
        return {w, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent colour while something is selected and the faded one otherwise; a hover
        // lightens it by 10 percent only while the button is enabled.
        QColor bg = QColor::fromRgba(_hasSelection ? FileManagerView::kAccent : FileManagerView::kAccentFaded);
        if (underMouse() && isEnabled()) bg = bg.lighter(110);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QColor fg = _hasSelection ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0);
        // The local arrow is drawn as it is, after the text; the remote arrow is turned half a
        // turn and drawn before the text.
        const QPixmap arrow = tinted(QStringLiteral(":/assets/arrow.svg"), 16, fg, _isLocal ? 0 : 2);
        const int textW = fontMetrics().horizontalAdvance(text());
        // Arrow, gap and text are centred as one block. With a width of 86 and a 40 px text, total
        // is 62 and x starts at 12.
        const int total = 16 + 6 + textW;
        int x = (width() - total) / 2;
        const int cy = height() / 2;
        // Local: the text at x and the arrow at x + textW + 6. Remote: the arrow at x and the text
        // at x + 22, which is 16 plus 6.
        if (_isLocal) {
            p.setPen(fg);
            p.drawText(QRect(x, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
            p.drawPixmap(x + textW + 6, cy - 8, arrow);
        } else {
            p.drawPixmap(x, cy - 8, arrow);
            p.setPen(fg);
            p.drawText(QRect(x + 22, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }
    // A repaint on enter and leave is what makes underMouse() show in the colour.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool _isLocal;
    bool _hasSelection = false;
};

// The column header: three titles with the sort arrow and two draggable dividers.
class FileListHeader : public QWidget {
public:
    // Mouse tracking lets mouseMoveEvent switch the resize cursor near a divider while no button
    // is held.
    explicit FileListHeader(FileManagerView* view) : QWidget(view), _view(view) {
        setObjectName(QStringLiteral("fileListHeader"));
        setFixedHeight(FileManagerView::kHeaderHeight);
        setMouseTracking(true);
    }
    // Divider 0 sits at the end of the name column and divider 1 at the end of the modified
    // column. With 200 and 150 they are at 200 and 350.
    int dividerX(int i) const {
        const double n = _view->nameWidth();
        return static_cast<int>(i == 0 ? n : n + _view->modifiedWidth());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ThemeData& theme = MyTheme::of(this);
        const FileController& c = _view->controller();
        const SortBy sort = c.sortBy();
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        const QColor text = theme.textColor;
        // The size column fills whatever the header width leaves, never less than zero; the
        // sizeWidth observable plays no part in painting here.
        const double widths[3] = {_view->nameWidth(), _view->modifiedWidth(), std::max(0.0, width() - _view->nameWidth() - _view->modifiedWidth())};
        const SortBy columns[3] = {SortBy::name, SortBy::modified, SortBy::size};
        const char* titles[3] = {"Name", "Modified", "Size"};
        double x = 0;
        for (int i = 0; i < 3; ++i) {
            // Each cell is inset by 6 on both sides, and its title is elided so that 14 px stay
            // free for the sort arrow.
            QRectF cell(x + 6, 0, widths[i] - 12, height());
            p.setPen(text);
            const QString title = translate(QString::fromLatin1(titles[i]));
            p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, int(cell.width()) - 14)));
            if (sort == columns[i]) {
                // The arrow starts 6 px after the title but no closer than 10 px to the cell's
                // end. A 100 px cell with a 60 px title puts it at left + 66; a 50 px cell puts it
                // at left + 40.
                const int tx = int(cell.left()) + std::min(int(cell.width()) - 10, QFontMetrics(f).horizontalAdvance(title) + 6);
                QPainterPath arrow;
                const double cy = height() / 2.0;
                // Ascending draws a chevron whose tip points up (tip at cy − 3); descending draws
                // one pointing down.
                if (c.sortAscending) {
                    arrow.moveTo(tx, cy + 3);
                    arrow.lineTo(tx + 4, cy - 3);
                    arrow.lineTo(tx + 8, cy + 3);
                } else {
                    arrow.moveTo(tx, cy - 3);
                    arrow.lineTo(tx + 4, cy + 3);
                    arrow.lineTo(tx + 8, cy - 3);
                }
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(text, 1.5));
                p.drawPath(arrow);
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            x += widths[i];
            // Only the two inner borders get a line, drawn half a pixel left of the border and 5
            // px short of the top and bottom.
            if (i < 2) {
                p.setPen(theme.hintColor);
                p.drawLine(QPointF(x - 0.5, 5), QPointF(x - 0.5, height() - 5));
            }
        }
    }
    // A press within 4 px of a divider starts dragging it. Any other press sets -1, so its release
    // is taken as a tap that sorts.
    void mousePressEvent(QMouseEvent* e) override {
        const int x = e->position().toPoint().x();
        for (int i = 0; i < 2; ++i) {
            if (std::abs(x - dividerX(i)) <= 4) {
                _dragging = i;
                _dragX = e->position().x();
                return;
            }
        }
        _dragging = -1;
    }
    // The distance from the last accepted position goes to dragDivider. _dragX only advances when
    // the view accepts, so a refused step is added to the next one rather than lost.
    void mouseMoveEvent(QMouseEvent* e) override {
        const int x = e->position().toPoint().x();
        if (_dragging >= 0) {
            const double d = e->position().x() - _dragX;
            if (_view->dragDivider(_dragging, d)) _dragX = e->position().x();
            return;
        }
        const bool near = std::abs(x - dividerX(0)) <= 4 || std::abs(x - dividerX(1)) <= 4;
        setCursor(near ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
    // The release that ends a drag never sorts; otherwise a left release picks the column under
    // the pointer.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_dragging >= 0) {
            _dragging = -1;
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        const double x = e->position().x();
        const double n = _view->nameWidth(), m = _view->modifiedWidth();
        // Left of the name width sorts by name, left of name plus modified sorts by time, and
        // everything further right sorts by size.
        _view->onHeaderTap(x < n ? SortBy::name : x < n + m ? SortBy::modified : SortBy::size);
    }

private:
    FileManagerView* _view;
    int _dragging = -1;
    double _dragX = 0;
};

// The rows: 30 high each, painted from the pane's shown listing; only the name cell takes the
// mouse. Keys without a character move, open and delete as a file manager's list does.
class FileEntryList : public QAbstractScrollArea {
public:
    // A strong focus policy lets both clicks and Tab give the keys to the list. The horizontal bar
    // is off because the columns always fit the width, and one scroll step is one row.
    explicit FileEntryList(FileManagerView* view) : QAbstractScrollArea(view), _view(view) {
        setObjectName(QStringLiteral("fileEntryList"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(FileManagerView::kRowHeight);
    }
    // The rows are a copy of the filtered listing, so painting and hit tests agree until the next
    // refresh. 50 rows of 30 make 1500 px; with a 400 px viewport the range is 0 to 1100.
    void refresh() {
        _rows = _view->shownEntries();
        const int content = static_cast<int>(_rows.size()) * FileManagerView::kRowHeight;
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
        viewport()->update();
    }
    // The viewport y plus the scroll value, divided by the row height. y = 45 with the list
    // scrolled by 60 gives row 105 / 30 = 3. A y above the top or past the last row gives -1.
    int rowAt(int y) const {
        const int r = (y + verticalScrollBar()->value()) / FileManagerView::kRowHeight;
        return (y >= 0 && r < _rows.size()) ? r : -1;
    }
    // Only the name column reacts to the mouse; presses on the time or size cells do nothing.
    bool inNameCell(int x) const { return x >= 0 && x < _view->nameWidth(); }
    // The row moves to the top of the view; the scroll bar clamps the value at the end of the
    // list.
    void scrollToRow(int row) { verticalScrollBar()->setValue(row * FileManagerView::kRowHeight); }

protected:
    // A new height changes both the page step and the scroll range, so refresh runs again.
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        refresh();
    }
    // Painting works out row positions from the scroll value itself, so a repaint is all that
    // scrolling needs.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    // The list takes the focus as soon as the pointer enters, so the arrow keys and the type-ahead
    // search work without a click.
    void enterEvent(QEnterEvent* e) override {
        QAbstractScrollArea::enterEvent(e);
        setFocus(Qt::MouseFocusReason);
    }
    // Painting starts at the first row the scroll value uncovers and stops at the first row whose
    // top is below the viewport.
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& theme = MyTheme::of(this);
        const auto& selected = _view->controller().selectedItems.items;
        const int top = verticalScrollBar()->value();
        const int first = top / FileManagerView::kRowHeight;
        const int w = viewport()->width();
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        const QFontMetrics fm(f);
        const double nameW = _view->nameWidth(), modW = _view->modifiedWidth();
        for (int i = first; i < _rows.size(); ++i) {
            const int y = i * FileManagerView::kRowHeight - top;
            if (y > viewport()->height()) break;
            const Entry& e = _rows.at(i);
            bool isSelected = false;
            // An entry counts as selected when some selected item has the same path; the other
            // fields are not compared.
            for (const Entry& s : selected)
                if (s.path == e.path) isSelected = true;
            // Each row is inset by 1 at the top and the bottom, which leaves a 2 px gap between
            // rows.
            const QRectF row(0, y + 1, w, FileManagerView::kRowHeight - 2);
            // A selected row: the hover colour, outlined in the accent so that it stands out
            // from the card colour of the others in both themes.
            if (isSelected) p.setPen(QPen(QColor::fromRgba(FileManagerView::kAccent), 1.5));
            else p.setPen(Qt::NoPen);
            // The selected rectangle shrinks by half the 1.5 px pen, so the outline stays inside
            // the row.
            p.setBrush(isSelected ? theme.hover : theme.cardColor);
            p.drawRoundedRect(isSelected ? row.adjusted(0.75, 0.75, -0.75, -0.75) : row, 5, 5);
            // Name cell.
            const QPixmap icon = e.isDrive()     ? iconHardDrive().scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : e.isFolder() ? tinted(QStringLiteral(":/assets/folder.svg"), 18, QColor(0xE8, 0xB0, 0x30), 0)
                                                : tinted(QStringLiteral(":/assets/file.svg"), 18, theme.hintColor, 0);
            // The 18 px icon sits at x = 8 and is centred in the row: (30 − 18) / 2 = 6 from the
            // row's top.
            p.drawPixmap(8, y + (FileManagerView::kRowHeight - 18) / 2, icon);
            QString name = e.name;
            name.replace(QLatin1Char(' '), QChar(0x00A0));
            p.setPen(theme.textColor);
            // The name starts at 32 (8 + 18 + 6) and may take the name width minus 34, elided on
            // the right.
            const int nameTextW = std::max(0, int(nameW) - 34);
            p.drawText(QRect(32, y, nameTextW, FileManagerView::kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(name, Qt::ElideRight, nameTextW));
            // The time and size cells use 12 px in the hint colour; the 13 px font is restored at
            // the end of each row.
            QFont small = f;
            small.setPixelSize(12);
            p.setFont(small);
            const QFontMetrics sfm(small);
            p.setPen(theme.hintColor);
            p.drawText(QRect(int(nameW) + 6, y, std::max(0, int(modW) - 6), FileManagerView::kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       sfm.elidedText(modifiedText(e).trimmed(), Qt::ElideRight, std::max(0, int(modW) - 6)));
            // The size text starts 6 px after the time column and ends 6 px before the right edge.
            const int sizeX = int(nameW + modW) + 6;
            p.drawText(QRect(sizeX, y, std::max(0, w - sizeX - 6), FileManagerView::kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       sizeText(e));
            p.setFont(f);
        }
    }
    // A tooltip shows the full text of the hovered cell. Outside any row, or where that text is
    // blank (a drive's time, a folder's size), the tooltip is hidden and the event is still taken.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int r = rowAt(help->pos().y());
            if (r < 0) {
                QToolTip::hideText();
                return true;
            }
            const Entry& e = _rows.at(r);
            const double x = help->pos().x();
            const QString tip = x < _view->nameWidth() ? e.name : x < _view->nameWidth() + _view->modifiedWidth() ? modifiedText(e) : sizeText(e);
            if (tip.trimmed().isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), plain_text::toolTip(tip), viewport());
            return true;
        }
        return QAbstractScrollArea::viewportEvent(event);
    }
    // Every press clears a pending drag start. A press outside the rows or outside the name cell
    // changes nothing else.
    void mousePressEvent(QMouseEvent* e) override {
        setFocus(Qt::MouseFocusReason);
        const QPoint pos = e->position().toPoint();
        const int r = rowAt(pos.y());
        _pressPos.reset();
        if (r < 0 || !inNameCell(pos.x())) return;
        const Entry entry = _rows.at(r);
        if (e->button() == Qt::LeftButton) {
            // A left press goes to the pane's click logic and remembers where a drag could begin;
            // a right press asks for the rename menu.
            _view->onNameClick(entry, e->modifiers());
            _pressPos = pos;
        } else if (e->button() == Qt::RightButton) {
            _view->onNameSecondaryClick(entry, e->globalPosition().toPoint());
        }
    }
    // Qt sends the second press of a quick pair as a double-click, which a scroll area ignores:
    // it is a press like any other here, and the pane's own double-click test decides.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Only the left button is passed on; a right double-click does not open the menu a second
        // time.
        if (e->button() == Qt::LeftButton) mousePressEvent(e);
    }
    // A drag begins once the left button has moved startDragDistance from the press, once per
    // press, and only when there is a valid selection to send.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_pressPos || !(e->buttons() & Qt::LeftButton)) return;
        if ((e->position().toPoint() - *_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
        _pressPos.reset();
        const SelectedItems& items = _view->controller().selectedItems;
        if (!items.valid()) return;
        // The other pane takes the drop and sends this pane's selection into its folder.
        auto* mime = new QMimeData;
        // The payload is this pane's address as a decimal number; the page's drop area only
        // compares it with its own panes.
        mime->setData(FileManagerView::entriesMimeType(), QByteArray::number(reinterpret_cast<quintptr>(_view)));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(tinted(QStringLiteral(":/assets/file.svg"), 24, QColor::fromRgba(FileManagerView::kAccent), 0));
        // exec runs until the drop ends, and only a copy is offered.
        drag->exec(Qt::CopyAction);
    }
    // `current` is the shown row of the first selected item, or -1 when nothing selected is shown;
    // the rows are copied for the time the key is handled.
    void keyPressEvent(QKeyEvent* e) override {
        FileController& c = _view->controller();
        const QList<Entry> rows = _rows;
        int current = -1;
        if (!c.selectedItems.items.isEmpty()) {
            const QString path = c.selectedItems.items.at(0).path;
            for (int i = 0; i < rows.size(); ++i)
                if (rows.at(i).path == path) current = i;
        }
        // An out-of-range row is ignored, so Up on the first row and Down on the last do nothing.
        // Otherwise the row is selected as a plain click would, then scrolled just into view. Row
        // 20 (y 600), scroll 300 and a 270 px view give a new scroll value of 360.
        auto selectRow = [&](int r) {
            if (r < 0 || r >= rows.size()) return;
            _view->onNameClick(rows.at(r), Qt::NoModifier);
            const int y = r * FileManagerView::kRowHeight;
            if (y < verticalScrollBar()->value()) verticalScrollBar()->setValue(y);
            else if (y + FileManagerView::kRowHeight > verticalScrollBar()->value() + viewport()->height())
                verticalScrollBar()->setValue(y + FileManagerView::kRowHeight - viewport()->height());
        };
        switch (e->key()) {
        // With nothing selected, Down and Up both start at the first row.
        case Qt::Key_Down: selectRow(current < 0 ? 0 : current + 1); return;
        case Qt::Key_Up: selectRow(current < 0 ? 0 : current - 1); return;
        case Qt::Key_Home: selectRow(0); return;
        case Qt::Key_End: selectRow(static_cast<int>(rows.size()) - 1); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter opens only rows that are not files, clearing the selection first.
            if (current >= 0 && !rows.at(current).isFile()) {
                const QString path = rows.at(current).path;
                c.selectedItems.clear();
                spawn(c.openDirectory(path), QStringLiteral("open a folder"));
            }
            return;
        // Backspace needs no selection; it clears it and opens the parent folder.
        case Qt::Key_Backspace:
            c.selectedItems.clear();
            spawn(c.goToParentDirectory(), QStringLiteral("open the parent folder"));
            return;
        // Delete goes through the pane's confirmation-free delete, and only with a valid
        // selection.
        case Qt::Key_Delete:
            if (c.selectedItems.valid()) _view->deleteSelection();
            return;
        default: break;
        }
        // Select All is checked after the switch; every other key goes on to the scroll area,
        // which still handles Page Up and Page Down.
        if (e->matches(QKeySequence::SelectAll)) {
            _view->selectAll();
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
    }

private:
    FileManagerView* _view;
    QList<Entry> _rows;
    std::optional<QPoint> _pressPos;
};

// ---- FileManagerView ---------------------------------------------------------------------------

FileManagerView::FileManagerView(FileController& controller, FFI& ffi, QWidget* parent)
    : QWidget(parent), _controller(&controller), _ffi(&ffi), _typeAhead(ffi.context().clock()) {
    // The name tells the two panes apart: "localPane" or "remotePane".
    setObjectName(controller.isLocal ? QStringLiteral("localPane") : QStringLiteral("remotePane"));
    // The last click is put further back than any double-click interval, so the first click can
    // never count as a double one.
    _lastClickMs = ffi.context().clock()->nowMs() - QApplication::doubleClickInterval() - 1000;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    // Top to bottom: title, navigation, the hidden error line, tools, and the list area, which
    // alone takes the spare height.
    column->addWidget(buildTitle());
    column->addWidget(buildNavigation());
    // What went wrong with a typed path, under the location area (hidden until then).
    _locationError = new QLabel;
    // The error line is plain text and wraps, so a long path or reason can show neither markup nor
    // clipping.
    _locationError->setObjectName(QStringLiteral("locationError"));
    _locationError->setTextFormat(Qt::PlainText);
    _locationError->setWordWrap(true);
    _locationError->setStyleSheet(QStringLiteral("color: %1;").arg(MyTheme::of(this).error.name()));
    _locationError->hide();
    column->addWidget(_locationError);
    column->addWidget(buildTools());

    _header = new FileListHeader(this);
    _list = new FileEntryList(this);
    auto* listArea = new QWidget;
    auto* listColumn = new QVBoxLayout(listArea);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(2);
    listColumn->addWidget(_header);
    listColumn->addWidget(_list, 1);
    QPointer<FileManagerView> self(this);
    // The list area is wrapped by the type-ahead listener, which keeps its state in _typeAhead and
    // hands the typed text to searchNext or searchFor; both callbacks check that the pane still
    // exists.
    auto* search = new ListSearchActionListener(
        listArea, &_typeAhead, [self](const QString& t) { if (self) self->searchNext(t); },
        [self](const QString& t) { if (self) self->searchFor(t); }, this);
    column->addWidget(search, 1);

    // A new listing refreshes the search snapshot of the unfiltered entries, clears the error
    // line, rebuilds the breadcrumb, syncs the location field and the rows, and finally scrolls
    // the breadcrumb towards its end.
    connect(&controller.directory, &ObservableBase::changed, this, [this] {
        _searchListing = _controller ? _controller->directory().entries : QList<Entry>();
        // A folder listed again, whichever it is: the error about a typed path is old news.
        clearLocationError();
        rebuildBread();
        refreshLocation();
        refreshList();
        scheduleBreadScroll();
    });
    // A new selection leaves the rows as they are, so only the tools and a repaint are needed.
    connect(&controller.selectedItems.items, &ObservableBase::changed, this, [this] {
        refreshTools();
        if (_list) _list->viewport()->update();
    });
    connect(&controller.sortBy, &ObservableBase::changed, this, [this] {
        if (_header) _header->update();
    });
    // The options decide whether paths are split the Windows way and whether the root is shown as
    // This PC.
    connect(&controller.options, &ObservableBase::changed, this, [this] { rebuildBread(); });
    connect(&locationStatus, &ObservableBase::changed, this, [this] { refreshLocation(); });
    connect(&searchText, &ObservableBase::changed, this, [this] { refreshList(); });
    // Any column width change repaints both the header and the rows, which read the widths while
    // painting.
    for (Observable<double>* width : {&nameWidth, &modifiedWidth, &sizeWidth}) {
        connect(width, &ObservableBase::changed, this, [this] {
            if (_header) _header->update();
            if (_list) _list->viewport()->update();
        });
    }
    // The first fill runs the same steps as a new listing, except the error clear and the
    // breadcrumb scroll.
    _searchListing = controller.directory().entries;
    rebuildBread();
    refreshLocation();
    refreshTools();
    refreshList();
    spawn(loadPlatform(), QStringLiteral("read the platform of a pane"));
}

// The focus connection goes to the application object, so it is cut here, before the child widgets
// are destroyed and move the focus.
FileManagerView::~FileManagerView() {
    // The widgets below go after this part of the pane; their focus changes must not reach it.
    disconnect(_focusConnection);
}

// Both read false once the controller is gone.
bool FileManagerView::isLocal() const { return _controller && _controller->isLocal; }
bool FileManagerView::isWindows() const { return _controller && _controller->options().isWindows; }
QWidget* FileManagerView::list() const { return _list; }
QWidget* FileManagerView::header() const { return _header; }
QWidget* FileManagerView::transferButton() const { return _transfer; }
QWidget* FileManagerView::deleteButton() const { return _deleteButton; }
// The list's scroll value in pixels, or 0 before the list exists.
int FileManagerView::listScroll() const { return _list ? _list->verticalScrollBar()->value() : 0; }

QColor FileManagerView::iconColor() const { return MyTheme::of(this).textColor; }

// The label is a fixed square and lets the mouse through to the button around it. Its asset and
// turns are stored as properties so that changeEvent can tint it again.
QWidget* FileManagerView::makeIcon(const QString& asset, int size, QColor color, int turns) const {
    auto* l = new QLabel;
    l->setPixmap(tinted(asset, size, color, turns));
    l->setFixedSize(size, size);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setProperty("asset", asset);
    l->setProperty("turns", turns);
    return l;
}

// The object name is "fileButton" plus the tooltip without spaces: "Parent directory" becomes
// "fileButtonParentdirectory". Each button is kept in _iconButtons for the theme's tinting.
MenuButton* FileManagerView::iconButton(const QString& tooltip, const QString& asset, std::function<void()> onPressed, int turns) {
    const ThemeData& theme = MyTheme::of(this);
    auto* b = new MenuButton(std::move(onPressed), Qt::transparent, theme.hover, makeIcon(asset, 18, iconColor(), turns),
                             translate(tooltip), QMargins(7, 7, 7, 7));
    b->setObjectName(QStringLiteral("fileButton") + QString(tooltip).remove(QLatin1Char(' ')));
    b->setCursor(Qt::PointingHandCursor);
    _iconButtons << b;
    return b;
}

// A 50 by 50 box in the accent blue, showing "…" until loadPlatform has the peer's platform.
QWidget* FileManagerView::buildTitle() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* box = new QWidget;
    box->setFixedSize(50, 50);
    box->setObjectName(QStringLiteral("platformBox"));
    box->setStyleSheet(QStringLiteral("QWidget#platformBox { background: #0071FF; border-radius: 8px; }"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    _platformIcon = new QLabel;
    _platformIcon->setObjectName(QStringLiteral("platformIcon"));
    _platformIcon->setAlignment(Qt::AlignCenter);
    _platformIcon->setText(QStringLiteral("…"));
    _platformIcon->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    boxLayout->addWidget(_platformIcon);
    _title = new QLabel(translate(isLocal() ? QStringLiteral("Local Computer") : QStringLiteral("Remote Computer")));
    _title->setObjectName(QStringLiteral("paneTitle"));
    QFont f = _title->font();
    f.setPixelSize(17);
    f.setBold(true);
    _title->setFont(f);
    layout->addWidget(box);
    layout->addWidget(_title, 1);
    return row;
}

// The core is asked for the platform of this side: the remote one for the remote pane and the
// local one for the local pane.
QCoro::Task<> FileManagerView::loadPlatform() {
    QPointer<FileManagerView> self(this);
    if (!_ffi) co_return;
    const QString platform = co_await _ffi->context().core().sessionGetPlatform(_ffi->sessionId, !isLocal());
    // The pane may have been deleted while the core was answering; no member is touched after
    // that.
    if (!self) co_return;
    // The timer belongs to the pane, so the retries stop when the pane goes, and also once the
    // session is closed.
    if (platform.isEmpty()) {
        // The peer is not known yet: ask again a second later while the session lives.
        if (_ffi && !_ffi->closed)
            QTimer::singleShot(1000, this, [this] { spawn(loadPlatform(), QStringLiteral("read the platform of a pane")); });
        co_return;
    }
    _platform = platform;
    _platformIcon->setText(QString());
    // On the accent box the glyphs are white; the terminal picture keeps its own colours.
    const QPixmap picture = getPlatformImage(platform, 32);
    // Every platform picture is turned white except Linux's.
    _platformIcon->setPixmap(platform == QLatin1String("Linux") ? picture : svgColor(picture, QColor(Qt::white)));
}

QWidget* FileManagerView::buildNavigation() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QPointer<FileManagerView> self(this);
    // Back uses the arrow turned half a turn and Parent uses it turned three quarters; both clear
    // the selection before navigating.
    layout->addWidget(iconButton(QStringLiteral("Back"), QStringLiteral(":/assets/arrow.svg"), [self] {
        if (!self || !self->_controller) return;
        self->clearSelection();
        spawn(self->_controller->goBack(), QStringLiteral("go back"));
    }, 2));
    layout->addWidget(iconButton(QStringLiteral("Parent directory"), QStringLiteral(":/assets/arrow.svg"), [self] {
        if (!self || !self->_controller) return;
        self->clearSelection();
        spawn(self->_controller->goToParentDirectory(), QStringLiteral("open the parent folder"));
    }, 3));

    // A tap on the free space of the area switches between the breadcrumb and the path field.
    auto* area = new TapArea;
    area->setObjectName(QStringLiteral("locationArea"));
    area->onTap = [self] {
        if (self) self->toggleLocation();
    };
    area->setFixedHeight(34);
    _locationArea = area;
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(6, 0, 2, 0);
    areaLayout->setSpacing(2);
    // Page 0 is the breadcrumb and page 1 the text field; refreshLocation picks one by index.
    _locationStack = new QStackedWidget;
    // The breadcrumb bar.
    auto* breadRow = new QWidget;
    auto* breadLayout = new QHBoxLayout(breadRow);
    breadLayout->setContentsMargins(0, 0, 0, 0);
    breadLayout->setSpacing(0);
    auto* scroll = new BreadScroll;
    scroll->setObjectName(QStringLiteral("breadcrumb"));
    scroll->onFreeTap = [self] {
        if (self) self->toggleLocation();
    };
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: the content keeps its natural width, so a long path scrolls sideways instead
    // of being squeezed.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _breadScroll = scroll;
    breadLayout->addWidget(scroll, 1);
    // The chevron opens the root-and-drives menu; building it may wait for the peer, so it runs as
    // a task.
    auto* drop = new MenuButton([self] {
        if (self) spawn(self->openBreadMenu(), QStringLiteral("open the location menu"));
    }, Qt::transparent, MyTheme::of(this).hover, makeIcon(QStringLiteral(":/assets/chevron_down.svg"), 14, iconColor()), QString(),
                                QMargins(4, 4, 4, 4));
    drop->setObjectName(QStringLiteral("breadDropDown"));
    // Registered with the icon buttons so that its chevron follows the theme too.
    _iconButtons << drop;
    breadLayout->addWidget(drop);
    _locationStack->addWidget(breadRow);
    // The text field of both field modes.
    auto* fieldRow = new QWidget;
    // One field serves both the typed path and the search; refreshLocation sets its icon and text
    // by the mode.
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(6);
    _fieldIcon = new QLabel;
    _fieldIcon->setFixedSize(16, 16);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("locationField"));
    _field->setFrame(false);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    fieldLayout->addWidget(_fieldIcon);
    fieldLayout->addWidget(_field, 1);
    _locationStack->addWidget(fieldRow);
    areaLayout->addWidget(_locationStack, 1);
    // textEdited fires only for the user's edits, not for setText. In search mode each edit
    // becomes the filter, and the selection is cleared so that it never covers rows the new filter
    // may hide.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        clearLocationError();
        if (locationStatus() != LocationStatus::fileSearchBar) return;
        searchText.set(text);
        clearSelection();
    });
    // Enter hands the field's text to openTypedPath.
    connect(_field, &QLineEdit::returnPressed, this, [this] { submitLocation(_field->text()); });
    // Only focus moves into or out of the field matter. Losing the focus in path mode goes back to
    // the breadcrumb; search mode stays as it is.
    _focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!_field || (old != _field && now != _field)) return;
        qDebug().noquote() << "focus changed on local";
        if (old == _field && now != _field && locationStatus() != LocationStatus::fileSearchBar)
            locationStatus.set(LocationStatus::bread);
    });
    layout->addWidget(area, 1);

    // Search / Clear / the inert close icon.
    auto* slot = new QStackedWidget;
    // Three pages: Search in breadcrumb mode, Clear in search mode, and a greyed close icon that
    // does nothing in path mode.
    slot->setObjectName(QStringLiteral("searchSlot"));
    // Search and Clear call the same handler, which acts by the current mode.
    _searchButton = iconButton(QStringLiteral("Search"), QStringLiteral(":/assets/search.svg"), [self] {
        if (self) self->onSearchButton();
    });
    _clearButton = iconButton(QStringLiteral("Clear"), QStringLiteral(":/assets/close.svg"), [self] {
        if (self) self->onSearchButton();
    });
    auto* inert = new QWidget;
    auto* inertLayout = new QHBoxLayout(inert);
    inertLayout->setContentsMargins(7, 7, 7, 7);
    inertLayout->addWidget(makeIcon(QStringLiteral(":/assets/close.svg"), 18, MyTheme::of(this).hintColor));
    _inertButton = inert;
    slot->addWidget(_searchButton);
    slot->addWidget(_clearButton);
    slot->addWidget(inert);
    slot->setFixedSize(32, 32);
    _searchSlot = slot;
    layout->addWidget(slot);
    // Refresh reads the current folder again through the controller.
    layout->addWidget(iconButton(QStringLiteral("Refresh File"), QStringLiteral(":/assets/refresh.svg"), [self] {
        if (self && self->_controller) spawn(self->_controller->refresh(), QStringLiteral("refresh the folder"));
    }));
    return row;
}

// The local pane puts the tools on the left and the transfer button on the right; the remote pane
// mirrors that, so both transfer buttons face the middle.
QWidget* FileManagerView::buildTools() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QPointer<FileManagerView> self(this);
    QList<QWidget*> tools;
    tools << iconButton(QStringLiteral("Home"), QStringLiteral(":/assets/home.svg"), [self] {
        if (self && self->_controller) spawn(self->_controller->goToHomeDirectory(), QStringLiteral("open the home folder"));
    });
    tools << iconButton(QStringLiteral("Create Folder"), QStringLiteral(":/assets/folder_new.svg"), [self] {
        if (self) self->openCreateFolder();
    });
    _deleteButton = iconButton(QStringLiteral("Delete"), QStringLiteral(":/assets/trash.svg"), [self] {
        if (self) self->deleteSelection();
    });
    tools << _deleteButton;
    // The More menu opens where the pointer is.
    MenuButton* more = nullptr;
    more = iconButton(QStringLiteral("More"), QStringLiteral(":/assets/dots.svg"), [self] {
        if (self) self->showMoreMenu(QCursor::pos());
    });
    tools << more;
    _transfer = new TransferButton(isLocal(), row);
    // A click sends the selection into the other pane's folder.
    connect(_transfer, &QAbstractButton::clicked, this, [this] { sendSelection(); });
    if (isLocal()) {
        for (QWidget* t : tools) layout->addWidget(t);
        layout->addStretch(1);
        layout->addWidget(_transfer);
    } else {
        layout->addWidget(_transfer);
        layout->addStretch(1);
        for (QWidget* t : tools) layout->addWidget(t);
    }
    return row;
}

namespace {

// Both run as tasks for the menu switch. With the controller gone, the getter reads false and the
// setter does nothing.
QCoro::Task<bool> showsHidden(QPointer<FileController> controller) { co_return controller && controller->options().showHidden; }

// A toggle happens only when the state differs, so asking for the current state does nothing.
QCoro::Task<> setShowHidden(QPointer<FileController> controller, bool on) {
    if (controller && controller->options().showHidden != on) co_await controller->toggleShowHidden();
}

}  // namespace

// Without a controller there is no menu. The entries hold guarded pointers, so a pane that goes
// while its menu is open is left alone.
QList<std::shared_ptr<MenuEntryBase>> FileManagerView::moreMenuEntries() {
    if (!_controller) return {};
    QPointer<FileManagerView> self(this);
    QPointer<FileController> controller = _controller;
    const QMargins padding(8, 0, 5, 0);
    // The phrase is translated each time the entry asks for its text.
    auto text = [](const QString& phrase) { return menuEntryText([phrase] { return translate(phrase); }); };
    QList<std::shared_ptr<MenuEntryBase>> entries;
    entries << std::make_shared<MenuEntrySwitch>([controller] { return showsHidden(controller); },
                                                 [controller](bool on) { return setShowHidden(controller, on); },
                                                 translate(QStringLiteral("Show Hidden Files")), nullptr, padding);
    entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Select All")), [self] {
        if (self) self->selectAll();
    }, padding, true);
    entries << std::make_shared<MenuEntryButton>(text(QStringLiteral("Unselect All")), [self] {
        if (self) self->clearSelection();
    }, padding, true);
    return entries;
}

void FileManagerView::showMoreMenu(QPoint globalPos) {
    const QList<std::shared_ptr<MenuEntryBase>> entries = moreMenuEntries();
    if (entries.isEmpty()) return;
    // The file manager's menus: lines of 20, thin dividers, each as wide as it needs.
    MenuConfig config;
    // Rows of 20 and dividers of 3.
    config.itemHeight = 20;
    config.dividerHeight = 3;
    const QList<QWidget*> items = buildMenuEntries(entries, this, config);
    if (items.isEmpty()) return;
    // The menu is anchored at an empty rectangle at the given point, in the pane's coordinates;
    // its result is not used.
    const QPoint local = mapFromGlobal(globalPos);
    spawn([](QCoro::Task<std::optional<QVariant>> menu) -> QCoro::Task<> { co_await std::move(menu); }(
              showMenu(this, items, QRect(local, QSize(0, 0)))),
          QStringLiteral("show the pane menu"));
}

// ---- columns -----------------------------------------------------------------------------------

void FileManagerView::fitColumns(double windowWidth) {
    // A zero width changes nothing. On the first call each column gets kColumnShare of the window
    // width, and the smallest width allowed is a third of that.
    if (windowWidth <= 0) return;
    if (!_lastWindowWidth) {
        const double w = kColumnShare * windowWidth;
        _minWidth = w / 3;
        nameWidth.set(w);
        modifiedWidth.set(w);
        sizeWidth.set(w);
    } else if (*_lastWindowWidth != windowWidth) {
        const double k = windowWidth / *_lastWindowWidth;
        _minWidth *= k;
        nameWidth.set(nameWidth() * k);
        modifiedWidth.set(modifiedWidth() * k);
        sizeWidth.set(sizeWidth() * k);
    }
    _lastWindowWidth = windowWidth;
}

// Divider 0 moves the border between name and time, divider 1 the border between time and size.
// Both columns must stay wider than the minimum, and their sum never changes. With a minimum of
// 50, name 200, time 80 and dx = +40, the time column would become 40, so the step is refused.
bool FileManagerView::dragDivider(int divider, double dx) {
    Observable<double>& left = divider == 0 ? nameWidth : modifiedWidth;
    Observable<double>& right = divider == 0 ? modifiedWidth : sizeWidth;
    const double a = left(), b = right();
    if (!(a + dx > _minWidth && b - dx > _minWidth)) return false;
    left.set(a + dx);
    right.set(b - dx);
    return true;
}

// A tap on the sorted column flips its order; a tap on another column sorts by it ascending.
void FileManagerView::onHeaderTap(SortBy column) {
    if (!_controller) return;
    const bool ascending = _controller->sortBy() == column ? !_controller->sortAscending : true;
    _controller->changeSortStyle(column, ascending);
    if (_header) _header->update();
}

// The columns follow the top-level window's width, not the pane's own.
void FileManagerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (window()) fitColumns(window()->width());
}

void FileManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window()) fitColumns(window()->width());
}

// On a palette or style change every registered icon is tinted again with the new text colour, at
// its label's width. The delete icon and the error colour are redone as well.
void FileManagerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The icons follow the theme's text colour.
        for (MenuButton* b : std::as_const(_iconButtons)) {
            // A button may have gone already; its slot in the list is skipped.
            if (!b) continue;
            for (QLabel* l : b->findChildren<QLabel*>()) {
                const QString asset = l->property("asset").toString();
                if (!asset.isEmpty()) l->setPixmap(tinted(asset, l->width(), iconColor(), l->property("turns").toInt()));
            }
        }
        refreshTools();
        if (_locationError) _locationError->setStyleSheet(QStringLiteral("color: %1;").arg(MyTheme::of(this).error.name()));
    }
}

// ---- listing and selection ---------------------------------------------------------------------

QList<Entry> FileManagerView::shownEntries() const {
    // The filter is a case-sensitive substring of the name: "og" matches "log.txt" and "Dog" but
    // not "LOG". An empty filter shows every entry.
    if (!_controller) return {};
    const QList<Entry>& all = _controller->directory().entries;
    const QString filter = searchText();
    if (filter.isEmpty()) return all;
    QList<Entry> shown;
    for (const Entry& e : all)
        if (e.name.contains(filter, Qt::CaseSensitive)) shown << e;
    return shown;
}

void FileManagerView::refreshList() {
    if (_list) _list->refresh();
}

// Delete and transfer are enabled by valid(), while the transfer colour only asks whether any item
// is selected; the two tests are separate.
void FileManagerView::refreshTools() {
    if (!_controller) return;
    const bool valid = _controller->selectedItems.valid();
    if (_deleteButton) {
        _deleteButton->setEnabled(valid);
        for (QLabel* l : _deleteButton->findChildren<QLabel*>())
            l->setPixmap(tinted(QStringLiteral(":/assets/trash.svg"), 18, valid ? iconColor() : MyTheme::of(this).hintColor, 0));
    }
    if (_transfer) {
        _transfer->setEnabled(valid);
        _transfer->setHasSelection(!_controller->selectedItems.items.isEmpty());
    }
}

void FileManagerView::clearSelection() {
    if (_controller) _controller->selectedItems.clear();
}

// A value already in _doubleClickMs wins. Otherwise the core is asked on every call, and Qt's
// interval is used when there is no session or the core throws.
qint64 FileManagerView::doubleClickTime() {
    if (_doubleClickMs) return *_doubleClickMs;
    if (!_ffi) return QApplication::doubleClickInterval();
    try {
        return _ffi->context().core().getDoubleClickTime();
    } catch (...) {
        qDebug().noquote() << "Failed to read the double-click time:" << currentExceptionText();
        return QApplication::doubleClickInterval();
    }
}

// A double click is the same entry (by ==) clicked again within the double-click time. The click
// time is updated on every click, while the remembered entry only changes when a different one is
// clicked.
void FileManagerView::onNameClick(const Entry& entry, Qt::KeyboardModifiers modifiers) {
    if (!_controller || !_ffi) return;
    const qint64 now = _ffi->context().clock()->nowMs();
    const bool sameEntry = _lastClicked && *_lastClicked == entry;
    const bool isDouble = sameEntry && now - _lastClickMs < doubleClickTime();
    _lastClickMs = now;
    if (!sameEntry) _lastClicked = entry;
    SelectedItems& sel = _controller->selectedItems;
    // A double click opens the entry's path and clears the selection, without the usual selection
    // step.
    if (isDouble) {
        spawn(_controller->openDirectory(entry.path), QStringLiteral("open a folder"));
        sel.clear();
        return;
    }
    // Ctrl toggles the entry, matched by path.
    if (modifiers & Qt::ControlModifier) {
        bool selected = false;
        for (const Entry& e : sel.items)
            if (e.path == entry.path) selected = true;
        if (selected) sel.remove(entry);
        else sel.add(entry);
    } else if (modifiers & Qt::ShiftModifier) {
        const QList<Entry> shown = shownEntries();
        auto positionOf = [&shown](const Entry& e) {
            for (int i = 0; i < shown.size(); ++i)
                if (shown.at(i).path == e.path) return i;
            return -1;
        };
        QList<int> positions;
        for (const Entry& e : sel.items) positions << positionOf(e);
        positions << positionOf(entry);
        positions.removeAll(-1);
        if (!positions.isEmpty()) {
            const int lo = *std::min_element(positions.begin(), positions.end());
            const int hi = *std::max_element(positions.begin(), positions.end());
            sel.clear();
            for (int i = lo; i <= hi; ++i) sel.add(shown.at(i));
        }
    } else {
        sel.clear();
        sel.add(entry);
    }
    if (_list) _list->viewport()->update();
}

// Drives can never be renamed. Others can only once the peer's version is known and compares at
// least equal to kRenameVersion, so there is no rename before the peer has answered.
bool FileManagerView::canRename(const Entry& entry) const {
    if (entry.isDrive() || !_ffi) return false;
    const QString version = _ffi->ffiModel->pi.version;
    if (version.isEmpty()) return false;
    return versionCmp(_ffi->context(), version, QString::fromLatin1(kRenameVersion)) >= 0;
}

// A right click shows a one-item Rename menu, or nothing when rename is not allowed; the rename
// itself is told which side the entry is on.
void FileManagerView::onNameSecondaryClick(const Entry& entry, QPoint globalPos) {
    if (!canRename(entry) || !_controller) return;
    QPointer<FileManagerView> self(this);
    auto* rename = PopupMenuItem::text(QStringLiteral("Rename"), [self, entry] {
        if (self && self->_controller) spawn(self->_controller->renameAction(entry, self->isLocal()), QStringLiteral("rename an entry"));
    });
    rename->setObjectName(QStringLiteral("menuRename"));
    const QPoint local = mapFromGlobal(globalPos);
    spawn([](QCoro::Task<std::optional<QVariant>> menu) -> QCoro::Task<> { co_await std::move(menu); }(
              showMenu(this, {rename}, QRect(local, QSize(0, 0)))),
          QStringLiteral("show the entry menu"));
}

// ---- type-to-search ----------------------------------------------------------------------------

void FileManagerView::typeAhead(const QString& character) {
    // The type-ahead state decides: `next` searches onward from the selection with the text it
    // holds, and anything else starts a new search.
    if (_typeAhead.input(character) == ListSearchAction::next) searchNext(_typeAhead.text());
    else searchFor(_typeAhead.text());
}

// The first entry in the unfiltered snapshot whose lowercased name starts with the text is
// selected and scrolled to. The selection is cleared even when nothing matches.
void FileManagerView::searchFor(const QString& text) {
    qDebug().noquote() << "searching for " + text;
    clearSelection();
    for (const Entry& e : std::as_const(_searchListing)) {
        if (e.name.toLower().startsWith(text)) {
            jumpTo(e);
            return;
        }
    }
}

// The search starts after the first selected entry, and stops without change when that entry is
// not in the snapshot. Past the end it wraps to the top. With a, b1, b2, c, b2 selected and "b"
// typed, c fails and the wrap finds b1. No match at all clears the selection.
void FileManagerView::searchNext(const QString& text) {
    if (!_controller) return;
    qDebug().noquote() << "searching next for " + text;
    const QList<Entry> listing = _searchListing;
    int start = 0;
    if (!_controller->selectedItems.items.isEmpty()) {
        const QString first = _controller->selectedItems.items.at(0).path;
        int at = -1;
        for (int i = 0; i < listing.size(); ++i)
            if (listing.at(i).path == first) at = i;
        if (at < 0) return;
        start = at + 1;
    }
    for (int i = start; i < listing.size(); ++i) {
        if (listing.at(i).name.toLower().startsWith(text)) {
            jumpTo(listing.at(i));
            return;
        }
    }
    qDebug().noquote() << "restart search from head";
    for (const Entry& e : listing) {
        if (e.name.toLower().startsWith(text)) {
            jumpTo(e);
            return;
        }
    }
    clearSelection();
}

// The entry is looked up by path in the controller's current listing. When it is not there, the
// selection is cleared and nothing is selected. Otherwise its index is scrolled to, it becomes the
// only selection, and selectionShown is emitted.
void FileManagerView::jumpTo(const Entry& entry) {
    if (!_controller) return;
    const QList<Entry>& current = _controller->directory().entries;
    int p = -1;
    for (int i = 0; i < current.size(); ++i)
        if (current.at(i).path == entry.path) p = i;
    if (p < 0) qDebug().noquote() << "entry is not valid: " + entry.path;
    clearSelection();
    if (p < 0) return;
    if (_list) _list->scrollToRow(p);
    _controller->selectedItems.add(entry);
    qDebug().noquote() << "focused on " + entry.name;
    Q_EMIT selectionShown();
}

// ---- location area -----------------------------------------------------------------------------

QList<FileManagerView::BreadItem> FileManagerView::breadItems() const {
    // On Windows the root "/" is one item, This PC.
    if (!_controller) return {};
    const bool windows = isWindows();
    const QString path = _controller->directory().path;
    if (windows && path == QLatin1String("/")) return {BreadItem{translate(QStringLiteral("This PC")), QStringLiteral("/"), true}};
    // Each crumb's path is the parts so far joined together: for parts p0, p1, p2 the paths are
    // p0, join(p0, p1) and join(join(p0, p1), p2).
    const QStringList parts = PathUtil::split(path, windows);
    QList<BreadItem> items;
    QString joined;
    for (int k = 0; k < parts.size(); ++k) {
        joined = k == 0 ? parts.at(0) : PathUtil::join(joined, parts.at(k), windows);
        items << BreadItem{parts.at(k), joined, false};
    }
    return items;
}

// Every rebuild makes new content; setWidget deletes the old content, including its crumbs.
void FileManagerView::rebuildBread() {
    if (!_breadScroll) return;
    auto* content = new BreadContent;
    content->setObjectName(QStringLiteral("breadContent"));
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<FileManagerView> self(this);
    const QList<BreadItem> items = breadItems();
    for (int i = 0; i < items.size(); ++i) {
        const BreadItem item = items.at(i);
        // A small arrow stands between crumbs, never before the first.
        if (i > 0) {
            auto* chevron = makeIcon(QStringLiteral(":/assets/arrow.svg"), 10, MyTheme::of(this).hintColor);
            layout->addWidget(chevron);
        }
        // The This PC crumb gets the Windows picture and always opens "/".
        if (item.thisPC) {
            auto* pc = new QWidget;
            auto* pcLayout = new QHBoxLayout(pc);
            pcLayout->setContentsMargins(0, 0, 0, 0);
            pcLayout->setSpacing(4);
            auto* icon = new QLabel;
            icon->setPixmap(svgColor(renderSvg(QStringLiteral(":/assets/win.svg"), 20), iconColor()));
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            pcLayout->addWidget(icon);
            auto* text = new FlatTextButton(item.label, [self] {
                if (self && self->_controller) spawn(self->_controller->openDirectory(QStringLiteral("/")), QStringLiteral("open a folder"));
            });
            text->setObjectName(QStringLiteral("breadItem"));
            pcLayout->addWidget(text);
            layout->addWidget(pc);
            continue;
        }
        // Each crumb opens the path it was built with, not the folder shown at the time of the
        // tap.
        auto* button = new FlatTextButton(item.label, [self, path = item.path] {
            if (self && self->_controller) spawn(self->_controller->openDirectory(path), QStringLiteral("open a folder"));
        });
        button->setObjectName(QStringLiteral("breadItem"));
        layout->addWidget(button);
    }
    // The natural width with a height of 30; a width above the viewport's makes the breadcrumb
    // scroll.
    content->adjustSize();
    content->setFixedHeight(30);
    _breadScroll->setWidget(content);
    _breadContent = content;
}

// After kBreadScrollDelayMs the breadcrumb slides to its right end, where the deepest crumb is. A
// hidden breadcrumb is left alone. The animation is made once and reused, stopped and restarted
// from the current value each time.
void FileManagerView::scheduleBreadScroll() {
    if (!_ffi) return;
    QPointer<FileManagerView> self(this);
    _ffi->context().clock()->schedule(kBreadScrollDelayMs, this, [self] {
        if (!self || !self->_breadScroll || !self->_breadScroll->isVisible()) return;
        QScrollBar* bar = self->_breadScroll->horizontalScrollBar();
        if (!self->_breadAnimation) {
            self->_breadAnimation = new QVariantAnimation(self);
            self->_breadAnimation->setDuration(kBreadScrollMs);
            self->_breadAnimation->setEasingCurve(QEasingCurve::OutCubic);
            // The animation is owned by the pane, and so is the breadcrumb's scroll bar it moves.
            connect(self->_breadAnimation, &QVariantAnimation::valueChanged, self, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
        }
        self->_breadAnimation->stop();
        self->_breadAnimation->setStartValue(bar->value());
        self->_breadAnimation->setEndValue(bar->maximum());
        self->_breadAnimation->start();
    });
}

// The first entry is always the root, shown as This PC on Windows and as "/" elsewhere.
QCoro::Task<QList<FileManagerView::MenuEntry>> FileManagerView::breadMenuEntries() {
    QPointer<FileManagerView> self(this);
    QList<MenuEntry> entries;
    const bool windows = isWindows();
    entries << MenuEntry{windows ? translate(QStringLiteral("This PC")) : QStringLiteral("/"), QStringLiteral("/"), windows, false};
    // Outside Windows, or without a file model, the root is the only entry.
    if (!windows || !_ffi || !_ffi->fileModel) co_return entries;
    QPointer<FFI> ffi = _ffi;
    const bool local = isLocal();
    const bool showHidden = _controller->options().showHidden;
    // Listing the remote drives shows a loading dialog until the fetch ends, one way or the other.
    if (!local) ffi->dialogManager().showLoading(QStringLiteral("Waiting"));
    std::optional<FileDirectory> drives;
    try {
        drives = co_await ffi->fileModel->fileFetcher->fetchDirectory(QStringLiteral("/"), local, showHidden);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("buildBread fetchDirectory err=") + QString::fromUtf8(e.what());
    }
    // The dialogs are dismissed even when the pane has gone, since the bundle is guarded
    // separately. A failed fetch leaves the root alone in the menu.
    if (ffi && !local) ffi->dialogManager().dismissAll();
    if (!self || !drives) co_return entries;
    for (const Entry& d : drives->entries) {
        // Only drives are listed, and only when the name without a trailing colon passes
        // isSafeName; "C:" becomes the path "C:\".
        if (!d.isDrive()) continue;
        // A drive's name becomes the start of a path: a letter and a colon, nothing that walks.
        if (!PathUtil::isSafeName(d.name.endsWith(QLatin1Char(':')) ? d.name.chopped(1) : d.name, true)) {
            qDebug().noquote() << QStringLiteral("Failed to list the drive ") + d.name + QStringLiteral(": not a drive name");
            continue;
        }
        entries << MenuEntry{d.name, d.name + QLatin1Char('\\'), false, true};
    }
    co_return entries;
}

// The menu rows are built only after the entries have arrived; a pane that went meanwhile shows
// nothing.
QCoro::Task<> FileManagerView::openBreadMenu() {
    QPointer<FileManagerView> self(this);
    const QList<MenuEntry> entries = co_await breadMenuEntries();
    if (!self || !_breadScroll) co_return;
    QList<QWidget*> items;
    bool dividerAfterRoot = false;
    for (const MenuEntry& e : entries) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        // The root on Windows gets the Windows picture and every drive gets the hard-drive
        // picture; the non-Windows root has none.
        if (e.thisPC || e.drive) {
            auto* icon = new QLabel;
            if (e.drive) icon->setPixmap(iconHardDrive().scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            else icon->setPixmap(svgColor(renderSvg(QStringLiteral(":/assets/win.svg"), 20), iconColor()));
            rowLayout->addWidget(icon);
        }
        auto* label = new QLabel;
        plain_text::set(label, e.label);
        rowLayout->addWidget(label, 1);
        PopupMenuItem::Params params;
        params.child = row;
        params.height = 32;
        params.onTap = [self, path = e.path] {
            if (self && self->_controller) spawn(self->_controller->openDirectory(path), QStringLiteral("open a folder"));
        };
        auto* item = new PopupMenuItem(params);
        item->setObjectName(e.drive ? QStringLiteral("menuDrive") : QStringLiteral("menuRoot"));
        item->setProperty("path", e.path);
        items << item;
        // One divider follows the first item, the root; one more closes the list when there are
        // drives.
        if (!dividerAfterRoot) {
            items << new PopupMenuDivider(16);
            dividerAfterRoot = true;
        }
    }
    if (entries.size() > 1) items << new PopupMenuDivider(16);
    // Every item is at least the breadcrumb row's width minus 16, and the menu opens one pixel
    // under that row.
    for (QWidget* item : items) item->setMinimumWidth(std::max(0, _breadScroll->parentWidget()->width() - 16));
    QWidget* bar = _breadScroll->parentWidget();
    const QRect anchor(bar->mapTo(this, QPoint(0, bar->height() + 1)), QSize(0, 0));
    co_await showMenu(this, items, anchor);
}

// Breadcrumb mode shows page 0 and the Search button. Either field mode shows page 1 with a search
// or folder icon.
void FileManagerView::refreshLocation() {
    if (!_locationStack || !_controller) return;
    const LocationStatus status = locationStatus();
    auto* slot = static_cast<QStackedWidget*>(_searchSlot);
    if (status == LocationStatus::bread) {
        _locationStack->setCurrentIndex(0);
        slot->setCurrentWidget(_searchButton);
        return;
    }
    _locationStack->setCurrentIndex(1);
    const bool search = status == LocationStatus::fileSearchBar;
    _fieldIcon->setPixmap(tinted(search ? QStringLiteral(":/assets/search.svg") : QStringLiteral(":/assets/folder.svg"), 16,
                                 MyTheme::of(this).hintColor, 0));
    // The field shows the filter in search mode and the current folder in path mode. It is only
    // set when it differs, so typing never has its cursor moved.
    const QString text = search ? searchText() : _controller->directory().path;
    if (_field->text() != text) {
        _field->setText(text);
        _field->setCursorPosition(static_cast<int>(text.size()));
    }
    slot->setCurrentWidget(search ? _clearButton : _inertButton);
}

// From the breadcrumb, path mode opens with the current folder in the field, the cursor at its end
// and the focus in it. From either field mode a tap goes back to the breadcrumb.
void FileManagerView::toggleLocation() {
    if (locationStatus() == LocationStatus::bread) {
        locationStatus.set(LocationStatus::pathLocation);
        if (_field) {
            _field->setText(_controller ? _controller->directory().path : QString());
            _field->setCursorPosition(static_cast<int>(_field->text().size()));
            _field->setFocus(Qt::OtherFocusReason);
        }
    } else {
        locationStatus.set(LocationStatus::bread);
    }
}

// In breadcrumb mode this opens search with the focus in the field. In search mode it clears the
// filter and the selection and returns to the breadcrumb. In path mode it does nothing.
void FileManagerView::onSearchButton() {
    const LocationStatus status = locationStatus();
    if (status == LocationStatus::bread) {
        locationStatus.set(LocationStatus::fileSearchBar);
        if (_field) _field->setFocus(Qt::OtherFocusReason);
    } else if (status == LocationStatus::fileSearchBar) {
        searchText.set(QString());
        clearSelection();
        locationStatus.set(LocationStatus::bread);
    }
}

void FileManagerView::submitLocation(const QString& text) {
    // The folder is opened as a task; only a failure comes back, as the error line.
    if (_controller) spawn(openTypedPath(text), QStringLiteral("open a typed folder"));
}

QCoro::Task<> FileManagerView::openTypedPath(QString path) {
    QPointer<FileManagerView> self(this);
    // tryOpenDirectory gives an empty text on success and a reason otherwise.
    const QString why = co_await _controller->tryOpenDirectory(path);
    // A second Enter on a path still being read: the first read reports for both. The empty
    // path asks for the peer's home, whose listing never answers the read itself.
    if (!self || why.isEmpty() || why == FileFetcher::kAlreadyReading || path.isEmpty()) co_return;
    showLocationError(path, why);
}

void FileManagerView::showLocationError(const QString& path, const QString& why) {
    if (!_locationError || !_controller) return;
    // The path box shows the folder that is still listed; the line under it says what failed.
    const QString shown = _controller->directory().path;
    // In path mode the field is put back to the folder still listed, while the line under it names
    // the path that failed.
    if (locationStatus() == LocationStatus::pathLocation && _field) {
        _field->setText(shown);
        _field->setCursorPosition(static_cast<int>(shown.size()));
    }
    const QString reason =
        why == FileFetcher::kReadTimeout ? translate(QStringLiteral("the remote computer sent no listing of it")) : why;
    // A read timeout gets its own wording; any other reason is shown as given. The line reads:
    // "Cannot open the folder", the path, a colon and the reason.
    _locationError->setText(translate(QStringLiteral("Cannot open the folder")) + QStringLiteral(" ") + path +
                            QStringLiteral(": ") + reason);
    _locationError->show();
}

void FileManagerView::clearLocationError() {
    // Nothing is done while the line is hidden, so the frequent calls on every edit stay cheap.
    if (!_locationError || _locationError->isHidden()) return;
    _locationError->hide();
    _locationError->clear();
}

// ---- tool actions ------------------------------------------------------------------------------

void FileManagerView::sendSelection() {
    // Nothing happens without a valid selection. The selection is sent into the other pane's
    // current folder, then cleared.
    if (!_controller || !_ffi || !_ffi->fileModel || !_controller->selectedItems.valid()) return;
    FileModel& model = *_ffi->fileModel;
    FileController& other = isLocal() ? *model.remoteController : *model.localController;
    _controller->sendFiles(_controller->selectedItems, other.directoryData());
    clearSelection();
}

void FileManagerView::deleteSelection() {
    if (!_controller || !_controller->selectedItems.valid()) return;
    // The task holds the controller through a guarded pointer, so it can finish after the pane has
    // gone; the selection is cleared only after the remove completes.
    spawn([](QPointer<FileController> c) -> QCoro::Task<> {
        if (!c) co_return;
        co_await c->removeAction(c->selectedItems);
        if (c) c->selectedItems.clear();
    }(_controller), QStringLiteral("delete the selection"));
}

void FileManagerView::selectAll() {
    if (!_controller) return;
    // All entries of the folder are selected, including those the filter hides.
    _controller->selectedItems.selectAll(_controller->directory().entries);
    refreshList();
}

// Returns the error text, or an empty text once the create was requested. A name that fails
// validName for this side's platform creates nothing.
QString FileManagerView::createFolder(const QString& name) {
    if (!_controller) return {};
    const bool windows = isWindows();
    if (!PathUtil::validName(name, windows)) return translate(QStringLiteral("Invalid folder name"));
    _controller->createDir(PathUtil::join(_controller->directory().path, name, windows));
    return {};
}

// Builds the create-folder dialog and shows it through the session's dialogs, over the page.
void FileManagerView::openCreateFolder() {
    if (!_ffi) return;
    QPointer<FileManagerView> self(this);
    auto builder = [self](DialogController<bool> dialog) -> QWidget* {
        auto* title = new QWidget;
        auto* titleLayout = new QHBoxLayout(title);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        titleLayout->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(tinted(QStringLiteral(":/assets/folder_new.svg"), 26, QColor::fromRgba(FileManagerView::kAccent), 0));
        auto* text = new QLabel(translate(QStringLiteral("Create Folder")));
        QFont f = text->font();
        f.setPixelSize(19);
        text->setFont(f);
        titleLayout->addWidget(icon);
        titleLayout->addWidget(text, 1);
        DialogTextField::Params fieldParams;
        fieldParams.title = translate(QStringLiteral("Please enter the folder name"));
        auto* field = new DialogTextField(fieldParams);
        field->setObjectName(QStringLiteral("createFolderField"));
        QPointer<DialogTextField> guard(field);
        // Any edit clears a shown error, so an old error never stays next to a new name.
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, [guard] {
            if (guard && guard->errorText()) guard->setErrorText(std::nullopt);
        });
        // An empty name leaves the dialog open. A pane that has gone closes it with false. An
        // invalid name shows the error and keeps it open; success closes it with true.
        auto ok = [self, dialog, guard] {
            if (!guard) return;
            const QString name = guard->text();
            if (name.isEmpty()) return;
            if (!self) return dialog.close(false);
            const QString error = self->createFolder(name);
            if (!error.isEmpty()) {
                guard->setErrorText(error);
                return;
            }
            dialog.close(true);
        };
        auto cancel = [dialog] { dialog.close(false); };
        auto* cancelButton = dialogButton(QStringLiteral("Cancel"), cancel,
                                          DialogButtonOptions{QIcon(tinted(QStringLiteral(":/assets/close.svg"), 16, QColor(0x80, 0x80, 0x80), 0)), true, {}, {}});
        cancelButton->setObjectName(QStringLiteral("createFolderCancel"));
        auto* okButton = dialogButton(QStringLiteral("Ok"), ok,
                                      DialogButtonOptions{QIcon(tinted(QStringLiteral(":/assets/check.svg"), 16, Qt::white, 0)), false, {}, {}});
        okButton->setObjectName(QStringLiteral("createFolderOk"));
        CustomAlertDialog::Params params;
        params.title = title;
        params.content = field;
        params.actions = QList<QWidget*>{cancelButton, okButton};
        params.contentMaxWidth = 500;
        // Enter in the field submits like Ok, and Escape cancels like Cancel.
        params.onSubmit = ok;
        params.onCancel = cancel;
        auto* frame = new CustomAlertDialog(params);
        frame->setObjectName(QStringLiteral("createFolderDialog"));
        return frame;
    };
    // The task holds the bundle through a guarded pointer and shows nothing once the session
    // bundle is gone.
    spawn([](QPointer<FFI> ffi, OverlayDialogManager::Builder<bool> builder) -> QCoro::Task<> {
        if (!ffi) co_return;
        co_await dialogsOf(*ffi).show<bool>(std::move(builder));
    }(_ffi, builder), QStringLiteral("show the create-folder dialog"));
}
