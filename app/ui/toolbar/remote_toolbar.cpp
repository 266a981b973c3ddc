/*
 * Builds and lays out the remote toolbar: a framed, sideways-scrolling row of buttons (pin first,
 * then each visible menu slot) above a draggable handle. Layout runs in two steps: relayout sizes
 * the toolbar to the parent's width and to the height of the bar plus the handle, then
 * layoutContents centres the bar, places the handle and masks out everything else. The handle
 * stands at the stored fraction along the edge, or at the drag offset while it is being dragged.
 * Changes to show, dragging, position or full screen, resizes of the parent, layout requests of
 * the row and the slots' watched values all lead back to relayout.
 */
#include "ui/toolbar/remote_toolbar.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"
#include "models/windows/window_operations.h"
#include "platform/window_control.h"
#include "ui/toolbar/draggable_show_hide.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The bar's frame: a row with a 1-pixel border in the theme's toolbar border colour, radius 4.
class BarFrame : public QWidget {
public:
    explicit BarFrame(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("toolbarBar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& t = MyTheme::of(this);
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel pen on whole pixels, so the border is sharp and
        // not cut off at the widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ToolbarTheme::kBarRadius, ToolbarTheme::kBarRadius);
        p.fillPath(path, t.popupMenuColor);
        p.setPen(QPen(t.colors.toolbarBorder, 1));
        p.drawPath(path);
    }
};

// The bar's scrolling area: any wheel moves the row sideways, and the scroll bar is a thin line
// under the buttons, there only while they do not fit.
class BarScroll : public QScrollArea {
public:
    static constexpr int kPixelsPerNotch = 40;
    static constexpr int kScrollBarHeight = 6;

    explicit BarScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("toolbarBarScroll"));
        setFrameShape(QFrame::NoFrame);
        // The row keeps the size its layout fixes; the area scrolls over it instead of stretching
        // or squeezing it.
        setWidgetResizable(false);
        // A click on the bar leaves the keyboard where it is (the view, which sends it to the
        // peer): a scroll area would take it, and a dialog opened from the bar's menus would
        // give it back here when it closes.
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        horizontalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:horizontal { height: %1px; background: transparent; margin: 0 4px; }"
                           "QScrollBar::handle:horizontal { background: rgba(128, 128, 128, 150); border-radius: 3px; min-width: 24px; }"
                           "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                           "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
                .arg(kScrollBarHeight));
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        auto major = [](QPoint d) { return std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y(); };
        // Touchpads give pixels, which are used as they are; a wheel gives eighths of a degree,
        // 120 per notch, so one notch moves kPixelsPerNotch pixels. The larger axis wins, so a
        // vertical wheel also scrolls the row sideways. Example: angleDelta (0, -240) gives -240 *
        // 40 / 120 = -80, and the scroll value rises by 80.
        const int delta = !pixels.isNull() ? major(pixels) : major(angle) * kPixelsPerNotch / 120;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        // Accepting the event keeps the wheel from reaching the parent as well.
        event->accept();
    }
};

}  // namespace

// ---- PinMenu ----

PinMenu::PinMenu(ToolbarState* state, QWidget* parent)
    : IconMenuButton(QString(), QString(), QColor(), QColor(), {}, parent), _state(state) {
    setObjectName(QStringLiteral("toolbarPin"));
    // The click only changes the state; the icon and tooltip follow through the `_pin` connection
    // below, so they also update when the pin changes elsewhere.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (_state) spawn(_state->switchPin(), QStringLiteral("store the toolbar pin"));
    });
    if (_state) QObject::connect(&_state->_pin, &ObservableBase::changed, this, &PinMenu::refresh);
    refresh();
}

void PinMenu::refresh() {
    const bool pin = _state && _state->pin();
    setSvg(pin ? QStringLiteral(":/assets/pinned.svg") : QStringLiteral(":/assets/unpinned.svg"));
    setToolTip(translate(pin ? QStringLiteral("Unpin Toolbar") : QStringLiteral("Pin Toolbar")));
    if (pin) setColors(QColor::fromRgba(ToolbarTheme::kActiveColor), QColor::fromRgba(ToolbarTheme::kActiveHoverColor));
    else setColors(QColor::fromRgba(ToolbarTheme::kInactiveColor), QColor::fromRgba(ToolbarTheme::kInactiveHoverColor));
}

// ---- RemoteToolbar ----

