/*
 * Builds the title-bar buttons and the panel at a window's right end that holds them. ActionIcon
 * is a square glyph button: it runs its stored action on a completed left click or an activation
 * key, keeps hover in an observable that repaints it, and shows its tooltip from its own rest
 * timer. WindowActionPanel lays out the hidden-tabs drop-down, an optional tail widget and,
 * outside compatible UI mode, Minimize, an optional Maximize/Restore and Close. It recomputes the
 * drop-down's visibility from the tab controller and the invisible-key list, and the Maximize
 * button from the window's maximized state. Its callbacks hold QPointer guards, so a panel or
 * context destroyed before they run is skipped.
 */
#include "ui/windows/window_action_panel.h"

#include "ui/widgets/keyboard_activation.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "models/windows/window_frames.h"
#include "models/windows/windows_target.h"
#include "ui/windows/tabbar_glyphs.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"
#include "models/windows/multi_window_manager.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

// ---- ActionIcon ----

ActionIcon::ActionIcon(const QString& message, uint glyph, std::function<void()> onTap, bool isClose, int iconSize,
                       int boxSize, QWidget* parent)
    : QWidget(parent), _message(message), _glyph(glyph), _onTap(std::move(onTap)), _isClose(isClose),
      _iconSize(iconSize), _boxSize(boxSize) {
    // The size is fixed and square; paintEvent centres the smaller glyph box inside it.
    setFixedSize(boxSize, boxSize);
    // WA_Hover makes Qt deliver the enter and leave events that drive _hovered and the tooltip
    // timer.
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::ArrowCursor);
    // TabFocus gives focus only through keyboard navigation, so a mouse click never takes focus
    // and the focus ring appears only after tabbing.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(translate(message));
    // Every hover change repaints, because paintEvent reads _hovered for the background fill and
    // glyphColor reads it for the Close glyph.
    connect(&_hovered, &ObservableBase::changed, this, qOverload<>(&QWidget::update));
    // The tooltip shows once the pointer has rested on the button for a second.
    _tooltipTimer = new QTimer(this);
    _tooltipTimer->setSingleShot(true);
    _tooltipTimer->setInterval(kTooltipWaitMs);
    connect(_tooltipTimer, &QTimer::timeout, this, [this] {
        // Hover is checked again when the timer fires, and a button with an empty message, such as
        // the drop-down, never shows a tooltip.
        if (_hovered() && !_message.isEmpty()) QToolTip::showText(QCursor::pos(), translate(_message), this);
    });
}

// The message is stored untranslated and translated each time it is used, for both the accessible
// name and the tooltip.
void ActionIcon::setMessage(const QString& message) {
    _message = message;
    setAccessibleName(translate(message));
    update();
}

void ActionIcon::setGlyph(uint glyph) {
    _glyph = glyph;
    update();
}

void ActionIcon::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    update();
}

// A button with no action is drawn gray; Close is white over its hover fill and uses the tab bar's
// unselected colour otherwise; every other enabled button uses the brand accent.
QColor ActionIcon::glyphColor() const {
    if (!_onTap) return QColor(Qt::gray);
    if (_isClose) return _hovered() ? QColor(Qt::white) : MyTheme::tabbar(this).unselectedIconColor;
    return MyTheme::brand().accent;
}

void ActionIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (_hovered() && _onTap) {
        // Only an enabled button gets a hover background, and Close uses its own fixed fill
        // instead of the theme's hover colour.
        p.fillRect(rect(), _isClose ? QColor::fromRgba(0xFFC42B1C) : MyTheme::tabbar(this).hoverColor);
    }
    // This centres the glyph; with the default box of 27 and icon of 12, the glyph box starts at
    // 7.5 on each axis.
    const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize);
    paintTabbarGlyph(p, _glyph, box, glyphColor());
    // The ring is drawn only while the button has keyboard focus, inset by 4.
    if (hasFocus()) keyboard::paintFocusRing(p, QRectF(rect()), MyTheme::tabbar(this).selectedTabIconColor, 4);
}

void ActionIcon::keyPressEvent(QKeyEvent* event) {
    // Keys other than activation keys go to QWidget, so Tab navigation keeps working.
    if (!keyboard::isActivationKey(event)) return QWidget::keyPressEvent(event);
    event->accept();
    // The key is accepted even when ignored, so auto-repeat never fires the action twice and a
    // disabled button still swallows the key.
    if (event->isAutoRepeat() || !_onTap) return;
    // A key press reports the button's bottom-left corner as the press position, so the drop-down
    // menu opens below the button, much as it does after a click.
    if (onTapDown) onTapDown(mapToGlobal(rect().bottomLeft()));
    // The copy keeps the callable alive even if the action replaces the stored one through
    // setOnTap or deletes the button.
    auto action = _onTap;  // the action may replace or delete this button
    action();
}

