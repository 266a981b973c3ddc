/*
 * Sizes, places and builds the floating bar with back, home, recent-apps and hide buttons; only
 * the bar itself takes the pointer. Each resize runs relayout, which keeps the position inside the
 * window, lays the four buttons side by side and sets the mask. Dragging moves the position and
 * runs relayout too. Position changes go out through positionChanged, and the first three buttons
 * call the session's input model through the FFI pointer.
 */
#include "ui/widgets/mobile_actions_entry.h"

#include "models/windows/desktop_tab_controller.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

// ---- Mobile-actions bar ----

double mobileActionsScale(double canvasScale) { return std::max(0.85, canvasScale * 2); }

QPointF placeMobileActions(const QPointF& stored, const QSizeF& window, double scale) {
    const double w = kMobileActionsWidth * scale;
    const double h = kMobileActionsHeight * scale;
    // Example: a never-set bar in an 800x600 window at scale 1 goes to (300, 475).
    if (stored == kInvalidDraggablePosition) return QPointF((window.width() - w) / 2, window.height() - 125 * scale);
    double x = stored.x();
    double y = stored.y();
    // Example: a stored (700, 580) in the same window becomes (600, 527), so the bar stays left of
    // 800 and 28 px above the bottom.
    if (x + w > window.width()) x = window.width() - w;
    if (y + h > window.height() - 28) y = window.height() - 28 - h;
    // The left and top checks come last, so a window smaller than the bar pins it to the top-left
    // corner.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return QPointF(x, y);
}

MobileActionsEntry::MobileActionsEntry(std::function<void()> hide, FFI* ffi, QPointF position, QWidget* parent)
    : QWidget(parent), _ffi(ffi), _hide(std::move(hide)), _position(position) {
    setObjectName(QStringLiteral("mobileActions"));
    setAttribute(Qt::WA_TranslucentBackground);
    struct Action {
        const char* name;
        const char* glyph;
        std::function<void()> run;
    };
    // The actions hold a guarded pointer and also check _ffi, so a click after either is gone does
    // nothing.
    QPointer<MobileActionsEntry> self(this);
    const QList<Action> actions = {
        {"back", "\u25C1", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileBack(); }},
        {"home", "\u25CB", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileHome(); }},
        {"apps", "\u25A1", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileApps(); }},
        {"hide", "\u2304", [self] { if (self && self->_hide) self->_hide(); }},
    };
    for (const Action& a : actions) {
        auto* b = new QPushButton(QString::fromUtf8(a.glyph), this);
        b->setObjectName(QStringLiteral("mobileAction_") + QLatin1String(a.name));
        b->setProperty("kind", QStringLiteral("text"));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
        connect(b, &QPushButton::clicked, this, a.run);
        _buttons << b;
    }
}

double MobileActionsEntry::scale() const {
    const double canvasScale = _ffi ? _ffi->canvasModel->scale : 1.0;
    return mobileActionsScale(canvasScale);
}

QRectF MobileActionsEntry::barRect() const {
    const double s = scale();
    return QRectF(_position, QSizeF(kMobileActionsWidth * s, kMobileActionsHeight * s));
}

void MobileActionsEntry::relayout() {
    // The first resize places a never-set bar at the bottom centre and reports that position.
    const QPointF placed = placeMobileActions(_position, QSizeF(size()), scale());
    if (placed != _position) {
        _position = placed;
        Q_EMIT positionChanged(_position);
    }
    const QRect bar = barRect().toAlignedRect();
    const int n = static_cast<int>(_buttons.size());
    // Example: a 200 px bar splits into four 50 px buttons; any remainder stays uncovered at the
    // right end.
    const int bw = bar.width() / n;
    QFont f = font();
    // The glyph size follows the scale: 20 px at scale 1, 17 px at the smallest scale of 0.85.
    f.setPixelSize(std::max(10, static_cast<int>(20 * scale())));
    for (int i = 0; i < n; ++i) {
        _buttons[i]->setFont(f);
        _buttons[i]->setGeometry(bar.left() + i * bw, bar.top(), bw, bar.height());
    }
    // Only the bar takes the pointer.
    setMask(QRegion(bar));
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->entryMaskChanged();
    update();
}

void MobileActionsEntry::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MobileActionsEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF bar = barRect();
    // A corner radius of half the height draws the bar as a pill.
    path.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.fillPath(path, QColor(0, 0, 0, 0xB3));
}

void MobileActionsEntry::mousePressEvent(QMouseEvent* event) {
    // Keeps the pointer's offset from the bar's corner so the grabbed point stays under the
    // pointer; a press outside the bar starts no drag.
    if (barRect().contains(event->position())) _dragFrom = event->position() - _position;
}

void MobileActionsEntry::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragFrom) return;
    _position = event->position() - *_dragFrom;
    // relayout pulls the dragged position back inside the window before it is reported.
    relayout();
    Q_EMIT positionChanged(_position);
}

void MobileActionsEntry::mouseReleaseEvent(QMouseEvent*) { _dragFrom.reset(); }

QWidget* makeMobileActionsOverlayEntry(std::function<void()> hide, FFI* ffi) {
    return new MobileActionsEntry(std::move(hide), ffi);
}