RemoteToolbar::RemoteToolbar(WindowContext& ctx, QString peerId, FFI* ffi, ToolbarState* state, Registrar registrar,
                             Remover remover, QList<ToolbarMenuSlot> menus, QWidget* parent)
    : QWidget(parent), _ctx(ctx), _peerId(std::move(peerId)), _ffi(ffi), _state(state), _remover(std::move(remover)),
      _menus(std::move(menus)) {
    setObjectName(QStringLiteral("remoteToolbar"));
    _autoHide = new ToolbarAutoHide(ctx.clock(), state, &_dragging, this);

    _bar = new BarFrame(this);
    _scroll = new BarScroll(_bar);
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("toolbarBarRow"));
    _barRow = new QHBoxLayout(_row);
    _barRow->setContentsMargins(4, 0, 4, 0);
    _barRow->setSpacing(0);
    // SetFixedSize makes the row exactly as large as its layout's size hint, so barSize can
    // measure it through `_barRow->sizeHint()`. Any change to the buttons posts a LayoutRequest to
    // the row, which the event filter turns into a relayout.
    _barRow->setSizeConstraint(QLayout::SetFixedSize);
    _pin = new PinMenu(state, _row);
    _barRow->addWidget(_pin);
    _scroll->setWidget(_row);
    _row->setAutoFillBackground(false);  // the bar's frame shows through
    // A button that shows or hides itself later changes the row: the bar follows its width.
    _row->installEventFilter(this);
    // Each watched observable rebuilds every slot, not only the slot that watches it.
    rebuildSlots();
    for (const ToolbarMenuSlot& slot : _menus) {
        for (const QPointer<ObservableBase>& w : slot.watch) {
            if (w) QObject::connect(w, &ObservableBase::changed, this, &RemoteToolbar::rebuildSlots);
        }
    }

    // Without an FFI the handle gets a null session id.
    const QUuid sid = _ffi ? _ffi->sessionId : QUuid();
    _handle = new DraggableShowHide(
        ctx, sid, &_position, &_dragging, state, [this](bool v) { _setFullscreen(v); }, [this] { _minimize(); }, this);
    // While the handle is dragged, its left edge comes from the drag itself; a `_dragX` of 0 or
    // more overrides the stored position in layoutContents.
    QObject::connect(_handle, &DraggableShowHide::dragOffset, this, [this](int x) {
        _dragX = x;
        relayout();
    });

    if (state) QObject::connect(&state->show, &ObservableBase::changed, this, &RemoteToolbar::onShowChanged);
    QObject::connect(&_dragging, &ObservableBase::changed, this, [this] {
        // The value -1 hands the handle back to `_position` once the drag is over.
        if (!_dragging.value()) _dragX = -1;
        onShowChanged();
    });
    QObject::connect(&_position, &ObservableBase::changed, this, &RemoteToolbar::onShowChanged);
    QObject::connect(&ctx.state().fullscreen, &ObservableBase::changed, this, &RemoteToolbar::relayout);

    // The listener holds only a QPointer to the auto-hide, so a call that comes after the
    // auto-hide is gone does nothing. The destructor removes the listener through `_remover`,
    // under the same key `this`.
    if (registrar) registrar(this, [self = QPointer<ToolbarAutoHide>(_autoHide)](bool entered) {
            if (self) self->onPointerOverImage(entered);
        });
    // Resizes of the parent are watched so the toolbar keeps spanning its width; event() moves
    // this filter when the parent changes.
    if (parent) parent->installEventFilter(this);
    // The stored position arrives later; until then the handle stands at the default of 0.5, the
    // middle of the edge.
    spawn(readPosition(this), QStringLiteral("read the toolbar position"));
    onShowChanged();
}

RemoteToolbar::~RemoteToolbar() {
    if (_remover) _remover(this);
}

QCoro::Task<> RemoteToolbar::readPosition(QPointer<RemoteToolbar> self) {
    // The QPointer is checked again after the await, because the toolbar may be deleted while the
    // read is still pending.
    if (!self || !self->_ffi) co_return;
    const double p = co_await readToolbarDragPosition(&self->_ctx, self->_ffi->sessionId);
    if (self) self->_position.set(p);
}

void RemoteToolbar::triggerAutoHide() { _autoHide->triggerAutoHide(); }

void RemoteToolbar::_setFullscreen(bool value) { _ctx.state().setFullscreen(value); }

void RemoteToolbar::_minimize() {
    if (WindowControl* control = windowControlOf(_ctx)) control->minimize();
}

