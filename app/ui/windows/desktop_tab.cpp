/*
 * Builds a window's tab bar and page area around a DesktopTabController. TabStripView is a
 * horizontal row of DesktopTabButtons that scrolls by moving its content to an offset. DesktopTab
 * rebuilds the bar, the strip and the page stack whenever the controller's state, the tab-bar flag
 * or the theme changes, reusing buttons and pages by tab key. Geometry changes of the strip drive
 * updateVisibility, which keeps the keys of mostly hidden tabs in _invisibleTabKeys for the action
 * panel. Mouse input on the bar row becomes window drags and double-tap maximize. Window events
 * update the shared state and schedule a debounced save of the window frame.
 */
#include "ui/windows/desktop_tab.h"

#include "ui/widgets/keyboard_activation.h"
#include "ui/widgets/refresh_wrapper.h"
#include "ui/windows/tab_pages.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "models/windows/window_frames.h"
#include "models/windows/windows_target.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/widgets/plain_text.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/windows/state_model.h"

#include <QApplication>
#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

const QColor kMainSelectedBackground = QColor::fromRgba(0xFF1F242D);
const QColor kMainIcon = MyTheme::brand().accent;
const QColor kMainSelectedText = QColor::fromRgba(0xFFECEFF4);
const QColor kMainText = QColor::fromRgba(0xFFB6BAC4);
// The main window's and the connection manager's bars are dark in either theme: their dividers
// are the dark scheme's, never the light theme's near-white line.
const QColor kMainDivider = QColor::fromRgba(0xFF2D3340);
// A right-click menu removes itself after at most 300,000 ms unless it is closed earlier.
constexpr qint64 kRightMenuMaxMs = 300'000;

// Install windows share the main window's bar layout and dark divider.
bool isMainKind(DesktopTabType type) { return type == DesktopTabType::main || type == DesktopTabType::install; }

}  // namespace

// ---- TabStripView ----

TabStripView::TabStripView(Clock* clock, QWidget* parent) : QWidget(parent), _clock(clock ? clock : Clock::system()) {
    setObjectName(QStringLiteral("tabStrip"));
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("tabStripContent"));
    auto* layout = new QHBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The fixed size constraint makes the content exactly as wide as its buttons. The strip clips
    // it and scrolls by moving it left by the offset.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    _animation = new QVariantAnimation(this);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

// The offset can go no further than the content's overflow, and is 0 when all tabs fit.
double TabStripView::maxOffset() const { return std::max(0, _content->width() - width()); }

// The offset is clamped, then the content is moved to minus its rounded value. The signal fires
// even when nothing moved, so visibility is always recomputed.
void TabStripView::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    _offset = clamped;
    _content->move(-qRound(clamped), 0);
    Q_EMIT geometryChanged();
}

void TabStripView::animateTo(double offset, int durationMs) {
    _animation->stop();
    const double target = std::clamp(offset, 0.0, maxOffset());
    // Adding 1 to both sides lets qFuzzyCompare handle an offset of 0. With no duration, or when
    // already at the target, the offset is set at once.
    if (durationMs <= 0 || qFuzzyCompare(target + 1, _offset + 1)) {
        setOffset(target);
        return;
    }
    _animation->setDuration(durationMs);
    _animation->setStartValue(_offset);
    _animation->setEndValue(target);
    _animation->start();
}

void TabStripView::scrollToItem(int index, int durationMs) {
    // The requested item is remembered so resizeEvent can keep it in view; a wheel scroll clears
    // it.
    _targetItem = index;
    const int count = _content->layout()->count();
    animateTo(TabStripScrollController::offsetToShow(index, count, _content->width(), width(), _offset), durationMs);
}

void TabStripView::relayoutContent() {
    // Activating the layout first makes its size hint reflect the current buttons. Setting the
    // offset again re-clamps it in case the content shrank.
    _content->layout()->activate();
    _content->resize(_content->layout()->sizeHint().width(), height());
    setOffset(_offset);
}

void TabStripView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutContent();
    // The strip narrowed or widened (the hidden-tabs button came or went): the tab that was
    // scrolled into view stays wholly visible.
    if (_targetItem >= 0) {
        const int count = _content->layout()->count();
        if (_targetItem < count) {
            // While an animation runs, only its end value is moved, and the new target is computed
            // from that end. The scroll keeps heading to the same tab without a jump.
            const bool running = _animation->state() == QAbstractAnimation::Running;
            const double target = TabStripScrollController::offsetToShow(_targetItem, count, _content->width(), width(),
                                                                         running ? _animation->endValue().toDouble() : _offset);
            if (running) _animation->setEndValue(std::clamp(target, 0.0, maxOffset()));
            else setOffset(target);
        }
    }
}