void ActionIcon::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ActionIcon::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ActionIcon::enterEvent(QEnterEvent* event) {
    // Entering arms the one-second rest timer; leaveEvent stops it and hides any tooltip already
    // shown.
    _hovered.set(true);
    _tooltipTimer->start();
    QWidget::enterEvent(event);
}

void ActionIcon::leaveEvent(QEvent* event) {
    _hovered.set(false);
    _tooltipTimer->stop();
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void ActionIcon::mousePressEvent(QMouseEvent* event) {
    // The press is accepted, so it does not reach parent widgets.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // _pressed marks that the press began on this button; mouseReleaseEvent requires it.
    _pressed = true;
    // onTapDown receives the press position before the action runs on release; the drop-down
    // stores it as the menu position.
    if (onTapDown) onTapDown(event->globalPosition().toPoint());
}

void ActionIcon::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The flag is cleared on every release, whichever button it is.
    const bool wasPressed = std::exchange(_pressed, false);
    // The action fires only for a left release inside the button after a left press on it, so a
    // press dragged off the button cancels.
    if (event->button() != Qt::LeftButton || !wasPressed || !rect().contains(event->position().toPoint())) return;
    if (_onTap) {
        auto action = _onTap;  // the action may replace or delete this button
        action();
    }
}

bool ActionIcon::event(QEvent* event) {
    // Qt's own ToolTip event is swallowed, so only the rest timer's tooltip appears.
    if (event->type() == QEvent::ToolTip) return true;  // shown by the rest timer
    return QWidget::event(event);
}

ActionIcon* makeAddButton(WindowContext& ctx, QWidget* parent) {
    // The guard lets the action do nothing once the context is gone.
    QPointer<WindowContext> context(&ctx);
    auto* button = new ActionIcon(QStringLiteral("New Connection"), tabbar_glyph::kAdd, [context] {
        if (!context) return;
        // The call to the main window is asynchronous, so it runs as a spawned task with a
        // description for its log.
        spawn([](QPointer<WindowContext> c) -> QCoro::Task<> {
            if (!c) co_return;
            const QString method = QStringLiteral("main_window_on_top");
            // The main window's method handler answers "main_window_on_top" by bringing itself to
            // the front; the empty string is the argument.
            co_await c->windowManager().call(WindowType::Main, method, QVariant(QString()));
        }(context), QStringLiteral("bring the main window to the front"));
    }, false, ActionIcon::kIconSize, ActionIcon::kBoxSize, parent);
    button->setObjectName(QStringLiteral("addButton"));
    return button;
}

// ---- WindowActionPanel ----

namespace {

// One row of the hidden-tabs menu: "n. label" and, on hover, a close glyph for tabs that have
// their own close action.
class HiddenTabRow : public QWidget {
public:
    // A plain widget row used through a QWidgetAction, so it does its own painting, hover and
    // hit-testing of the close glyph.
    HiddenTabRow(const QString& text, bool closable, std::function<void()> onSelect, std::function<void()> onClose)
        : _text(text), _closable(closable), _onSelect(std::move(onSelect)), _onClose(std::move(onClose)) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover, true);
        setFixedHeight(32);
        // The minimum width is the larger of 160 and the text width plus 24 of padding, plus 30
        // more when the close glyph is shown.
        setMinimumWidth(std::max(160, fontMetrics().horizontalAdvance(text) + 24 + (closable ? 30 : 0)));
    }
    // An 18×18 square, 28 from the right edge and centred vertically; at the fixed height of 32
    // its top is 7.
    QRect closeRect() const { return QRect(width() - 28, (height() - 18) / 2, 18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPalette pal = palette();
        if (underMouse()) p.fillRect(rect(), pal.color(QPalette::Highlight).lighter(170));
        p.setPen(pal.color(QPalette::WindowText));
        // The text is elided to the room left between the 12-pixel left margin and the close area,
        // which reserves 34 on the right instead of 12.
        p.drawText(rect().adjusted(12, 0, _closable ? -34 : -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(_text, Qt::ElideRight, width() - 24 - (_closable ? 30 : 0)));
        if (_closable && underMouse()) {
            // The pointer is read on each paint to turn the glyph red over the close square; mouse
            // tracking and mouseMoveEvent repaint as the pointer moves.
            const bool overClose = closeRect().contains(mapFromGlobal(QCursor::pos()));
            paintTabbarGlyph(p, tabbar_glyph::kClose, QRectF(closeRect()).adjusted(4, 4, -4, -4),
                             overClose ? QColor(Qt::red) : pal.color(QPalette::WindowText));
        }
    }
    void mouseMoveEvent(QMouseEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // A left release on the close square runs the tab's close action; anywhere else it selects
        // the tab.
        if (_closable && closeRect().contains(event->position().toPoint())) _onClose();
        else _onSelect();
    }

private:
    QString _text;
    bool _closable;
    std::function<void()> _onSelect;
    std::function<void()> _onClose;
};

}  // namespace

