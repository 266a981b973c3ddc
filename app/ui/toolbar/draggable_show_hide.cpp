/*
 * Builds and runs the toolbar's handle: a grip label and three HandleButtons in a row, painted as
 * a panel with square top corners and rounded bottom corners. The constructor reads the drag
 * bounds from the core, wires the buttons to the given callbacks and subscribes refresh to the
 * full-screen and show flags. The grip's mouse events reach eventFilter, which turns them into
 * dragStart, dragMove and dragEnd. Moves emit dragOffset so the parent can place the handle; the
 * drop computes, stores and publishes the new position and clears the dragging flag.
 */
#include "ui/toolbar/draggable_show_hide.h"

#include "bridge/kestrine.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/state_model.h"
#include "ui/toolbar/toolbar_items.h"
#include "ui/pictures.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A small flat icon button of the handle.
class HandleButton : public IconMenuButton {
public:
    // The base gets transparent colours because paintEvent below draws the hover box and the icon
    // itself.
    HandleButton(const QString& name, const QString& svg, std::function<void()> onPressed, QWidget* parent)
        : IconMenuButton(svg, QString(), Qt::transparent, Qt::transparent, std::move(onPressed), parent, 0, 0, 20) {
        setObjectName(name);
        setFixedSize(20, ToolbarTheme::kHandleHeight);
    }
    QSize sizeHint() const override { return {20, ToolbarTheme::kHandleHeight}; }

protected:
    // On hover a rounded box inset one pixel is filled with the theme's hover colour. The SVG is
    // rendered at 32 pixels, twice the icon size, tinted with the theme's text colour and drawn
    // scaled into a centred 16-pixel square.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData& t = MyTheme::of(this);
        if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
            p.fillPath(path, t.hover);
        }
        const int icon = 16;
        const QPixmap pm = svgColor(renderSvg(svg(), icon * 2), t.textColor);
        p.drawPixmap(QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), pm, pm.rect());
    }
};

}  // namespace

