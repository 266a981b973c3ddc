/*
 * Floating windows that sit over a remote page and follow the user's drags, plus the Android
 * action bar built on them. A Draggable owns one content widget, which its builder makes and feeds
 * with drag deltas. It places that widget at the stored DraggableKeyPosition and masks itself to
 * that rectangle. Each drag step is clamped to the view and written back to the position; the
 * position's change signal then triggers the relayout. The mobile bar is a Draggable whose content
 * is a card of four icon buttons. A filter object re-places and rescales the bar whenever the bar
 * or the canvas changes size.
 */
#include "ui/session/draggable.h"

#include "models/display/canvas_model.h"
#include "models/cm/chat_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "ui/dialogs/overlay_host.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

Draggable::Draggable(bool checkKeyboard, DraggableKeyPosition& position, double width, double height,
                     ChatModel* chatModel, Builder builder, QWidget* parent)
    : QWidget(parent),
      _checkKeyboardOn(checkKeyboard),
      _position(&position),
      _width(width),
      _height(height),
      _chatModel(chatModel) {
    setObjectName(QStringLiteral("draggable"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The pan callback can outlive this widget inside the content, so it only forwards while the
    // Draggable still exists.
    QPointer<Draggable> self(this);
    _child = builder ? builder(this, [self](QPointF d) {
        if (self) self->_onPanUpdate(d);
    })
                     : new QWidget;
    // A builder may return an unparented widget; re-parenting here makes the Draggable own the
    // content either way.
    _child->setParent(this);
    // Every position update, whether from a drag, from the keyboard logic or from outside, ends in
    // relayout through this signal, so the callers below never relayout themselves.
    connect(&position, &DraggableKeyPosition::changed, this, [this] { relayout(); });
    relayout();
}

QRectF Draggable::windowRect() const {
    return _position ? QRectF(_position->pos(), QSizeF(_width, _height)) : QRectF();
}

void Draggable::setWindowSize(double width, double height) {
    _width = width;
    _height = height;
    relayout();
}

void Draggable::_onPanUpdate(QPointF d) {
    if (!_position) return;
    const QSizeF view(size());
    // The right or bottom check runs first and wins, so a window larger than the view is pinned to
    // the far edge, even at a negative coordinate. Example: view 800 wide, window 200, x 580 plus
    // a delta of 50 gives 630, which is clamped to 600.
    double x = _position->pos().x() + d.x();
    if (x + _width > view.width()) x = view.width() - _width;
    else if (x < 0) x = 0;
    double y = _position->pos().y() + d.y();
    if (y + _height > view.height()) y = view.height() - _height;
    else if (y < 0) y = 0;
    _position->update(QPointF(x, y));
    // The chat model gets the clamped position as stored, not the raw drag result.
    if (_chatModel) _chatModel->setChatWindowPosition(_position->pos());
}

void Draggable::_checkKeyboard(double bottom) {
    if (!_position) return;
    // Example with a view 800 high, a window 200 high and y 500: the first call with bottom 300
    // only saves y 500. A later call with bottom 300 finds 300 + 200 + 500 = 1000 > 800 and lifts
    // y to 300. When bottom drops back to 0, y returns to 500.
    const bool visible = bottom != 0;
    if (!_keyboardVisible && visible) _savedY = _position->pos().y();
    // This restores only on the visible-to-hidden transition. Repeated zero calls, such as those
    // from resizeEvent, leave the position alone.
    if (_lastBottom > 0 && bottom == 0) _position->update(QPointF(_position->pos().x(), _savedY));
    if (_keyboardVisible && visible && bottom + _height + _position->pos().y() > height())
        _position->update(QPointF(_position->pos().x(), height() - (bottom + _height)));
    _keyboardVisible = visible;
    _lastBottom = bottom;
}

void Draggable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A desktop window has no soft keyboard: nothing of the view is ever hidden below.
    if (_checkKeyboardOn) _checkKeyboard(0);
    relayout();
}

void Draggable::relayout() {
    const QRect r = windowRect().toRect();
    _child->setGeometry(r);
    // Only the window takes the pointer.
    setMask(QRegion(r));
    // The overlay host is told whenever the mask changes, because it combines the entries' masks.
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->entryMaskChanged();
}

namespace {

enum class BarIcon { back, home, recent, hide };

// A white icon button of the bar with a round hover splash.
class BarButton : public QWidget {
public:
    BarButton(BarIcon icon, std::function<void()> action, QWidget* parent) : QWidget(parent), _icon(icon), _action(std::move(action)) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // These names are indexed by BarIcon's value, so their order must match the enum's order:
        // back, home, recent, hide.
        static const char* names[] = {"mobileActionBack", "mobileActionHome", "mobileActionRecent", "mobileActionHide"};
        setObjectName(QString::fromLatin1(names[static_cast<int>(icon)]));
    }
    void setIconSize(double size) {
        _iconSize = size;
        update();
    }

protected:
    void enterEvent(QEnterEvent*) override { _hover = true; update(); }
    // Leaving clears the pressed state, so a press that is dragged off the button never runs the
    // action.
    void leaveEvent(QEvent*) override { _hover = false; _down = false; update(); }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        _down = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // The action runs only for a release inside the button that follows a press on it.
        const bool run = _down && rect().contains(e->position().toPoint());
        _down = false;
        update();
        if (run && _action) _action();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (_hover || _down) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, _down ? 70 : 40));
            // The splash is brighter while pressed (alpha 70) than on hover (40), and its radius
            // is capped at 20 px.
            const double r = std::min(20.0, std::min(width(), height()) / 2.0);
            p.drawEllipse(c, r, r);
        }
        const double s = _iconSize;
        // At bar scale 1 the icon is 24 px, so u is 1 and the strokes are 2 px wide. At scale 2
        // the icon is 48 px and the strokes 4 px.
        const double u = s / 24.0;  // one unit of a 24-unit icon grid
        QPen pen(Qt::white, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.translate(c - QPointF(s / 2, s / 2));
        switch (_icon) {
        case BarIcon::back: {
            p.drawLine(QPointF(19 * u, 12 * u), QPointF(5 * u, 12 * u));
            p.drawPolyline(QPolygonF({QPointF(11 * u, 6 * u), QPointF(5 * u, 12 * u), QPointF(11 * u, 18 * u)}));
            break;
        }
        case BarIcon::home: {
            QPainterPath path;
            path.moveTo(3 * u, 11 * u);
            path.lineTo(12 * u, 3.5 * u);
            path.lineTo(21 * u, 11 * u);
            path.moveTo(5.5 * u, 9.5 * u);
            path.lineTo(5.5 * u, 20 * u);
            path.lineTo(18.5 * u, 20 * u);
            path.lineTo(18.5 * u, 9.5 * u);
            path.moveTo(10 * u, 20 * u);
            path.lineTo(10 * u, 14 * u);
            path.lineTo(14 * u, 14 * u);
            path.lineTo(14 * u, 20 * u);
            p.drawPath(path);
            break;
        }
        case BarIcon::recent: {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            for (double x : {5.0, 12.0, 19.0}) p.drawEllipse(QPointF(x * u, 12 * u), 2 * u, 2 * u);
            break;
        }
        case BarIcon::hide:
            p.drawPolyline(QPolygonF({QPointF(6 * u, 9 * u), QPointF(12 * u, 15 * u), QPointF(18 * u, 9 * u)}));
            break;
        }
    }