WindowActionPanel::WindowActionPanel(WindowContext& ctx, DesktopTabController* controller, Options options, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _controller(controller), _options(std::move(options)) {
    setObjectName(QStringLiteral("windowActionPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The leading stretch pushes every button to the right end of the panel.
    layout->addStretch(1);

    // The drop-down starts with a no-op action; the real one set just below needs the guarded self
    // pointer.
    _dropDown = new ActionIcon(QString(), tabbar_glyph::kDropDown, [] {}, false, 14, ActionIcon::kBoxSize, this);
    _dropDown->setObjectName(QStringLiteral("hiddenTabsButton"));
    // The press position is kept so the menu can open where the pointer went down when the action
    // runs on release.
    _dropDown->onTapDown = [this](QPoint pos) { _menuPos = pos; };
    QPointer<WindowActionPanel> self(this);
    _dropDown->setOnTap([self] {
        if (self) self->openHiddenTabsMenu(self->_menuPos);
    });
    layout->addWidget(_dropDown);

    if (_options.tail) layout->addWidget(_options.tail);

    // In compatible UI mode the panel shows no Minimize, Maximize or Close buttons of its own.
    if (!kUseCompatibleUiMode()) {
        _minimize = new ActionIcon(QStringLiteral("Minimize"), tabbar_glyph::kMinimize, [self] {
            if (!self || !self->_ctx) return;
            // windowControlOf may return null, in which case nothing is minimized.
            if (WindowControl* control = windowControlOf(*self->_ctx)) control->minimize();
        }, false, ActionIcon::kIconSize, ActionIcon::kBoxSize, this);
        _minimize->setObjectName(QStringLiteral("minimizeButton"));
        layout->addWidget(_minimize);
        if (_options.showMaximize) {
            // Maximize starts without an action; refreshMaximize assigns its message, glyph and
            // action.
            _maximize = new ActionIcon(QStringLiteral("Maximize"), tabbar_glyph::kMaximize, {}, false, ActionIcon::kIconSize,
                                       ActionIcon::kBoxSize, this);
            _maximize->setObjectName(QStringLiteral("maximizeButton"));
            layout->addWidget(_maximize);
            // The button is refreshed when the maximized state changes, and also on each
            // tab-controller state change.
            connect(&ctx.state().maximized, &ObservableBase::changed, this, &WindowActionPanel::refreshMaximize);
            if (_controller) connect(&_controller->state, &ObservableBase::changed, this, &WindowActionPanel::refreshMaximize);
            refreshMaximize();
        }
        _close = new ActionIcon(QStringLiteral("Close"), tabbar_glyph::kClose, [self] {
            // The Close sequence is a coroutine, so it runs as a spawned task.
            if (self) spawn(self->closeSequence(), QStringLiteral("close the window"));
        }, true, ActionIcon::kIconSize, ActionIcon::kBoxSize, this);
        _close->setObjectName(QStringLiteral("closeButton"));
        layout->addWidget(_close);
    }

    // Drop-down visibility is recomputed on tab changes and on changes to the invisible-key list,
    // and once now for the initial state.
    if (_controller) connect(&_controller->state, &ObservableBase::changed, this, &WindowActionPanel::refreshDropDown);
    if (_options.invisibleTabKeys)
        connect(_options.invisibleTabKeys, &ObservableBase::changed, this, &WindowActionPanel::refreshDropDown);
    refreshDropDown();
}

bool WindowActionPanel::showTabDowndown() const {
    // At least two tabs are needed, so a window with a single tab never offers the list.
    if (!_controller || _controller->length() <= 1) return false;
    switch (_controller->tabType) {
    case DesktopTabType::remoteScreen:
    case DesktopTabType::fileTransfer:
    case DesktopTabType::portForward:
    case DesktopTabType::cm:
        return true;
    default:
        return false;
    }
}

bool WindowActionPanel::existingInvisibleTab() const {
    if (!_controller || !_options.invisibleTabKeys) return false;
    // True as soon as any key in the invisible list still matches a tab in the controller.
    for (const QString& key : *_options.invisibleTabKeys)
        if (_controller->indexOf(key) >= 0) return true;
    return false;
}

QList<QPair<QString, QString>> WindowActionPanel::hiddenTabItems() const {
    QList<QPair<QString, QString>> items;
    if (!_controller || !_options.invisibleTabKeys) return items;
    const auto& tabs = _controller->state().tabs;
    for (int i = 0; i < tabs.size(); ++i) {
        // Items follow the controller's tab order, and the number is the tab's 1-based position
        // among all tabs; for example, a hidden third tab reads "3. label".
        if (!_options.invisibleTabKeys->items().contains(tabs[i].key)) continue;
        QString label = tabs[i].label;
        if (_options.labelGetter) {
            // A non-null observable from labelGetter supplies the label; otherwise the tab's own
            // label is used.
            if (auto observable = _options.labelGetter(tabs[i].key)) label = observable->value();
        }
        items.append({QStringLiteral("%1. %2").arg(i + 1).arg(label), tabs[i].key});
    }
    return items;
}

QMenu* WindowActionPanel::openHiddenTabsMenu(const QPoint& globalPos) {
    // The previous menu is deleted later and a new one is built on each opening, so its rows match
    // the current tabs.
    if (_menu) _menu->deleteLater();
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("hiddenTabsMenu"));
    // Guarded copies let the row callbacks tolerate a menu or controller destroyed before a click.
    QPointer<QMenu> menu = _menu;
    QPointer<DesktopTabController> controller = _controller;
    for (const auto& item : hiddenTabItems()) {
        const QString key = item.second;
        const int index = controller ? controller->indexOf(key) : -1;
        // The tab's own close callback, if any, decides whether the row is closable.
        std::function<void()> tabClose = index >= 0 ? controller->state().tabs[index].onTabCloseButton : nullptr;
        auto* row = new HiddenTabRow(item.first, static_cast<bool>(tabClose),
            [controller, key, menu] {
                if (controller) controller->jumpToByKey(key);
                if (menu) menu->close();
            },
            [tabClose, menu] {
                if (tabClose) tabClose();
                if (menu) menu->close();
            });
        row->setObjectName(QStringLiteral("hiddenTab_") + key);
        auto* action = new QWidgetAction(_menu);
        action->setDefaultWidget(row);
        action->setData(key);
        _menu->addAction(action);
    }
    // popup is non-blocking; the menu stays parented to the panel until the next opening replaces
    // it.
    _menu->popup(globalPos);
    return _menu;
}

void WindowActionPanel::refreshDropDown() {
    // The button shows only when the list is offered and some hidden key still belongs to a tab.
    _dropDown->setVisible(showTabDowndown() && existingInvisibleTab());
}

void WindowActionPanel::refreshMaximize() {
    if (!_maximize || !_ctx) return;
    const bool maximized = _ctx->state().maximized();
    _maximize->setMessage(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    _maximize->setGlyph(maximized ? tabbar_glyph::kRestore : tabbar_glyph::kMaximize);
    bool inert = false;
    // Reading the core can throw; the error is logged and the button stays active.
    try {
        inert = (*_ctx).core().isIncomingOnly() && isInHomePage(*_ctx);
    } catch (...) {
        qDebug().noquote() << "Failed to read build flags:" << currentExceptionText();
    }
    // On the home page of an incoming-only build, Maximize is left with an empty action, which
    // draws it disabled and inert.
    if (inert) {
        _maximize->setOnTap({});
        return;
    }
    QPointer<WindowContext> ctx = _ctx;
    const bool isMain = _options.isMainWindow;
    // The result of toggleMaximize is written back to the window state, and that change refreshes
    // this button through the connection made in the constructor.
    _maximize->setOnTap([ctx, isMain] {
        spawn([](QPointer<WindowContext> c, bool main) -> QCoro::Task<> {
            const bool result = co_await toggleMaximize(c, main);
            if (c) c->state().setMaximized(result);
        }(ctx, isMain), QStringLiteral("toggle maximize"));
    });
}

// The panel swallows presses on its empty area, so they do not reach parent widgets.
void WindowActionPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

QCoro::Task<> WindowActionPanel::closeSequence() {
    QPointer<WindowActionPanel> self(this);
    QPointer<WindowContext> ctx = _ctx;
    // onClose can veto the close: only an explicit false cancels, while true or no answer lets the
    // window close.
    if (_options.onClose) {
        // The callback is copied before the await, because the panel may be destroyed while it
        // runs.
        auto onClose = _options.onClose;
        const std::optional<bool> answer = co_await onClose();
        if (answer.has_value() && !*answer) co_return;
    }
    if (!ctx) co_return;
    // The close is deferred to the next event-loop turn, with ctx as the context object, so it is
    // dropped if the context is destroyed first; ctx is checked again inside.
    QTimer::singleShot(0, ctx.data(), [ctx] {
        if (!ctx) return;
        if (WindowControl* control = windowControlOf(*ctx)) control->close();
    });
}
