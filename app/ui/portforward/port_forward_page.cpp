/*
 * Builds one peer's port-forward page: a green prompt bar, a hidden add-error line and a scrolling
 * table whose rows are TableRow widgets sharing five columns by stretch. A tunnel session gets a
 * header, an add row and one row per tunnel kept in step with the model's pfs list; an RDP session
 * gets a header and a single row with the New RDP button. The page makes its own FFI bundle,
 * installs the session's dialogs over itself, starts the session and registers the bundle under
 * registryTag. Theme changes and RebuildEvent redo colours and texts. The destructor dismisses
 * dialogs, unregisters the bundle and closes it in a detached task.
 */
#include "ui/portforward/port_forward_page.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/refresh_wrapper.h"
#include "ui/session/session_msgbox.h"
#include "ui/widgets/plain_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <utility>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Column shares of the table: local port, arrow, remote host, remote port, action.
constexpr int kArrowWidth = 40;
// Indexed by column number in addCell; the arrow's 0 share does not matter since its box gets a
// fixed kArrowWidth, so the other four split the remaining width 2:3:2:1.
constexpr int kColumnStretch[] = {2, 0, 3, 2, 1};

// One row of the table: its cells share the width by the column shares alone, so the columns of
// every row line up; a divider runs along the bottom.
class TableRow : public QWidget {
public:
    // Every row uses the same fixed margins and spacing, which together with the stretch shares
    // keeps the columns of header, add row and tunnel rows aligned.
    TableRow(const QString& objectName, int height, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(objectName);
        setFixedHeight(height);
        _layout = new QHBoxLayout(this);
        _layout->setContentsMargins(16, 0, 16, 0);
        _layout->setSpacing(16);
    }

    // Puts a cell into the next column (null: an empty cell).
    void addCell(QWidget* cell, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
        // Every row in this file is built with exactly five addCell calls (the RDP row through
        // finish), so the index stays within kColumnStretch.
        const int column = _columns++;
        // The cell sits in its own box so that the box, not the cell's content, decides the column
        // width.
        auto* box = new QWidget(this);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        if (cell) {
            cell->setParent(box);
            l->addWidget(cell, 0, alignment);
            // A non-left alignment is also applied to the box layout, which is what centres the
            // arrow; left-aligned cells keep the layout default.
            if (!(alignment & Qt::AlignLeft)) l->setAlignment(alignment);
        }
        if (column == 1) {
            box->setFixedWidth(kArrowWidth);
        } else {
            // The Ignored horizontal policy makes the width follow the stretch share alone, so a
            // long host text cannot widen one row's column beyond the others'.
            box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        _layout->addWidget(box, kColumnStretch[column]);
    }
    // Leaves the remaining columns empty, so that a shorter row keeps the others' column widths.
    void finish() {
        while (_columns < 5) addCell(nullptr);
    }

    // Colour of the one-pixel bottom line; each row gets it from PortForwardPage::applyTheme.
    QColor divider;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), divider);
    }

private:
    QHBoxLayout* _layout;
    int _columns = 0;
};

// Hosts and ports come from the stored tunnels: shown as written.
QLabel* cellText(const QString& text, const QString& objectName = {}) {
    // Selectable by mouse so hosts and ports can be copied; the font is sized in pixels to match
    // the other 14 px page texts.
    auto* label = plain_text::label(text);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    return label;
}

// Expanding with a 60 px minimum lets the input fill its column box, which is itself sized by
// stretch.
QLineEdit* portInput(const QString& objectName) {
    auto* input = new QLineEdit;
    input->setObjectName(objectName);
    input->setMinimumWidth(60);
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An edit that would leave anything but a port number leaves the input empty.
    QObject::connect(input, &QLineEdit::textEdited, input, [input](const QString& text) {
        // Uses textEdited, which fires only for user edits, so clear() here or in onAdd does not
        // trigger it again; if isPortText rejects "80a", typing "a" after "80" empties the whole
        // input rather than restoring "80".
        if (!text.isEmpty() && !port_forward::isPortText(text)) input->clear();
    });
    return input;
}

// Closes the bundle; the page has let go of it already.
QCoro::Task<> closeBundle(std::shared_ptr<FFI> ffi) { co_await ffi->close(); }

}  // namespace

