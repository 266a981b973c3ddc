/*
 * Builds the in-window popup menu: its entries, dividers and the scrolling card that holds them,
 * plus the route widget that hosts the card in a window's overlay. showMenu creates a shared
 * dialog state, wraps the entries in a PopupMenu inside a PopupMenuRoute, inserts the route into
 * the OverlayHost and returns a task that awaits that state. The route completes the state once,
 * when it first closes, whether the close comes from a press outside, Escape, a tapped entry or
 * closePopupMenu. Entries find their route by walking up their parents. The card reports entry
 * resizes through itemSizesChanged so the route can recompute its size and position. refitOpenMenu
 * works separately, on stock QMenu windows.
 */
#include "ui/widgets/popup_menu.h"

#include "ui/theme.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/widgets/plain_text.h"

#include <QDebug>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kVerticalPadding = 8;
constexpr qreal kDefaultElevation = 8;

// The overlay entry of an open menu: takes the pointer everywhere, places the menu body and
// closes on a press outside it or on Escape.
class PopupMenuRoute : public QWidget {
public:
    // Reparenting the menu makes the route own it, so the card and its entries are destroyed with
    // the route. The connection uses this route as its context, so it ends when the route is
    // destroyed.
    PopupMenuRoute(PopupMenu* menu, QRect anchor, bool rightToLeft,
                   std::shared_ptr<dialogdetail::DialogState<QVariant>> state)
        : _menu(menu), _anchor(anchor), _rtl(rightToLeft), _state(std::move(state)) {
        setObjectName(QStringLiteral("popupMenuRoute"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        _menu->setParent(this);
        QObject::connect(_menu, &PopupMenu::itemSizesChanged, this, [this] { relayout(); });
    }

    void close(std::optional<QVariant> value) {
        // The guard makes the first close decide the value. For example, an entry's onTap that
        // calls closePopupMenu with a value wins, and the plain close in handleTap that follows
        // does nothing.
        if (_closed) return;
        _closed = true;
        // The state is copied into a local first, so it stays alive until completion whatever
        // removing the route does to this object.
        const auto state = _state;
        // A route that its host does not hold is destroyed through deleteLater.
        if (OverlayHost* host = OverlayHost::of(this); host && host->contains(this)) host->remove(this);
        else deleteLater();
        dialogdetail::completeState<QVariant>(state, std::move(value), DialogEnd::Closed);
    }

    void relayout() {
        // The menu gets at most the overlay's size; a desktop window reports no insets.
        const QMargins insets;
        const QSize room = size().shrunkBy(insets);
        QSize want = _menu->sizeHint();
        // Taller than the window: the menu scrolls, and its bar takes room beside the entries.
        if (want.height() > room.height()) want.rwidth() += _menu->scrollBarWidth();
        QSize menuSize = want.boundedTo(room);
        // The position is computed with the bounded size, so the clamping in popupMenuPosition
        // keeps the whole card inside the overlay.
        _menu->setGeometry(QRect(popupMenuPosition(size(), _anchor, menuSize, insets, _rtl), menuSize));
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void showEvent(QShowEvent*) override {
        relayout();
        // Focusing the route lets Escape and the arrow keys reach keyPressEvent before any entry
        // has focus.
        setFocus(Qt::PopupFocusReason);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Presses that land on the card outside any entry, such as its padding, are not taken by
        // the card and reach the route. The geometry check keeps those presses from closing the
        // menu, and accepting the event stops them from reaching the widgets under the overlay.
        if (!_menu->geometry().contains(event->position().toPoint())) close(std::nullopt);
    }
    void keyPressEvent(QKeyEvent* event) override {
        event->accept();
        if (event->key() == Qt::Key_Escape) close(std::nullopt);
        else if (event->key() == Qt::Key_Down) _menu->focusStep(nullptr, 1);
        else if (event->key() == Qt::Key_Up) _menu->focusStep(nullptr, -1);
    }

private:
    PopupMenu* _menu;
    QRect _anchor;
    bool _rtl;
    std::shared_ptr<dialogdetail::DialogState<QVariant>> _state;
    bool _closed = false;
};

// dynamic_cast is used because PopupMenuRoute has no Q_OBJECT, so qobject_cast cannot identify it.
// The result is null for a widget that is not inside a route.
PopupMenuRoute* routeOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* route = dynamic_cast<PopupMenuRoute*>(w)) return route;
    }
    return nullptr;
}

// The coroutine holds its own shared_ptr, so the state outlives the route that completes it.
QCoro::Task<std::optional<QVariant>> awaitMenu(std::shared_ptr<dialogdetail::DialogState<QVariant>> state) {
    dialogdetail::DialogAwaiter<QVariant> awaiter{state, {}};
    co_await awaiter;
    co_return state->result.value;
}

}  // namespace

// ---- entries ----

