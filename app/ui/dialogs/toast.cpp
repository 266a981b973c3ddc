/*
 * Shows short-lived text bubbles as pointer pass-through entries on a window's OverlayHost, each
 * removed by the window's clock after kToastDurationMs. An entry fills the host but masks itself
 * to its bubble, so the host takes no input outside it. The bubble sits low in the window and is
 * pushed up above any shown widget marked with keepClearOfToasts. It lays itself out again
 * whenever such a widget moves, resizes, shows or hides.
 */
#include "ui/dialogs/toast.h"

#include "ui/window_widget.h"

#include "foundation/clock.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_host.h"
#include "foundation/window_context.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
constexpr int kFontPixelSize = 18;
constexpr int kPadH = 20;
constexpr int kPadV = 5;
constexpr qreal kRadius = 20;
// Vertical alignment 0.8 on a scale from -1 (top) to 1 (bottom).
constexpr qreal kAlignY = 0.8;
// The space left between a toast and a widget it keeps clear of.
constexpr int kClearance = 12;
// Marks widgets a toast must stay clear of; watchKeptClear reads it from the host's target and its
// descendants.
const char* const kKeepClearProperty = "pallisantKeepClearOfToasts";
}  // namespace

// Only widgets marked before a toast's first resize are watched by that toast.
void keepClearOfToasts(QWidget* widget) {
    if (widget) widget->setProperty(kKeepClearProperty, true);
}

ToastEntry::ToastEntry(const QString& text, bool error, QWidget* parent) : QWidget(parent), _text(text), _error(error) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QFont ToastEntry::bubbleFont() const {
    QFont f = font();
    f.setPixelSize(kFontPixelSize);
    f.setWeight(QFont::Light);
    return f;
}

QRect ToastEntry::bubbleRect() const {
    const QFontMetrics fm(bubbleFont());
    // Text may wrap within the width minus both paddings and 32 more, but never below 40; a
    // 400-pixel entry gives 400 - 40 - 32 = 328.
    const int maxTextWidth = std::max(40, width() - 2 * kPadH - 32);
    const QRect textRect = fm.boundingRect(QRect(0, 0, maxTextWidth, 10000), Qt::AlignCenter | Qt::TextWordWrap, _text);
    const int w = std::min(width(), textRect.width() + 2 * kPadH);
    const int h = textRect.height() + 2 * kPadV;
    const qreal x = (width() - w) / 2.0;
    // Alignment a places the box so that (a + 1) / 2 of the free space lies above it.
    const qreal y = (height() - h) * (kAlignY + 1) / 2.0;
    // With an entry 600 high and a bubble 30 high, y = 570 * 1.8 / 2 = 513, leaving 57 pixels
    // below the bubble.
    QRect box(qRound(x), qRound(y), w, h);

    // Above every shown widget it would cover; moving up may meet another, so again until none.
    auto* host = qobject_cast<OverlayHost*>(parentWidget());
    QWidget* target = host ? host->target() : nullptr;
    QWidget* top = window();
    QList<QRect> keep;
    for (const QPointer<QWidget>& w : _keptClear) {
        if (!w || !target || !w->isVisibleTo(target) || w->size().isEmpty()) continue;
        // The kept widget is not a child of this entry, so both are mapped to the top window and
        // subtracted to get its position in entry coordinates.
        const QPoint at = w->mapTo(top, QPoint(0, 0)) - mapTo(top, QPoint(0, 0));
        keep << QRect(at, w->size()).adjusted(0, -kClearance, 0, kClearance);
    }
    // Each pass that moves the box lifts it above at least one band, so keep.size() + 1 passes
    // bound the loop; a pass without a move ends it.
    for (qsizetype round = 0; round <= keep.size(); ++round) {
        bool moved = false;
        for (const QRect& r : std::as_const(keep)) {
            if (!box.intersects(r)) continue;
            // The bottom lands one pixel above the band, which already includes kClearance.
            box.moveBottom(r.top() - 1);
            moved = true;
        }
        if (!moved) break;
    }
    if (box.top() < 0) box.moveTop(0);  // no room above: at the top of the window
    return box;
}

void ToastEntry::watchKeptClear() {
    auto* host = qobject_cast<OverlayHost*>(parentWidget());
    // Runs once, and only while parented to a host; the first resize comes when the host sets the
    // entry's geometry on insert.
    if (_watching || !host || !host->target()) return;
    _watching = true;
    QWidget* target = host->target();
    QList<QWidget*> all = target->findChildren<QWidget*>();
    all.prepend(target);
    for (QWidget* w : std::as_const(all)) {
        if (!w->property(kKeepClearProperty).toBool()) continue;
        _keptClear << w;
        w->installEventFilter(this);
    }
}

void ToastEntry::relayout() {
    // Only the bubble is drawn; the mask lets the host leave everything else to the content.
    setMask(QRegion(bubbleRect()));
    // The host recomputes its own mask from every entry's mask, so the change must be reported
    // after each setMask.
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->entryMaskChanged();
    update();
}

void ToastEntry::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    watchKeptClear();
    relayout();
}

bool ToastEntry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    // Any change to a kept-clear widget can change where the bubble must sit.
    case QEvent::Hide: relayout(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ToastEntry::paintEvent(QPaintEvent*) {
    const ColorThemeExtension& colors = MyTheme::color(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = bubbleRect();
    QPainterPath path;
    path.addRoundedRect(QRectF(box), kRadius, kRadius);
    // Error toasts use fixed colours; others take the theme's toast colours.
    p.fillPath(path, _error ? QColor::fromRgba(kErrorBackground) : colors.toastBackground);
    p.setPen(_error ? QColor::fromRgba(kErrorText) : colors.toastText);
    p.setFont(bubbleFont());
    p.drawText(box.adjusted(kPadH, kPadV, -kPadH, -kPadV), Qt::AlignCenter | Qt::TextWordWrap, _text);
}

static void showToastOn(QWidget* window, Clock* clock, const QString& text, bool error) {
    if (!window) return;
    OverlayHost* host = OverlayHost::ensure(window);
    if (!host) return;
    auto* entry = new ToastEntry(text, error);
    host->insert(entry, /*passThroughPointer=*/true);
    QPointer<OverlayHost> hostGuard(host);
    QPointer<ToastEntry> entryGuard(entry);
    // The guards make the removal a no-op when the host or the entry has already been destroyed
    // before the delay ends.
    clock->schedule(kToastDurationMs, entry, [hostGuard, entryGuard] {
        if (hostGuard && entryGuard) hostGuard->remove(entryGuard);
    });
}

void showToast(WindowContext* ctx, const QString& text, bool error) {
    if (!ctx) return;
    showToastOn(windowWidget(ctx), ctx->clock(), text, error);
}

void showToast(QWidget* widget, const QString& text, bool error) {
    if (!widget) return;
    // With a window context the toast goes on the context's window widget; otherwise on the
    // widget's top-level window, using the context's clock if there is one, else the system clock.
    WindowContext* ctx = WindowContext::of(widget);
    if (ctx && ctx->window()) {
        showToast(ctx, text, error);
        return;
    }
    showToastOn(widget->window(), ctx ? ctx->clock() : Clock::system(), text, error);
}