PortForwardPage::PortForwardPage(WindowContext& ctx, PortForwardPageArgs args, DesktopTabController* tabController,
                                 QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _args(std::move(args)), _tabController(tabController) {
    setObjectName(QStringLiteral("portForwardPage"));

    // Shared because the registry holds a second reference and closeBundle must keep the bundle
    // past the page's end.
    _ffi = std::make_shared<FFI>(ctx);
    // The model is a child of the page and is given the bundle's session id, so it is deleted with
    // the page.
    _model = new PortForwardModel(ctx, _args.id, _ffi->sessionId, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Its visibility is set only by refreshPromptBar: hidden while a tunnel session has no
    // tunnels, always shown for RDP.
    _promptBar = new QWidget(this);
    _promptBar->setObjectName(QStringLiteral("portForwardPromptBar"));
    _promptBar->setFixedHeight(kPromptBarHeight);
    // Filled from the palette's Window colour, since the page's own paintEvent paints only the
    // page background underneath.
    _promptBar->setAutoFillBackground(true);
    QPalette barPalette = _promptBar->palette();
    barPalette.setColor(QPalette::Window, QColor::fromRgba(kPromptBarColor));
    _promptBar->setPalette(barPalette);
    auto* bar = new QVBoxLayout(_promptBar);
    bar->setContentsMargins(8, 3, 8, 3);
    bar->setSpacing(0);
    _listening = new QLabel(_promptBar);
    _listening->setObjectName(QStringLiteral("portForwardListening"));
    _listening->setAlignment(Qt::AlignCenter);
    QFont lf = _listening->font();
    lf.setPixelSize(14);
    _listening->setFont(lf);
    // Fixed light colours so the text reads on the green bar whatever the theme.
    _listening->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    _tip = new QLabel(_promptBar);
    _tip->setObjectName(QStringLiteral("portForwardTip"));
    _tip->setAlignment(Qt::AlignCenter);
    QFont tf = _tip->font();
    tf.setPixelSize(11);
    _tip->setFont(tf);
    _tip->setStyleSheet(QStringLiteral("color: #D6D6D6; background: transparent;"));
    // The stretches above and below centre the two lines vertically within the fixed 45 px bar.
    bar->addStretch(1);
    bar->addWidget(_listening);
    bar->addWidget(_tip);
    bar->addStretch(1);
    column->addWidget(_promptBar);

    // Why an add did not happen (a port in use, a port already in the table), as plain text.
    _addError = new QLabel(this);
    _addError->setObjectName(QStringLiteral("portForwardAddError"));
    // Plain text so any markup characters in the model's message show as typed.
    _addError->setTextFormat(Qt::PlainText);
    _addError->setWordWrap(true);
    _addError->setContentsMargins(16, 8, 16, 0);
    _addError->setStyleSheet(QStringLiteral("color: #E04F5F; background: transparent;"));
    _addError->hide();
    column->addWidget(_addError);
    // The message stays until onAdd hides it at the next attempt; a successful add also clears its
    // text.
    connect(_model, &PortForwardModel::addFailed, this, [this](const QString& message) {
        _addError->setText(message);
        _addError->show();
    });

    // Widget-resizable with horizontal scrolling off, so the table always takes the viewport width
    // and its columns shrink instead of scrolling.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("portForwardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not filled, so the background from the page's paintEvent shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    _table = new QWidget;
    _table->setObjectName(QStringLiteral("portForwardTable"));
    auto* rows = new QVBoxLayout(_table);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    scroll->setWidget(_table);
    _table->setAutoFillBackground(false);  // the page paints the background
    column->addWidget(scroll, 1);

    // Only one table is built; the other kind's widgets stay null, which retranslate and onAdd
    // guard against.
    if (_args.isRDP) buildRdpTable();
    else buildTunnelTable();
    // The stretch keeps the fixed rows at the top; rebuildTunnelRows inserts tunnel rows before
    // it.
    rows->addStretch(1);

    // Each change of the tunnel list re-syncs the rows and the prompt bar's visibility.
    connect(&_model->pfs, &ObservableBase::changed, this, [this] {
        rebuildTunnelRows();
        refreshPromptBar();
    });
    connect(&ctx.theme(), &WindowTheme::changed, this, &PortForwardPage::applyTheme);
    retranslate();
    applyTheme();
    // Sets the bar's first state before any tunnels are loaded.
    refreshPromptBar();

    // The session's dialogs appear over this page.
    dialogsOf(*_ffi).setOverlayState(std::make_shared<OverlayKeyState>(&ctx, this));
    // Dialogs and message boxes are installed before start(), so what the session raises from its
    // start has this page to appear over.
    installSessionMsgBoxes(*_ffi, this);
    FfiStartOptions options;
    options.isPortForward = true;
    options.isRdp = _args.isRDP;
    options.forceRelay = _args.forceRelay;
    _ffi->start(_args.id, _args.isSharedPassword, _args.password, options);
    // The destructor removes this entry only while it still holds this bundle.
    ctx.registry().putShared<FFI>(registryTag(_args.id), _ffi);
    qDebug().noquote() << QStringLiteral("Port forward page init success with id ") + _args.id;

    // The window's title follows the page once it is drawn.
    QTimer::singleShot(0, this, [this] {
        if (_tabController && _tabController->onSelected) _tabController->onSelected(_args.id);
    });
    // Tunnel sessions load their stored tunnels at once; showEvent and RebuildEvent load them
    // again.
    if (!_args.isRDP) _model->refreshTunnelConfig();
}

// Dialogs go first while the bundle is still open; the registry entry is removed only if it is
// still this bundle, so another page registered for the same peer keeps its own; the move hands
// the last page reference to the close task.
PortForwardPage::~PortForwardPage() {
    if (!_ffi) return;
    if (_ffi->hasDialogManager()) _ffi->dialogManager().dismissAll();
    if (_ctx) _ctx->registry().removeIfSame(registryTag(_args.id), _ffi);
    spawn(closeBundle(std::move(_ffi)), QStringLiteral("close the port-forward session of ") + _args.id);
}

void PortForwardPage::addHeader(bool withAction) {
    auto* header = new TableRow(QStringLiteral("portForwardHeader"), 40, _table);
    // A null entry marks the arrow column; the texts are translation keys, kept in the textKey
    // property so retranslate can translate them again.
    const char* texts[] = {"Local Port", nullptr, "Remote Host", "Remote Port", "Action"};
    for (int i = 0; i < 5; ++i) {
        // An RDP table has nothing in the action column, so its heading stays empty there.
        if (!texts[i] || (i == 4 && !withAction)) {
            header->addCell(nullptr);
            continue;
        }
        // Created with no text; retranslate fills it in.
        auto* label = cellText(QString(), QStringLiteral("portForwardHeader_%1").arg(i));
        label->setProperty("textKey", QString::fromLatin1(texts[i]));
        QFont f = label->font();
        f.setPixelSize(13);
        f.setBold(true);
        label->setFont(f);
        _headers << label;
        header->addCell(label);
    }
    _table->layout()->addWidget(header);
}

void PortForwardPage::buildTunnelTable() {
    addHeader(true);
    auto* row = new TableRow(QStringLiteral("portForwardAddRow"), kRowHeight, _table);
    _localPort = portInput(QStringLiteral("localPortInput"));
    _remoteHost = new QLineEdit;
    _remoteHost->setObjectName(QStringLiteral("remoteHostInput"));
    // The placeholder shows kDefaultRemoteHost while the host input is empty.
    _remoteHost->setPlaceholderText(port_forward::kDefaultRemoteHost);
    _remoteHost->setMinimumWidth(60);
    _remoteHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _remotePort = portInput(QStringLiteral("remotePortInput"));
    _add = new QPushButton;
    _add->setObjectName(QStringLiteral("addTunnelButton"));
    _add->setProperty("kind", QStringLiteral("filled"));
    _add->setCursor(Qt::PointingHandCursor);
    connect(_add, &QPushButton::clicked, this, &PortForwardPage::onAdd);
    // Enter in any of the three inputs adds just like the button.
    for (QLineEdit* input : {_localPort, _remoteHost, _remotePort})
        connect(input, &QLineEdit::returnPressed, this, &PortForwardPage::onAdd);
    auto* arrow = new QLabel;
    // Its pixmap comes from applyTheme, which recolours every arrow in _arrows.
    _arrows << arrow;
    row->addCell(_localPort, Qt::AlignVCenter);
    row->addCell(arrow, Qt::AlignCenter);
    row->addCell(_remoteHost, Qt::AlignVCenter);
    row->addCell(_remotePort, Qt::AlignVCenter);
    row->addCell(_add, Qt::AlignLeft | Qt::AlignVCenter);
    _table->layout()->addWidget(row);
    setTabOrder(_localPort, _remoteHost);
    setTabOrder(_remoteHost, _remotePort);
    setTabOrder(_remotePort, _add);
}

void PortForwardPage::buildRdpTable() {
    addHeader(false);
    auto* row = new TableRow(QStringLiteral("portForwardRdpRow"), kRowHeight, _table);
    _newRdp = new QPushButton;
    _newRdp->setObjectName(QStringLiteral("newRdpButton"));
    _newRdp->setProperty("kind", QStringLiteral("filled"));
    _newRdp->setCursor(Qt::PointingHandCursor);
    // The click checks the model through a QPointer before spawning the newRdp task.
    QPointer<PortForwardModel> model = _model;
    connect(_newRdp, &QPushButton::clicked, this, [model] {
        if (model) spawn(model->newRdp(), QStringLiteral("open a new RDP client"));
    });
    auto* arrow = new QLabel;
    _arrows << arrow;
    row->addCell(_newRdp, Qt::AlignLeft | Qt::AlignVCenter);
    row->addCell(arrow, Qt::AlignCenter);
    // The RDP row shows a fixed localhost and RDP as its remote end; finish() fills the action
    // column.
    row->addCell(cellText(QStringLiteral("localhost"), QStringLiteral("rdpRemoteHost")));
    row->addCell(cellText(QStringLiteral("RDP"), QStringLiteral("rdpRemotePort")));
    row->finish();
    _table->layout()->addWidget(row);
}

// A tunnel keeps its row while it stays as it is: a change of the table adds the rows of new
// tunnels, drops those of gone or changed ones and puts the rows in the model's order.
void PortForwardPage::rebuildTunnelRows() {
    if (_args.isRDP) return;
    auto* rows = static_cast<QVBoxLayout*>(_table->layout());
    // The previous rows are taken out, so whatever is still left in them after the loop belongs to
    // tunnels that are gone.
    QList<PortForward> shown = std::exchange(_shownTunnels, {});
    QList<QWidget*> widgets = std::exchange(_tunnelRowWidgets, {});
    bool added = false;
    // After the header and the add row, before the closing stretch.
    int at = 2;
    // Example: layout header, add, A, B, C, stretch and model order C, A: C's row moves from index
    // 4 to 2, A's row is then already at 3 and stays, and B's row is deleted below.
    for (const PortForward& pf : _model->pfs) {
        QWidget* row = nullptr;
        // Matched by PortForward equality, and a match is removed once taken, so a changed tunnel
        // or a second equal one gets a new row.
        if (const qsizetype old = shown.indexOf(pf); old >= 0) {
            row = widgets.takeAt(old);
            shown.removeAt(old);
        } else {
            row = makeTunnelRow(pf);
            added = true;
        }
        // Only a row out of place is moved, so an unchanged list does no layout work.
        if (rows->indexOf(row) != at) {
            rows->removeWidget(row);
            rows->insertWidget(at, row);
        }
        ++at;
        _tunnelRowWidgets << row;
        _shownTunnels << pf;
    }
    for (QWidget* gone : std::as_const(widgets)) {
        rows->removeWidget(gone);
        // Hidden at once so it is not painted again before deleteLater removes it.
        gone->hide();
        gone->deleteLater();
    }
    // Only new rows lack the divider colour and the cross icon; kept rows already have them.
    if (added) applyTheme();
}

QWidget* PortForwardPage::makeTunnelRow(const PortForward& pf) {
    auto* row = new TableRow(QStringLiteral("tunnel_%1").arg(pf.localPort), kRowHeight, _table);
    row->addCell(cellText(QString::number(pf.localPort), QStringLiteral("tunnelLocalPort")));
    // Tunnel rows leave the arrow column empty.
    row->addCell(nullptr);
    row->addCell(cellText(pf.remoteHost, QStringLiteral("tunnelRemoteHost")));
    row->addCell(cellText(QString::number(pf.remotePort), QStringLiteral("tunnelRemotePort")));
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeTunnelButton"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(14, 14));
    remove->setFixedSize(28, 28);
    remove->setToolTip(translate(QStringLiteral("Close")));
    // The local port is copied so the button still names its tunnel after _shownTunnels changes.
    const int port = pf.localPort;
    QPointer<PortForwardModel> model = _model;
    connect(remove, &QToolButton::clicked, this, [model, port] {
        if (model) spawn(model->remove(port), QStringLiteral("remove the tunnel of port %1").arg(port));
    });
    row->addCell(remove, Qt::AlignLeft | Qt::AlignVCenter);
    return row;
}

// Shown for RDP, or for a tunnel session once at least one tunnel exists.
void PortForwardPage::refreshPromptBar() { _promptBar->setVisible(_args.isRDP || !_model->pfs.isEmpty()); }

void PortForwardPage::retranslate() {
    _listening->setText(translate(QStringLiteral("Listening ...")));
    _tip->setText(translate(QStringLiteral("not_close_tcp_tip")));
    for (QLabel* header : std::as_const(_headers)) header->setText(translate(header->property("textKey").toString()));
    // _add and _newRdp are null for the other kind of session.
    if (_add) _add->setText(translate(QStringLiteral("Add")));
    if (_newRdp) _newRdp->setText(translate(QStringLiteral("New RDP")));
}

void PortForwardPage::applyTheme() {
    // The window's theme: the page may not be inside its window yet.
    if (!_ctx) return;
    const ThemeData& theme = _ctx->theme().data();
    // White or black at alpha 0x1F (31 of 255, about 12%), so the line stays faint on either page
    // colour.
    const QColor divider = theme.dark ? QColor::fromRgba(0x1FFFFFFF) : QColor::fromRgba(0x1F000000);
    update();
    for (QWidget* w : _table->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<TableRow*>(w)) {
            row->divider = divider;
            row->update();
        }
    }
    const QPixmap arrow = svgColor(renderSvg(QStringLiteral(":/assets/arrow.svg"), 18), theme.hintColor);
    for (QLabel* label : std::as_const(_arrows)) label->setPixmap(arrow);
    for (QLabel* header : std::as_const(_headers)) {
        QPalette p = header->palette();
        p.setColor(QPalette::WindowText, theme.hintColor);
        header->setPalette(p);
        header->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hintColor.name(QColor::HexArgb)));
    }
    const QIcon cross = tabbarGlyphIcon(tabbar_glyph::kClose, 14, theme.textColor);
    // The remove buttons are found by object name, so rows made since the last call get their icon
    // when rebuildTunnelRows calls this.
    for (QToolButton* button : _table->findChildren<QToolButton*>(QStringLiteral("removeTunnelButton"))) button->setIcon(cross);
}