PopupMenuItem::PopupMenuItem(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("popupMenuItem"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("button"));
    setEnabled(_params.enabled);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(_params.padding.value_or(QMargins(16, 0, 16, 0)));
    if (_params.child) {
        // The child ignores the mouse, so presses and releases land on the entry itself and can
        // trigger handleTap.
        _params.child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_params.child, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    setMinimumHeight(_params.height);
}

PopupMenuItem* PopupMenuItem::text(const QString& text, std::function<void()> onTap) {
    auto* label = plain_text::label(text);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    // The fields are, in order: onTap, enabled, a height of 20, the default padding and the label
    // as child.
    return new PopupMenuItem(Params{std::move(onTap), true, 20, std::nullopt, label});
}

QSize PopupMenuItem::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    const QSize child = _params.child ? _params.child->sizeHint() : QSize();
    // Example: a child of 80×17 with the default margins of 16, 0, 16, 0 gives 112×20, since
    // max(20, 17) is 20.
    return QSize(child.width() + m.left() + m.right(), qMax(_params.height, child.height() + m.top() + m.bottom()));
}

void PopupMenuItem::handleTap() {
    // onTap may destroy this entry, for example by closing the menu or rebuilding it. The QPointer
    // detects that, so nothing touches this afterwards.
    QPointer<PopupMenuItem> self(this);
    if (_params.onTap) _params.onTap();
    if (!self) return;
    if (PopupMenuRoute* route = routeOf(this)) route->close(std::nullopt);
}

void PopupMenuItem::paintEvent(QPaintEvent*) {
    // Without hover or focus nothing is painted, so the card's background shows through.
    if (!_hover && !hasFocus()) return;
    QPainter p(this);
    p.fillRect(rect(), MyTheme::of(this).hover);
}

// Accepting the press makes this entry the mouse grabber, so the release is delivered here rather
// than to the route.
void PopupMenuItem::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PopupMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releasing outside the entry cancels the tap.
    if (rect().contains(event->position().toPoint())) handleTap();
}

void PopupMenuItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        handleTap();
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        event->accept();
        // qobject_cast works here because PopupMenu declares Q_OBJECT. The walk crosses the list
        // and scroll-area widgets that lie in between.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* menu = qobject_cast<PopupMenu*>(w)) {
                menu->focusStep(this, event->key() == Qt::Key_Down ? 1 : -1);
                break;
            }
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopupMenuItem::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QWidget::enterEvent(event);
}

void PopupMenuItem::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QWidget::leaveEvent(event);
}

PopupMenuDivider::PopupMenuDivider(int height, QWidget* parent) : QWidget(parent), _height(height) {
    setObjectName(QStringLiteral("popupMenuDivider"));
    setFixedHeight(height);
}

void PopupMenuDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ThemeData& t = MyTheme::of(this);
    // Draws a one-pixel line at mid-height, in a colour chosen by whether the theme is dark.
    p.fillRect(QRect(0, height() / 2, width(), 1), t.dark ? QColor::fromRgba(0x1FFFFFFF) : QColor::fromRgba(0x1F000000));
}

// ---- body ----