void TabStripView::wheelEvent(QWheelEvent* event) {
    // When nothing overflows, the event is ignored so a parent may use it.
    if (maxOffset() <= 0) {
        event->ignore();
        return;
    }
    event->accept();
    _targetItem = -1;
    const QPoint delta = event->angleDelta();
    // The vertical angle is used, or the horizontal one when there is no vertical movement. Only
    // the last event of a burst counts: each event restarts the debounce, and one 200 ms animation
    // then moves by that delta. For example, an angle of -120 moves the offset 120 pixels towards
    // later tabs.
    _pendingDelta = delta.y() != 0 ? delta.y() : delta.x();
    if (_scrollDebounce) _clock->cancel(_scrollDebounce);
    QPointer<TabStripView> self(this);
    _scrollDebounce = _clock->schedule(DesktopTab::kScrollDebounceMs, this, [self] {
        if (!self) return;
        self->_scrollDebounce = 0;
        // Wheel down (negative angle) scrolls towards the later tabs.
        self->animateTo(self->_offset - self->_pendingDelta, 200);
    });
}

// Presses on empty strip space are ignored so they reach the bar row's filter for drags and taps.
// Presses on tabs are taken by the tab buttons.
void TabStripView::mousePressEvent(QMouseEvent* event) { event->ignore(); }

// ---- DesktopTabButton ----

DesktopTabButton::DesktopTabButton(const TabInfo& tab, std::shared_ptr<Observable<QString>> label, Look look,
                                   const std::function<QWidget*(const QString&, QWidget*, QWidget*, TabThemeConf)>& tabBuilder,
                                   QWidget* parent)
    : QWidget(parent), _key(tab.key), _look(look), _labelText(std::move(label)) {
    setObjectName(QStringLiteral("tab_") + tab.key);
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);  // a click selects without taking the focus from the page
    // Main-kind tabs are one pixel shorter, matching their bar row, which gives one pixel to the
    // divider.
    setFixedHeight(isMainKind(look.type) ? 27 : 28);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 5, 0);
    row->setSpacing(10);

    _iconLabel = new QLabel;
    _iconLabel->setFixedSize(18, 18);
    _label = new QLabel;
    _label->setObjectName(QStringLiteral("tabLabel"));
    _label->setTextFormat(Qt::PlainText);  // peer and client names, as written
    QFont f = _label->font();
    f.setPixelSize(13);
    _label->setFont(f);
    _label->setAlignment(Qt::AlignCenter);
    // The icon, label and content let the mouse through, so hover, presses and tooltips all reach
    // the button itself. Only the close slot is watched separately.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    QWidget* content = nullptr;
    // A tab builder may arrange the icon and label in content of its own. Without one, or when it
    // returns null, they are placed in a plain row.
    if (tabBuilder) {
        content = tabBuilder(tab.key, _iconLabel, _label, TabThemeConf{});
    }
    if (!content) {
        content = new QWidget;
        auto* inner = new QHBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(5);
        inner->addWidget(_iconLabel);
        inner->addWidget(_label);
    }
    content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    row->addWidget(content, 0, Qt::AlignCenter);

    _closeSlot = new QWidget;
    _closeSlot->setObjectName(QStringLiteral("tabCloseSlot"));
    _closeSlot->setFixedSize(18, 18);
    _closeSlot->setMouseTracking(true);
    _closeSlot->setAttribute(Qt::WA_Hover, true);
    // The button's filter paints the close slot and tracks whether the pointer is over it.
    _closeSlot->installEventFilter(this);
    row->addWidget(_closeSlot, 0, Qt::AlignVCenter);

    if (_labelText) {
        connect(_labelText.get(), &ObservableBase::changed, this, &DesktopTabButton::refreshLook);
    }
    setTab(tab);
}

void DesktopTabButton::setTab(const TabInfo& tab) {
    _closable = tab.closable;
    _selectedIcon = tab.selectedIcon;
    _unselectedIcon = tab.unselectedIcon;
    // The icon label is shown only when the tab has icons.
    _iconLabel->setVisible(tab.hasIcons());
    refreshLook();
}

void DesktopTabButton::setSelected(bool selected, bool dividerShown) {
    _selected = selected;
    // Whether to draw the divider is decided by the owner; see rebuildStrip.
    _divider = dividerShown;
    refreshLook();
}

const TabbarTheme& DesktopTabButton::colors() const {
    // Connection-manager tabs use the dark tab-bar colours in either theme.
    return _look.type == DesktopTabType::cm ? TabbarTheme::dark() : MyTheme::tabbar(this);
}

QColor DesktopTabButton::dividerColor() const {
    // The connection manager keeps its own dark palette in either theme as well.
    return isMainKind(_look.type) || _look.type == DesktopTabType::cm ? kMainDivider : MyTheme::tabbar(this).dividerColor;
}