private:
    BarIcon _icon;
    std::function<void()> _action;
    double _iconSize = 24;
    bool _hover = false;
    bool _down = false;
};

// The bar itself: a drag-sensitive rounded, translucent card with the four buttons spread in
// one row and a divider before the last.
class MobileActionsBar : public QWidget {
public:
    MobileActionsBar(const DraggableMobileActions::Actions& actions, Draggable::PanHandler onPan)
        : _onPan(std::move(onPan)) {
        setObjectName(QStringLiteral("mobileActionsBar"));
        setAttribute(Qt::WA_TranslucentBackground);
        _row = new QHBoxLayout(this);
        _row->setContentsMargins(0, 0, 0, 0);
        _row->setSpacing(0);
        auto add = [this](BarIcon icon, const std::function<void()>& action) {
            auto* b = new BarButton(icon, action, this);
            _buttons << b;
            // A stretch of 1 gives each button an equal share of the row. The divider added below
            // keeps its fixed 2 px.
            _row->addWidget(b, 1);
        };
        add(BarIcon::back, actions.onBackPressed);
        add(BarIcon::home, actions.onHomePressed);
        add(BarIcon::recent, actions.onRecentPressed);
        _divider = new QWidget(this);
        _divider->setObjectName(QStringLiteral("mobileActionsDivider"));
        _divider->setFixedWidth(2);
        _divider->setAttribute(Qt::WA_TransparentForMouseEvents);
        _row->addWidget(_divider);
        add(BarIcon::hide, actions.onHidePressed);
        // The bar filters its buttons' events, so a drag that starts on a button moves the bar
        // instead of staying with the button.
        for (BarButton* b : _buttons) b->installEventFilter(this);
    }

    void setScale(double scale) {
        _scale = scale;
        // Icons are sized from the unscaled 24 px base, so repeated calls do not compound the
        // scale.
        for (BarButton* b : _buttons) b->setIconSize(24 * scale);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double r = 15 * _scale;
        path.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(path, QColor(0, 0, 0, 0x99));
        // The divider: 2 wide, 10 clear of the top and the bottom.
        const QRect d = _divider->geometry();
        p.fillRect(QRectF(d.x(), 10, 2, std::max(0, height() - 20)), QColor(255, 255, 255, 0x99));
    }
    // A drag that starts on the card or on a button moves the bar; a plain press still presses.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if ((me->buttons() & Qt::LeftButton) && _dragFrom) {
                dragTo(me->globalPosition());
                // Below the drag threshold the move still reaches the button. Once dragging, moves
                // are consumed.
                return _dragging;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            _dragFrom = static_cast<QMouseEvent*>(event)->globalPosition();
            _dragging = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const bool wasDragging = _dragging;
            _dragFrom.reset();
            _dragging = false;
            if (wasDragging) {
                // A drag is no press of the button it started on.
                if (auto* b = dynamic_cast<BarButton*>(watched)) {
                    QEvent leave(QEvent::Leave);
                    // A synthetic Leave clears the button's pressed state. The release itself is
                    // consumed, so the button's action does not run.
                    QCoreApplication::sendEvent(b, &leave);
                }
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        _dragFrom = e->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_dragFrom) dragTo(e->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        _dragFrom.reset();
        _dragging = false;
    }

private:
    void dragTo(QPointF global) {
        const QPointF d = global - *_dragFrom;
        // A 3 px Manhattan threshold separates a press from a drag. From (100,100), a move to
        // (101,101) counts 2 and is ignored; a move to (102,102) counts 4, starts the drag and
        // passes (2,2).
        if (!_dragging && d.manhattanLength() < 3) return;
        _dragging = true;
        // The anchor moves to the current point, so every later delta is incremental rather than
        // measured from the press.
        _dragFrom = global;
        if (_onPan) _onPan(d);
    }