PopupMenu::PopupMenu(const QList<QWidget*>& items, std::optional<qreal> elevation, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("popupMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("popupMenuList"));
    _list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(_list);
    column->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    column->setSpacing(0);
    // The sizes list runs parallel to the entries and holds an empty size until an entry's first
    // Resize. The event filter is what records those sizes.
    for (QWidget* item : items) {
        _items.append(item);
        _itemSizes.append(QSize());
        column->addWidget(item);
        item->installEventFilter(this);
    }
    scroll->setWidget(_list);
    _list->setAutoFillBackground(false);  // setWidget turns it on; the card paints the background
    outer->addWidget(scroll);

    const qreal e = elevation.value_or(kDefaultElevation);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // Shadow size follows the elevation: the default of 8 gives a blur radius of 20 and a downward
    // offset of 4.
    shadow->setBlurRadius(e * 2.5);
    shadow->setOffset(0, e / 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
}

QList<QWidget*> PopupMenu::items() const {
    QList<QWidget*> out;
    // Entries that have been destroyed appear as null pointers in the result.
    for (const auto& i : _items) out << i.data();
    return out;
}

int PopupMenu::scrollBarWidth() const { return _scroll->verticalScrollBar()->sizeHint().width(); }

void PopupMenu::focusStep(QWidget* from, int step) {
    QList<QWidget*> reachable;
    for (const auto& item : _items)
        if (item && item->isEnabled() && (item->focusPolicy() & Qt::TabFocus)) reachable << item.data();
    if (reachable.isEmpty()) return;
    // A `from` that is not among the reachable entries is treated as no `from`.
    const qsizetype at = from ? reachable.indexOf(from) : -1;
    qsizetype next = at < 0 ? (step > 0 ? 0 : reachable.size() - 1) : at + step;
    // Clamping means there is no wrap-around: Down on the last entry stays on the last.
    next = std::clamp<qsizetype>(next, 0, reachable.size() - 1);
    QWidget* target = reachable.at(next);
    target->setFocus(Qt::TabFocusReason);
    // Zero margins scroll just far enough to show the target.
    _scroll->ensureWidgetVisible(target, 0, 0);
}

QSize PopupMenu::sizeHint() const {
    // Exactly as wide as the widest entry; no minimum, no maximum, no rounding to steps.
    int width = 0, height = 2 * kVerticalPadding;
    for (const auto& item : _items) {
        if (!item) continue;
        // Example: entries of 112×20 and 90×20 give 112 wide and 20 + 20 + 16 = 56 high.
        const QSize s = item->sizeHint().expandedTo(item->minimumSize()).expandedTo(QSize(0, 0));
        width = qMax(width, s.width());
        height += s.height();
    }
    return QSize(width, height);
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (qsizetype i = 0; i < _items.size(); ++i) {
            if (_items.at(i) == watched) {
                // Each resize of an entry stores its size and emits itemSizesChanged, which makes
                // the route lay out again.
                _itemSizes[i] = static_cast<QWidget*>(watched)->size();
                Q_EMIT itemSizesChanged();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopupMenu::paintEvent(QPaintEvent*) {
    const ThemeData& t = MyTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it is drawn crisply
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.popupMenuRadius, t.popupMenuRadius);
    p.fillPath(path, t.popupMenuColor);
    p.setPen(QPen(t.popupMenuBorder, 1));
    p.drawPath(path);
}

// ---- placing and showing ----

QPoint popupMenuPosition(const QSize& overlay, const QRect& anchor, const QSize& menu, const QMargins& insets,
                         bool rightToLeft) {
    // Right to left: overlay width - distance of the anchor's right side from the right edge -
    // menu width, that is the anchor's right side less the menu width.
    int x = rightToLeft ? anchor.x() + anchor.width() - menu.width() : anchor.x();
    int y = anchor.y();
    // Example: on an 800-wide overlay, a menu 150 wide anchored at x 700 would end at 850, so x
    // moves back to 650.
    if (x < insets.left()) x = insets.left();
    else if (x + menu.width() > overlay.width() - insets.right()) x = overlay.width() - insets.right() - menu.width();
    if (y < insets.top()) y = insets.top();
    else if (y + menu.height() > overlay.height() - insets.bottom()) y = overlay.height() - insets.bottom() - menu.height();
    return {x, y};
}

QCoro::Task<std::optional<QVariant>> showMenu(QWidget* context, const QList<QWidget*>& entries, const QRect& anchor,
                                              std::optional<qreal> elevation) {
    auto state = std::make_shared<dialogdetail::DialogState<QVariant>>();
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    // Without an existing host, one is created on the context's window; only a null context leaves
    // no host.
    if (!host && context) host = OverlayHost::ensure(context->window());
    if (!host) {
        qDebug().noquote() << "Failed to show menu: no window to show it in";
        // Nobody else would take ownership of the entries, so they are deleted, and the task
        // resolves with no value.
        qDeleteAll(entries);
        dialogdetail::completeState<QVariant>(state, std::nullopt, DialogEnd::DismissedByProgram);
        return awaitMenu(state);
    }
    // The anchor's corner is mapped from the context's coordinates into those of host->target(),
    // where the route is placed.
    const QRect inOverlay(context->mapTo(host->target(), anchor.topLeft()), anchor.size());
    auto* menu = new PopupMenu(entries, elevation);
    auto* route = new PopupMenuRoute(menu, inOverlay, context->layoutDirection() == Qt::RightToLeft, state);
    host->insert(route);
    return awaitMenu(state);
}

void closePopupMenu(QWidget* entry, std::optional<QVariant> value) {
    if (PopupMenuRoute* route = routeOf(entry)) route->close(std::move(value));
}

bool isInPopupMenu(QWidget* entry) { return routeOf(entry) != nullptr; }

void refitOpenMenu(QMenu* menu) {
    // Only a visible menu is refitted.
    if (!menu || !menu->isVisible()) return;
    QScreen* screen = menu->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QRect r(menu->pos(), menu->sizeHint());
    // Example: a menu at y 900 with a height of 300, on a screen whose available bottom is 1079,
    // has its bottom at 1199 and moves up to a top of 780.
    if (room.isEmpty() || r.height() <= room.height()) {
        if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
        if (r.top() < room.top()) r.moveTop(room.top());
        menu->setGeometry(r);
        return;
    }
    // Taller than the screen: the menu places itself again where it is, which sets up its
    // scrolling. Its signals stay quiet meanwhile, so a menu that builds its entries when it is
    // about to show keeps the ones it has.
    const QSignalBlocker quiet(menu);
    menu->popup(menu->pos());
}