bool DesktopTabButton::closeIconShown() const { return _hovered && _closable; }

QString DesktopTabButton::shownLabel() const { return _label->text(); }

QColor DesktopTabButton::labelColor() const {
    if (_look.type == DesktopTabType::main) return _selected ? kMainSelectedText : kMainText;
    const TabbarTheme& t = colors();
    return _selected ? t.selectedTextColor : t.unselectedTextColor;
}

void DesktopTabButton::refreshLook() {
    // The label is translated again on every refresh, so a language rebuild updates it. It is
    // elided to maxLabelWidth, and the whole text becomes the tooltip except on the main tab.
    const QString text = translate(_labelText ? _labelText->value() : QString());
    _label->setText(_label->fontMetrics().elidedText(text, Qt::ElideRight, _look.maxLabelWidth));
    _label->setMaximumWidth(_look.maxLabelWidth);
    _label->setToolTip(_look.type == DesktopTabType::main ? QString() : plain_text::toolTip(text));
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, labelColor());
    _label->setPalette(pal);
    // The style sheet also clears the label's background, on top of the palette colour.
    _label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(labelColor().name(QColor::HexArgb)));
    // The icon is recoloured only when both selected and unselected icons exist. It is rendered at
    // device ratio 2 for sharpness.
    if (!_selectedIcon.isNull() && !_unselectedIcon.isNull()) {
        const TabbarTheme& t = colors();
        const QColor color = _look.type == DesktopTabType::main ? kMainIcon
                             : (_selected ? t.selectedTabIconColor : t.unselectedTabIconColor);
        const QIcon& icon = _selected ? _selectedIcon : _unselectedIcon;
        QPixmap pm = icon.pixmap(QSize(18, 18), 2.0);
        _iconLabel->setPixmap(svgColor(pm, color));
    }
    update();
    _closeSlot->update();
}

void DesktopTabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TabbarTheme& t = colors();
    if (_selected) {
        p.fillRect(rect(), _look.type == DesktopTabType::main ? kMainSelectedBackground : t.selectedTabBackgroundColor);
        // A selected tab may carry a two-pixel border along its bottom edge.
        if (_look.selectedBorderColor) p.fillRect(QRect(0, height() - 2, width(), 2), *_look.selectedBorderColor);
    }
    // The divider is a one-pixel line at the right edge, inset 10 pixels from top and bottom.
    if (_divider) p.fillRect(QRect(width() - 1, 10, 1, height() - 20), dividerColor());
    // The focus ring shows only while the tab has keyboard focus, which only Tab can give it.
    if (hasFocus()) keyboard::paintFocusRing(p, QRectF(rect()).adjusted(1, 3, -2, -3), t.selectedTabIconColor, 4);
}

void DesktopTabButton::keyPressEvent(QKeyEvent* event) {
    if (keyboard::isActivationKey(event)) {
        event->accept();
        // Auto-repeat is ignored, so holding the key activates once. The handler is copied before
        // it is called, so it stays alive even if a rebuild reassigns onClick while it runs.
        if (!event->isAutoRepeat())
            if (auto click = onClick) click();
        return;
    }
    // Delete closes the tab only when it is closable and no modifier is held.
    if (event->key() == Qt::Key_Delete && _closable && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (auto close = onClose) close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DesktopTabButton::event(QEvent* event) {
    // After refreshing its look, the rebuild event still goes on to the base class.
    if (event->type() == RebuildEvent::type()) refreshLook();
    // The label lets the mouse through, so its tooltip (the whole name of an elided one) is shown
    // from here, unless the tab carries a tooltip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !_label->toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), _label->toolTip(), this);
        return true;
    }
    return QWidget::event(event);
}

void DesktopTabButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void DesktopTabButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void DesktopTabButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    _closeSlot->update();
    QWidget::enterEvent(event);
}

void DesktopTabButton::leaveEvent(QEvent* event) {
    _hovered = false;
    _closeHovered = false;
    _closeSlot->update();
    QWidget::leaveEvent(event);
}

void DesktopTabButton::mousePressEvent(QMouseEvent* event) {
    // Taps and drags that start on a tab belong to the tab.
    event->accept();
    // Only a left press arms a click; the release checks and clears it.
    if (event->button() == Qt::LeftButton) _pressed = true;
}

void DesktopTabButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void DesktopTabButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLook();  // the window's theme is known once the tab is in its window
}

void DesktopTabButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool wasPressed = std::exchange(_pressed, false);
    // A click needs a left press on this tab and a release still inside it, so dragging off the
    // tab cancels it.
    if (!wasPressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const QPoint inSlot = _closeSlot->mapFrom(this, event->position().toPoint());
    // The close slot acts only while its icon is shown, meaning hovered and closable; otherwise
    // the whole tab counts as a click.
    if (closeIconShown() && _closeSlot->rect().contains(inSlot)) {
        if (auto close = onClose) close();
        return;
    }
    if (auto click = onClick) click();
}

bool DesktopTabButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _closeSlot) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        // The paint event is always consumed. With the icon hidden, the empty slot still keeps its
        // 18 pixels of layout space.
        if (!closeIconShown()) return true;
        QPainter p(_closeSlot);
        p.setRenderHint(QPainter::Antialiasing, true);
        const TabbarTheme& t = colors();
        if (_closeHovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.closeHoverColor);
            p.drawEllipse(QRectF(_closeSlot->rect()));
        }
        // An 8-pixel glyph inset by 5 pixels sits centred in the 18-pixel slot.
        paintTabbarGlyph(p, tabbar_glyph::kClose, QRectF(5, 5, 8, 8), _selected ? t.selectedIconColor : t.unselectedIconColor);
        return true;
    }
    // Both the plain and the hover variants of enter and leave are handled, since the slot has
    // mouse tracking and the hover attribute.
    case QEvent::Enter:
    case QEvent::HoverEnter:
        _closeHovered = true;
        _closeSlot->update();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        _closeHovered = false;
        _closeSlot->update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- DesktopTab ----