void RemoteToolbar::rebuildSlots() {
    // Removed widgets are hidden at once but deleted through the event loop, so a rebuild reached
    // from inside one of them does not delete it while it is still running.
    for (QWidget* w : std::as_const(_slotWidgets)) {
        _barRow->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    _slotWidgets.clear();
    for (const ToolbarMenuSlot& slot : _menus) {
        // A slot with no `visible` is always built; a slot with no `make`, or whose `make` returns
        // null, adds nothing.
        if (slot.visible && !slot.visible()) continue;
        if (!slot.make) continue;
        QWidget* w = slot.make(*this);
        if (!w) continue;
        // A button that hid itself (no permission for it) stays hidden until it shows itself.
        const bool hiddenByItself = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
        // The hidden state is read before setParent, because setParent hides a widget as part of
        // changing its parent. WA_WState_ExplicitShowHide tells a widget that called hide() apart
        // from one that was simply never shown.
        w->setParent(_row);
        if (w->objectName().isEmpty()) w->setObjectName(QStringLiteral("toolbarMenu_") + slot.key);
        _barRow->addWidget(w);
        w->setVisible(!hiddenByItself);
        _slotWidgets << w;
    }
    relayout();
}

void RemoteToolbar::onShowChanged() {
    const bool shown = _state && _state->show.value();
    _bar->setVisible(shown);
    // The handle is always visible; only the bar follows `show`, so a collapsed toolbar still
    // leaves the handle to open it again.
    _handle->setVisible(true);
    relayout();
    // Auto-hide starts only on a shown bar that is not being dragged; the end of a drag calls this
    // method again and starts it then.
    if (shown && !_dragging.value()) triggerAutoHide();
}

QSize RemoteToolbar::barSize(int available) const {
    const bool shown = _state && _state->show.value();
    if (!shown) return QSize(0, 0);
    // The buttons' row, framed by one pixel; no wider than the toolbar, with the thin scroll bar
    // below the buttons when they do not fit.
    const QSize row = _barRow->sizeHint();
    // Example: a 300-pixel row in a 200-pixel tab overflows, giving width 200 and height row + 2 +
    // 6; in a 400-pixel tab it gives width 302 and height row + 2.
    available = std::max(0, available);
    const bool overflow = row.width() + 2 > available;
    const int w = std::min(row.width() + 2, available);
    return {w, row.height() + 2 + (overflow ? BarScroll::kScrollBarHeight : 0)};
}

void RemoteToolbar::relayout() {
    QWidget* host = parentWidget();
    if (!host || !_handle) return;
    // The toolbar always covers the parent's full width from its top-left corner; only the mask
    // set in layoutContents keeps the unused parts from catching the pointer.
    const int barHeight = barSize(host->width()).height();
    _handle->adjustSize();
    setGeometry(0, 0, host->width(), barHeight + _handle->sizeHint().height());
    layoutContents();
}

void RemoteToolbar::layoutContents() {
    if (!_handle) return;
    const bool shown = _state && _state->show.value();
    const int width = this->width();
    const QSize bar = barSize(width);
    _handle->adjustSize();
    const QSize handleSize = _handle->sizeHint();
    if (shown) {
        // Centring example: a 302-pixel bar in an 800-pixel toolbar starts at x = (800 - 302) / 2
        // = 249.
        _bar->setGeometry((width - bar.width()) / 2, 0, bar.width(), bar.height());
        _row->adjustSize();
        // The scroll area sits inside the 1-pixel border, so the frame's line stays visible around
        // the row.
        _scroll->setGeometry(1, 1, bar.width() - 2, bar.height() - 2);
    }
    // `free` is the range the handle's left edge may move in. Example: width 800, a 100-pixel
    // handle and position 0.5 give x = lround(0.5 * 700) = 350. The clamp keeps a drag offset or
    // an older position inside the toolbar.
    const int free = std::max(0, width - handleSize.width());
    int x = _dragX >= 0 ? _dragX : static_cast<int>(std::lround(_position.value() * free));
    x = std::clamp(x, 0, free);
    _handle->setGeometry(x, bar.height(), handleSize.width(), handleSize.height());
    // Only the handle and a shown bar belong to the mask, so clicks anywhere else pass through to
    // the widget below.
    QRegion mask(_handle->geometry());
    if (shown) mask += _bar->geometry();
    setMask(mask);
    // raise keeps the toolbar above its siblings in the parent after each layout.
    raise();
}

bool RemoteToolbar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
    // A new style or polish can change the buttons' size hints, so the sizes are worked out again.
    case QEvent::StyleChange: relayout(); break;
    // The toolbar is usually made before the page takes it: it follows the parent it gets.
    case QEvent::ParentAboutToChange:
        // The filter leaves the old parent before the switch, so that parent's resizes stop
        // driving relayout.
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        if (parentWidget()) {
            parentWidget()->installEventFilter(this);
            relayout();
        }
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool RemoteToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
    // A LayoutRequest on the row means a button appeared, disappeared or changed size, so the
    // bar's width is measured again.
    if (watched == _row && event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::eventFilter(watched, event);
}

void RemoteToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize only places the bar, the handle and the mask again at the new width; the toolbar's
    // own geometry is left as it is.
    layoutContents();
}

QSize RemoteToolbar::sizeHint() const {
    const int handleHeight = _handle ? _handle->sizeHint().height() : 0;
    // Before it has a parent, the toolbar measures against its own width.
    const int width = parentWidget() ? parentWidget()->width() : this->width();
    return {width, barSize(width).height() + handleHeight};
}