DraggableShowHide::DraggableShowHide(WindowContext& ctx, QUuid sessionId, Observable<double>* position, Observable<bool>* dragging,
                                     ToolbarState* state, std::function<void(bool)> setFullscreen, std::function<void()> minimize,
                                     QWidget* parent)
    : QWidget(parent), _ctx(ctx), _sessionId(sessionId), _position(position), _dragging(dragging), _state(state),
      _setFullscreen(std::move(setFullscreen)), _minimize(std::move(minimize)) {
    setObjectName(QStringLiteral("toolbarHandle"));
    setAttribute(Qt::WA_StyledBackground, false);
    // A failure to read the bounds is only logged, and _bounds keeps its default value.
    try {
        _bounds = readToolbarDragBounds(ctx.core());
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to read the toolbar bounds: ") + QString::fromUtf8(e.what());
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    _grip = new QLabel(this);
    _grip->setObjectName(QStringLiteral("toolbarDragGrip"));
    _grip->setFixedSize(20, ToolbarTheme::kHandleHeight);
    _grip->setCursor(Qt::SizeHorCursor);
    // The grip handles no clicks itself; its mouse events go to eventFilter, which turns them into
    // a drag.
    _grip->installEventFilter(this);
    row->addWidget(_grip);
    // The full-screen and show/hide buttons start without an icon; refresh, called at the end,
    // picks one for the current state.
    _fullscreen = new HandleButton(QStringLiteral("toolbarFullscreen"), QString(), [this] {
        if (_setFullscreen) _setFullscreen(!_ctx.state().fullscreen());
    }, this);
    row->addWidget(_fullscreen);
    _minimizeButton = new HandleButton(QStringLiteral("toolbarMinimize"), QStringLiteral(":/assets/minimize.svg"), [this] {
        if (_minimize) _minimize();
    }, this);
    row->addWidget(_minimizeButton);
    _showHide = new HandleButton(QStringLiteral("toolbarShowHide"), QString(), [this] {
        // refresh runs here directly; when _state exists, the change of its show flag also
        // triggers it through the connection below.
        if (_state) _state->switchShow(_sessionId);
        refresh();
    }, this);
    row->addWidget(_showHide);
    setFixedHeight(ToolbarTheme::kHandleHeight);

    QObject::connect(&ctx.state().fullscreen, &ObservableBase::changed, this, &DraggableShowHide::refresh);
    // With no _state the show/hide button always shows the "Show Toolbar" arrow, and pressing it
    // only refreshes.
    if (_state) QObject::connect(&_state->show, &ObservableBase::changed, this, &DraggableShowHide::refresh);
    refresh();
}

void DraggableShowHide::refresh() {
    const bool full = _ctx.state().fullscreen();
    _fullscreen->setSvg(full ? QStringLiteral(":/assets/fullscreen_exit.svg") : QStringLiteral(":/assets/fullscreen.svg"));
    _fullscreen->setToolTip(translate(full ? QStringLiteral("Exit Fullscreen") : QStringLiteral("Fullscreen")));
    _minimizeButton->setToolTip(translate(QStringLiteral("Minimize")));
    // Minimise is offered only in full screen.
    _minimizeButton->setVisible(full);
    const bool shown = _state && _state->show.value();
    _showHide->setSvg(shown ? QStringLiteral(":/assets/arrow_up.svg") : QStringLiteral(":/assets/arrow_down.svg"));
    _showHide->setToolTip(translate(shown ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar")));
    // adjustSize picks up sizeHint, which grows by 22 pixels while the minimise button is visible.
    adjustSize();
    update();
}

QSize DraggableShowHide::sizeHint() const {
    // Margins 6+6, three 20-pixel widgets and two 2-pixel gaps give 76. Full screen adds the
    // minimise button and one more gap, 22, giving 98.
    int w = 12 + 20 + 2 + 20 + 2 + 20;
    if (_ctx.state().fullscreen()) w += 22;
    return {w, ToolbarTheme::kHandleHeight};
}

void DraggableShowHide::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& t = MyTheme::of(this);
    // Square top corners, bottom corners of radius 5.
    const QRectF r = QRectF(rect()).adjusted(0.5, -0.5, -0.5, -0.5);
    const double rad = ToolbarTheme::kHandleRadius;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - rad);
    // Each quadTo uses the corner itself as the control point, rounding the corner over
    // kHandleRadius pixels.
    path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
    path.lineTo(r.left() + rad, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
    path.closeSubpath();
    p.fillPath(path, t.popupMenuColor);
    p.setPen(QPen(t.colors.toolbarBorder, 1));
    p.drawPath(path);
    // The grip.
    const QPixmap grip = svgColor(renderSvg(QStringLiteral(":/assets/drag_indicator.svg"), 32), t.colors.dragIndicator);
    const QRect g = _grip->geometry();
    p.drawPixmap(QRectF(g.center().x() - 8, g.center().y() - 8, 16, 16), grip, grip.rect());
}

bool DraggableShowHide::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _grip) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) dragStart(me->globalPosition().toPoint());
            // Every press, move and release on the grip is consumed. Moves and releases act only
            // while the dragging flag is set, so a right press or a stray release does nothing.
            return true;
        }
        case QEvent::MouseMove:
            if (_dragging && _dragging->value()) dragMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            if (_dragging && _dragging->value()) dragEnd(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DraggableShowHide::dragStart(QPoint globalPos) {
    _dragStartGlobal = globalPos;
    // The start point, corner and size are kept so each move is measured from where the drag
    // began, not accumulated.
    _startTopLeftGlobal = mapToGlobal(QPoint(0, 0));
    _startSize = size();
    if (_dragging) _dragging->set(true);
}

void DraggableShowHide::dragMove(QPoint globalPos) {
    if (!parentWidget()) return;
    // Only the horizontal offset counts, so the handle stays on the top edge. Example: the grip is
    // taken at x 500 and the pointer is now at 530, so a corner that started at global x 300 is
    // reported at 330, mapped into parent coordinates.
    const QPoint topLeft = _startTopLeftGlobal + QPoint(globalPos.x() - _dragStartGlobal.x(), 0);
    Q_EMIT dragOffset(parentWidget()->mapFromGlobal(topLeft).x());
}

void DraggableShowHide::dragEnd(QPoint globalPos) {
    // The pointer's horizontal travel, the window width, the current position (0.5 without one)
    // and the handle width at the start go with the bounds to toolbarDragEndPosition. The result
    // is stored for the session before the observable is set and dragging is cleared.
    const int dx = globalPos.x() - _dragStartGlobal.x();
    const double windowWidth = window() ? window()->width() : 0;
    const double position = _position ? _position->value() : 0.5;
    const double next = toolbarDragEndPosition(position, dx, windowWidth, _startSize.width(), _bounds);
    storeToolbarDragPosition(_ctx, _sessionId, next);
    if (_position) _position->set(next);
    if (_dragging) _dragging->set(false);
}