    Draggable::PanHandler _onPan;
    QHBoxLayout* _row = nullptr;
    QWidget* _divider = nullptr;
    QList<BarButton*> _buttons;
    double _scale = 1;
    std::optional<QPointF> _dragFrom;
    bool _dragging = false;
};

}  // namespace

DraggableMobileActions::DraggableMobileActions(double scale, DraggableKeyPosition& position, Actions actions,
                                               QWidget* parent)
    : Draggable(false, position, kWidth * scale, kHeight * scale, nullptr,
                [actions](Draggable*, PanHandler onPan) { return new MobileActionsBar(actions, std::move(onPan)); },
                parent),
      _scale(scale) {
    setObjectName(QStringLiteral("draggableMobileActions"));
    // This cast relies on the builder above, which always makes a MobileActionsBar.
    static_cast<MobileActionsBar*>(child())->setScale(scale);
}

void DraggableMobileActions::setScale(double scale) {
    _scale = scale;
    static_cast<MobileActionsBar*>(child())->setScale(scale);
    // The window size follows the scale: at scale 2 the bar is 400 × 90.
    setWindowSize(kWidth * scale, kHeight * scale);
}

// Example: a canvas scale of 0.3 gives 0.6, which is raised to 0.85. A canvas scale of 1 gives 2.
double DraggableMobileActions::barScale(double canvasScale) { return std::max(0.85, 2 * canvasScale); }

double DraggableMobileActions::place(DraggableKeyPosition& position, double canvasScale, QSizeF view) {
    const double scale = barScale(canvasScale);
    if (position.isInvalid())
        position.update(QPointF((view.width() - kWidth * scale) / 2, view.height() - 125 * scale));
    else
        position.tryAdjust(kWidth, kHeight, scale, view);
    return scale;
}

namespace {

// Re-places the bar whenever the page it covers changes size.
class PlaceOnResize : public QObject {
public:
    // Parented to the bar, the placer is deleted with it. This also ends the canvas connection
    // that uses the placer as its context.
    PlaceOnResize(DraggableMobileActions* bar, FFI& ffi) : QObject(bar), _bar(bar), _ffi(&ffi) {}

    void place() {
        // An empty size means the bar has not been laid out yet, and there is no view to place it
        // in.
        if (!_bar || _bar->size().isEmpty()) return;
        const double canvasScale = _ffi && _ffi->canvasModel ? _ffi->canvasModel->scale : 1.0;
        const double scale = DraggableMobileActions::place(_bar->position(), canvasScale, QSizeF(_bar->size()));
        // The bar is rescaled only when the scale actually changed, which spares a relayout on
        // most resizes.
        if (scale != _bar->scale()) _bar->setScale(scale);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _bar && event->type() == QEvent::Resize) place();
        // Returning false lets the resize go on to Draggable::resizeEvent after the bar is placed.
        return false;
    }

private:
    QPointer<DraggableMobileActions> _bar;
    QPointer<FFI> _ffi;
};

}  // namespace

DraggableMobileActions* makeDraggableMobileActions(FFI& ffi, DraggableKeyPosition& position,
                                                   std::function<void()> hide, QWidget* parent) {
    // The actions hold a guarded pointer, so a press after the FFI is gone does nothing.
    QPointer<FFI> f(&ffi);
    DraggableMobileActions::Actions actions{
        [f] { if (f && f->inputModel) f->inputModel->onMobileBack(); },
        [f] { if (f && f->inputModel) f->inputModel->onMobileHome(); },
        [f] { if (f && f->inputModel) f->inputModel->onMobileApps(); },
        std::move(hide),
    };
    const double canvasScale = ffi.canvasModel ? ffi.canvasModel->scale : 1.0;
    auto* bar = new DraggableMobileActions(DraggableMobileActions::barScale(canvasScale), position, actions, parent);
    auto* placer = new PlaceOnResize(bar, ffi);
    bar->installEventFilter(placer);
    // A change to the canvas model re-places the bar even when the page size stays the same.
    if (ffi.canvasModel) QObject::connect(ffi.canvasModel.get(), &CanvasModel::changed, placer, [placer] { placer->place(); });
    return bar;
}