DesktopTab::DesktopTab(WindowContext& ctx, DesktopTabController* controller, DesktopTabOptions options, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _controller(controller), _options(std::move(options)) {
    setObjectName(QStringLiteral("desktopTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("tabBar"));
    auto* barColumn = new QVBoxLayout(_bar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    _barRow = new QWidget(_bar);
    _barRow->setObjectName(QStringLiteral("tabBarRow"));
    auto* row = new QHBoxLayout(_barRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _icon = new QLabel(_barRow);
    _icon->setObjectName(QStringLiteral("appIcon"));
    _icon->setPixmap(loadIcon(16));
    _icon->setFixedSize(16, 16);
    row->addSpacing(5);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    _strip = new TabStripView(ctx.clock(), _barRow);
    row->addWidget(_strip, 1);
    row->addSpacing(10);

    WindowActionPanel::Options panelOptions;
    panelOptions.isMainWindow = isMainWindow();
    panelOptions.showMaximize = _options.showMaximize;
    panelOptions.tail = _options.tail;
    panelOptions.onClose = _options.onWindowCloseButton;
    // The panel keeps a pointer to this tab's list of hidden tab keys. The panel is a child
    // widget, so the list outlives it.
    panelOptions.invisibleTabKeys = &_invisibleTabKeys;
    panelOptions.labelGetter = _options.labelGetter;
    _panel = new WindowActionPanel(ctx, controller, panelOptions, _barRow);
    row->addWidget(_panel, 0);
    barColumn->addWidget(_barRow, 1);
    _divider = new QWidget(_bar);
    _divider->setObjectName(QStringLiteral("tabBarDivider"));
    _divider->setFixedHeight(1);
    _divider->setAutoFillBackground(true);
    barColumn->addWidget(_divider);
    column->addWidget(_bar);
    _barRow->installEventFilter(this);

    // The page view holds the stacked pages. It may be wrapped, in this order, by the remote
    // block, a black background for remote screens and the caller's page view builder; the
    // outermost wrapper goes into the column.
    _pageView = new QWidget;
    _pageView->setObjectName(QStringLiteral("pageView"));
    _stack = new QStackedLayout(_pageView);
    _stack->setContentsMargins(0, 0, 0, 0);
    QWidget* area = _pageView;
    const DesktopTabType type = controller ? controller->tabType : DesktopTabType::main;
    if (_options.blockTab) {
        QPointer<WindowContext> c(&ctx);
        // Only the main window's block gets the dimming mask. The test holds the context in a
        // QPointer.
        area = buildRemoteBlock(_options.blockTab, area, type == DesktopTabType::main,
                                [c]() -> QCoro::Task<bool> { return canBeBlocked(c); });
    }
    if (type == DesktopTabType::remoteScreen) {
        auto* black = new QWidget;
        black->setObjectName(QStringLiteral("remoteScreenBackground"));
        black->setAutoFillBackground(true);
        QPalette pal = black->palette();
        pal.setColor(QPalette::Window, Qt::black);
        black->setPalette(pal);
        auto* l = new QVBoxLayout(black);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(area);
        area = black;
    }
    if (_options.pageViewBuilder) {
        // A page view builder that returns null leaves the previous area in place.
        if (QWidget* built = _options.pageViewBuilder(area)) area = built;
    }
    column->addWidget(area, 1);

    if (controller) {
        const DesktopTabState& s = controller->state();
        s.scrollController->attach(_strip);
        s.pageController->attach(_pageView);
        connect(s.scrollController.get(), &TabStripScrollController::scrollToItemRequested, _strip,
                [this](int index, int ms) { _strip->scrollToItem(index, ms); });
        connect(s.pageController.get(), &TabPageController::pageChanged, this, &DesktopTab::showPage);
        // Any change of the controller's state rebuilds the bar, the strip and the pages together.
        connect(&controller->state, &ObservableBase::changed, this, [this] {
            rebuildBar();
            rebuildStrip();
            rebuildPages();
        });
    }
    StateGlobal& state = ctx.state();
    connect(&state.showTabBar, &ObservableBase::changed, this, &DesktopTab::rebuildBar);
    connect(_strip, &TabStripView::geometryChanged, this, &DesktopTab::updateVisibility);
    connect(&ctx.theme(), &WindowTheme::changed, this, [this] {
        rebuildBar();
        rebuildStrip();
        update();
    });

    if (WindowControl* control = windowControlOf(ctx)) {
        connect(control, &WindowControl::windowEvent, this, &DesktopTab::handleWindowEvent);
    }
    QPointer<DesktopTab> self(this);
    // The maximized state is checked once, kMaximizedCheckDelayMs after construction.
    ctx.clock()->schedule(kMaximizedCheckDelayMs, this, [self] {
        if (self) self->checkMaximized();
    });

    rebuildBar();
    rebuildStrip();
    rebuildPages();
}

DesktopTab::~DesktopTab() {
    if (_ctx && _frameSaveTimer) _ctx->clock()->cancel(_frameSaveTimer);
}

bool DesktopTab::isMainWindow() const {
    // A tab bar without a controller counts as the main window's.
    if (!_controller) return true;
    const DesktopTabType t = _controller->tabType;
    return t == DesktopTabType::main || t == DesktopTabType::cm || t == DesktopTabType::install;
}

QColor DesktopTab::borderColor() const { return MyTheme::tabbar(this).dividerColor; }

void DesktopTab::rebuildBar() {
    if (!_ctx) return;
    const DesktopTabType type = _controller ? _controller->tabType : DesktopTabType::main;
    const int count = _controller ? _controller->length() : 0;
    bool shown = _ctx->state().showTabBar();
    // In compatible UI mode a lone main-kind tab hides the whole bar.
    if (kUseCompatibleUiMode() && count == 1 && isMainKind(type)) shown = false;
    _bar->setVisible(shown);
    _icon->setVisible(!kUseCompatibleUiMode());
    _divider->setVisible(isMainKind(type));
    QPalette pal = _divider->palette();
    // The main window's divider has its own colour; install windows use the theme's divider
    // colour.
    pal.setColor(QPalette::Window, type == DesktopTabType::main ? QColor::fromRgba(0xFF262A33) : borderColor());
    _divider->setPalette(pal);
    _barRow->setFixedHeight(isMainKind(type) ? kBarHeight - 1 : kBarHeight);
    _bar->setFixedHeight(kBarHeight);
}

void DesktopTab::rebuildStrip() {
    if (!_controller) return;
    const DesktopTabState& s = _controller->state();
    const DesktopTabType type = _controller->tabType;
    // The strip is left empty when the main window has only its one tab, and always in the install
    // window.
    const bool empty = (s.tabs.size() == 1 && type == DesktopTabType::main) || type == DesktopTabType::install;
    auto* layout = static_cast<QHBoxLayout*>(_strip->content()->layout());
    while (layout->count() > 0) delete layout->takeAt(0);

    QHash<QString, DesktopTabButton*> kept;
    if (!empty) {
        for (int i = 0; i < s.tabs.size(); ++i) {
            const TabInfo& tab = s.tabs[i];
            // Taking a button out of the map marks it as kept. Whatever is left afterwards belongs
            // to tabs that are gone.
            DesktopTabButton* button = _buttons.take(tab.key);
            if (!button) {
                std::shared_ptr<Observable<QString>> label;
                if (_options.labelGetter) label = _options.labelGetter(tab.label);
                // A label getter may supply a shared observable label; otherwise the label is
                // fixed.
                if (!label) label = std::make_shared<Observable<QString>>(tab.label);
                DesktopTabButton::Look look{type, _options.maxLabelWidth.value_or(kDefaultMaxLabelWidth), _options.selectedBorderColor};
                button = new DesktopTabButton(tab, label, look, _options.tabBuilder, _strip->content());
            } else {
                button->setTab(tab);
            }
            const QString key = tab.key;
            // The handlers capture the key, not the position, and look the index up when called,
            // because tabs may move or close in between. The controller is held in a QPointer.
            QPointer<DesktopTabController> controller = _controller;
            auto onTabClose = tab.onTabCloseButton;
            auto onTap = tab.onTap;
            button->onClose = [controller, key, onTabClose] {
                if (onTabClose) {
                    onTabClose();
                } else if (controller) {
                    controller->remove(controller->indexOf(key));
                }
            };
            button->onClick = [controller, key, onTap] {
                if (!controller) return;
                const int index = controller->indexOf(key);
                if (index < 0) return;
                controller->jumpTo(index);
                if (onTap) onTap();
            };
            button->setIndex(i);
            const bool selected = i == s.selected;
            // Dividers appear on every tab except the selected one and the one just before it.
            // With tab 2 selected, tabs 0 and 3 show dividers and tabs 1 and 2 do not.
            button->setSelected(selected, !(selected || i + 1 == s.selected));
            layout->addWidget(button);
            button->show();
            kept.insert(tab.key, button);
        }
    }
    for (DesktopTabButton* gone : std::as_const(_buttons)) {
        gone->hide();
        // Leftover buttons are hidden now and deleted later, since one of them may be running its
        // own close handler.
        gone->deleteLater();
    }
    _buttons = kept;
    // The content is resized to its new buttons before visibility is recomputed.
    _strip->relayoutContent();
    updateVisibility();
}

void DesktopTab::rebuildPages() {
    if (!_controller) return;
    const auto& tabs = _controller->state().tabs;
    TabPages& pages = TabPages::of(*_controller);
    // The cache counts as broken when any cached page has been deleted.
    bool cacheIntact = true;
    for (const auto& p : std::as_const(_pages)) cacheIntact = cacheIntact && !p.isNull();
    // With the same number of tabs, the cached list is kept in its order. Exactly one more tab
    // appends the page of the last tab; for example, 3 cached pages and 4 tabs append the fourth.
    // Anything else rebuilds the whole list from TabPages in tab order.
    if (tabs.size() == _pages.size() && cacheIntact) {
        // Same number of tabs: the cached list stays.
    } else if (!_pages.isEmpty() && cacheIntact && tabs.size() == _pages.size() + 1) {
        _pages.append(pages.page(tabs.last().key));
    } else {
        _pages.clear();
        for (const TabInfo& tab : tabs) _pages.append(pages.page(tab.key));
    }
    // Hand the page view exactly the cached pages, in order.
    for (int i = _stack->count() - 1; i >= 0; --i) {
        // Stacked widgets that are not cached are removed, working from the back so the remaining
        // indices stay valid.
        QWidget* w = _stack->widget(i);
        bool listed = false;
        for (const auto& p : std::as_const(_pages)) listed = listed || p == w;
        if (!listed) _stack->removeWidget(w);
    }
    for (int i = 0; i < _pages.size(); ++i) {
        QWidget* page = _pages[i];
        if (!page) continue;
        const int at = _stack->indexOf(page);
        if (at != i) {
            if (at >= 0) _stack->removeWidget(page);
            // The insert position is capped at the stack's size because null pages are skipped and
            // leave gaps.
            _stack->insertWidget(std::min(i, _stack->count()), page);
        }
    }
    // The page shown is whichever one the page controller currently selects.
    showPage(_controller->state().pageController->page());
}

void DesktopTab::showPage(int index) {
    // Out-of-range indices and deleted pages are ignored.
    if (index >= 0 && index < _pages.size() && _pages[index]) _stack->setCurrentWidget(_pages[index]);
}

QWidget* DesktopTab::currentPage() const { return _stack->currentWidget(); }

QList<DesktopTabButton*> DesktopTab::tabButtons() const {
    QList<DesktopTabButton*> out;
    auto* layout = _strip->content()->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = qobject_cast<DesktopTabButton*>(layout->itemAt(i)->widget())) out << b;
    return out;
}

DesktopTabButton* DesktopTab::tabButton(const QString& key) const { return _buttons.value(key); }

void DesktopTab::updateVisibility() {
    // Nothing is measured until the strip has a width.
    if (_strip->width() <= 0) return;
    const double left = _strip->offset();
    const double right = left + _strip->width();
    bool prune = false;
    for (DesktopTabButton* b : tabButtons()) {
        const QRect g = b->geometry();
        if (g.width() <= 0) continue;
        // The visible part is the overlap of the button with the window from offset to offset plus
        // width. With an offset of 100 and a strip 300 wide, a button at x 350 that is 100 wide
        // shows 50 pixels, a fraction of 0.5.
        const double visible = std::max(0.0, std::min<double>(right, g.right() + 1) - std::max<double>(left, g.left()));
        const double fraction = visible / g.width();
        auto it = _fractions.find(b->key());
        // Unchanged fractions are skipped, so only changes touch the list of hidden keys.
        if (it != _fractions.end() && qFuzzyCompare(*it + 1, fraction + 1)) continue;
        _fractions.insert(b->key(), fraction);
        if (fraction >= kVisibleFraction) {
            if (_invisibleTabKeys.items().contains(b->key())) _invisibleTabKeys.removeIf([&](const QString& k) { return k == b->key(); });
        } else {
            if (!_invisibleTabKeys.items().contains(b->key())) _invisibleTabKeys.append(b->key());
        }
        prune = true;
    }
    // After any change, keys of tabs the controller no longer has are dropped, along with
    // fractions for keys that have no button.
    if (prune && _controller) {
        QPointer<DesktopTabController> c = _controller;
        _invisibleTabKeys.removeIf([c](const QString& key) { return !c || c->indexOf(key) < 0; });
        for (auto it = _fractions.begin(); it != _fractions.end();) {
            if (!_buttons.contains(it.key())) it = _fractions.erase(it);
            else ++it;
        }
    }
}

qint64 DesktopTab::doubleClickTime() {
    // Without a context the interval is 0. When the core fails, the toolkit's double-click
    // interval is used instead.
    if (!_ctx) return 0;
    try {
        return _ctx->core().getDoubleClickTime();
    } catch (...) {
        qDebug().noquote() << "Failed to read the double-click time:" << currentExceptionText();
        return QApplication::doubleClickInterval();
    }
}

void DesktopTab::onBarTap() {
    if (!_ctx || !_options.showMaximize) return;
    try {
        // Incoming-only builds ignore bar taps on the home page. If the flags cannot be read, the
        // error is logged and the tap goes ahead.
        if ((*_ctx).core().isIncomingOnly() && isInHomePage(*_ctx)) return;
    } catch (...) {
        qDebug().noquote() << "Failed to read build flags:" << currentExceptionText();
    }
    const qint64 now = _ctx->clock()->epochMs();
    // Each tap becomes the reference for the next one. Taps at 1000 and 1300 ms with a 500 ms
    // interval toggle maximize, and a third tap within 500 ms of the second toggles it again.
    const std::optional<qint64> previous = std::exchange(_lastTapMs, now);
    if (!previous || now - *previous >= doubleClickTime()) return;
    // The coroutine takes the context as a QPointer and writes the toggle's result into the window
    // state only if the context still exists.
    spawn([](QPointer<WindowContext> c, bool main) -> QCoro::Task<> {
        const bool result = co_await toggleMaximize(c, main);
        if (c) c->state().setMaximized(result);
    }(_ctx, isMainWindow()), QStringLiteral("toggle maximize"));
}

bool DesktopTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _barRow) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                // The bar row consumes every press, but only a left press records the position
                // that drags and taps start from.
                _pressPos = e->globalPosition().toPoint();
                _dragging = false;
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A window drag starts once the pointer has moved the toolkit's drag distance
            // (Manhattan length) from the press, and only once per press.
            if (_pressPos && !_dragging &&
                (e->globalPosition().toPoint() - *_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                _dragging = true;
                if (_ctx) startDragging(*_ctx, isMainWindow());
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A tap is a left release with no drag. The press and drag state are reset for every
            // release.
            const bool tap = _pressPos && !_dragging && e->button() == Qt::LeftButton;
            _pressPos.reset();
            _dragging = false;
            if (tap) onBarTap();
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // Every tap counts on its own; the toolkit's double-click becomes a second tap.
            onBarTap();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopTab::handleWindowEvent(WindowEvent event) {
    if (!_ctx) return;
    StateGlobal& state = _ctx->state();
    switch (event) {
    case WindowEvent::minimize:
        // Minimizing also clears the maximized flag.
        state.isMinimized = true;
        state.setMaximized(false);
        break;
    case WindowEvent::maximize:
        state.isMinimized = false;
        state.setMaximized(true);
        // Maximizing and restoring from maximized both save the frame and rebuild the bar.
        scheduleFrameSave();
        rebuildBar();
        break;
    case WindowEvent::unmaximize:
        state.isMinimized = false;
        state.setMaximized(false);
        scheduleFrameSave();
        rebuildBar();
        break;
    case WindowEvent::restore:
        state.isMinimized = false;
        break;
    case WindowEvent::focus:
        state.isFocused.set(true);
        break;
    case WindowEvent::blur:
        state.isFocused.set(false);
        break;
    case WindowEvent::moved:
    case WindowEvent::resized:
        scheduleFrameSave();
        break;
    case WindowEvent::close:
        // The connection-manager page ends its connections on a close request itself.
        if (_controller && _controller->tabType == DesktopTabType::cm) break;
        // Every other window hands the close request to onWindowClose, which is not awaited.
        spawn(onWindowClose(_ctx, isMainWindow(), _controller, _options.onWindowCloseButton),
              QStringLiteral("handle the window's close request"));
        break;
    }
}

void DesktopTab::scheduleFrameSave() {
    if (!_ctx) return;
    Clock* clock = _ctx->clock();
    // Each move or resize restarts the timer, so only the last one in kFrameSaveDelayMs saves the
    // frame.
    if (_frameSaveTimer) clock->cancel(_frameSaveTimer);
    QPointer<DesktopTab> self(this);
    _frameSaveTimer = clock->schedule(kFrameSaveDelayMs, this, [self] {
        if (!self) return;
        self->_frameSaveTimer = 0;
        self->saveFrame();
    });
}

void DesktopTab::saveFrame() {
    if (!_ctx) return;
    if (_controller && _controller->tabType == DesktopTabType::main) {
        // The install window has a main tab bar too, but its frame is its own (800 x 600,
        // centred at each start): only the main window keeps the main window's frame.
        if (_ctx->desktopType != DesktopType::main) return;
        spawn(saveWindowPosition(*_ctx, WindowType::Main), QStringLiteral("save the window frame"));
    } else if (_ctx->windowType && _ctx->windowId) {
        spawn(saveWindowPosition(*_ctx, *_ctx->windowType, _ctx->windowId), QStringLiteral("save the window frame"));
    }
}

void DesktopTab::checkMaximized() {
    if (!_ctx) return;
    WindowControl* control = windowControlOf(*_ctx);
    if (!control) return;
    const bool answer = control->isMaximized();
    // The answer is logged only for non-main windows.
    if (!isMainWindow()) qDebug().noquote() << "isMaximized " + QString::fromLatin1(answer ? "true" : "false");
    if (answer != _ctx->state().maximized()) {
        QPointer<WindowContext> c = _ctx;
        // A differing answer is written to the state on the next pass of the event loop, and only
        // if the context still exists.
        QTimer::singleShot(0, this, [c, answer] {
            if (c) c->state().setMaximized(answer);
        });
    }
}

std::shared_ptr<Observable<QString>> DesktopTab::tablabelGetter(WindowContext& ctx, const QString& peerId) {
    QString alias;
    try {
        // The alias is read synchronously, and a failure leaves it empty. The returned label is
        // fixed and does not follow later changes of the alias.
        alias = ctx.core().mainGetPeerOptionSync(peerId);
    } catch (...) {
        qDebug().noquote() << "Failed to read the alias of" << peerId + ":" << currentExceptionText();
    }
    return std::make_shared<Observable<QString>>(getDesktopTabLabel(ctx, peerId, alias));
}

std::function<void()> DesktopTab::showRightMenu(QWidget* anywhere, const std::function<QWidget*()>& builder, QPoint globalPos) {
    QWidget* window = anywhere ? anywhere->window() : nullptr;
    // Without a window or a builder, the returned closer does nothing.
    if (!window || !builder) return [] {};
    OverlayHost* host = OverlayHost::ensure(window);
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("rightMenuEntry"));
    entry->setAttribute(Qt::WA_TranslucentBackground, true);
    QWidget* view = builder();
    QPointer<QWidget> guard(entry);
    // The closer can be called any number of times. It removes the entry from its overlay host
    // when still inserted, and otherwise deletes it later.
    auto close = [guard] {
        if (!guard) return;
        if (OverlayHost* h = qobject_cast<OverlayHost*>(guard->parentWidget())) h->remove(guard);
        else guard->deleteLater();
    };
    if (view) {
        view->setParent(entry);
        view->adjustSize();
        QPoint local = window->mapFromGlobal(globalPos);
        // Right of the pointer, growing upwards when there is no room below.
        if (local.y() + view->height() > window->height()) local.setY(std::max(0, local.y() - view->height()));
        // The menu is pushed left so it ends at the window's right edge. In a window 800 wide, a
        // menu 200 wide opened at x 700 moves to x 600.
        if (local.x() + view->width() > window->width()) local.setX(std::max(0, window->width() - view->width()));
        view->move(local);
        view->show();
        // The mask limits the entry to the menu's own area, so clicks elsewhere reach the widgets
        // beneath the overlay.
        entry->setMask(QRegion(view->geometry()));
    }
    host->insert(entry);
    host->entryMaskChanged();
    if (WindowContext* ctx = WindowContext::of(window)) {
        // The entry is the timer's context, so the automatic removal no longer fires once the
        // entry has been deleted.
        ctx->clock()->schedule(kRightMenuMaxMs, entry, close);
    } else {
        QTimer::singleShot(kRightMenuMaxMs, entry, close);
    }
    return close;
}