void PortForwardPage::onAdd() {
    // _adding blocks a second add while one is running, for example Enter pressed twice.
    if (_args.isRDP || _adding) return;
    const QString local = _localPort->text();
    const QString host = _remoteHost->text();
    const QString remote = _remotePort->text();
    // Input that tunnelOfAddRow does not turn into a tunnel is ignored without a message.
    if (!port_forward::tunnelOfAddRow(local, host, remote)) return;
    _adding = true;
    QPointer<PortForwardPage> self(this);
    // Values are passed as coroutine parameters, not lambda captures, so they live in the
    // coroutine frame after the temporary lambda is destroyed.
    spawn([](QPointer<PortForwardPage> self, QString local, QString host, QString remote) -> QCoro::Task<> {
        if (!self) co_return;
        // The previous error is hidden as the new attempt starts.
        self->_addError->hide();
        const bool added = co_await self->_model->add(local, host, remote);
        // The page may have been destroyed while the add was awaited.
        if (!self) co_return;
        // Reset on both outcomes; on failure the inputs keep their text for correction.
        self->_adding = false;
        if (!added) co_return;
        self->_addError->clear();
        self->_localPort->clear();
        self->_remoteHost->clear();
        self->_remotePort->clear();
        self->_localPort->setFocus();
    }(self, local, host, remote),
          QStringLiteral("add a tunnel"));
}

void PortForwardPage::paintEvent(QPaintEvent*) {
    // The page on the theme's page colour, so that the filled inputs stand out.
    QPainter p(this);
    // Without a context nothing is painted, leaving the area behind the page visible.
    if (_ctx) p.fillRect(rect(), _ctx->theme().data().pageBackground);
}

void PortForwardPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The stored tunnels are read again whenever the page is shown.
    if (!_args.isRDP) _model->refreshTunnelConfig();
}

bool PortForwardPage::event(QEvent* event) {
    // A rebuild redoes texts and colours and reloads stored tunnels, without recreating the page
    // or its session.
    if (event->type() == RebuildEvent::type()) {
        retranslate();
        applyTheme();
        if (!_args.isRDP) _model->refreshTunnelConfig();
    }
    return QWidget::event(event);
}
