/*
 * Builds the toolbar's hand-painted icon buttons and a QMenu subclass that throws away and
 * regenerates its contents through a builder callback each time it is about to show. The entry
 * adders turn text, toggle, radio and submenu records into QActions inserted before a given
 * action. Each enabled item first calls _menuDismissCallback, which has the input model refresh
 * the pointer position, and then runs the entry's own callback. Hovering over an item stores the
 * cursor position, in the toolbar window's coordinates, as the input model's last pointer
 * position. IconSubmenuButton owns one ToolbarMenu and pops it up just below itself on click.
 */
#include "ui/toolbar/toolbar_items.h"

#include "foundation/translate.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/widgets/plain_text.h"

#include <QActionGroup>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Hex with alpha (#AARRGGBB), so translucent theme colours keep their alpha inside style sheets.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A menu row of its own (a label with a trailing button): a release on it runs the entry.
class EntryRow : public QWidget {
public:
    // A null callback, which a disabled entry passes, leaves the row inert.
    EntryRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), _onClick(std::move(onClick)) {
        setAttribute(Qt::WA_Hover);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release counts only for the left button and only while the pointer is still inside the
        // row, so pressing and then dragging off cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) _onClick();
    }

private:
    std::function<void()> _onClick;
};

}  // namespace

// The colours come from the given widget's theme. The three arg calls fill the placeholders in
// order: background, text and border (%1 to %3), the radius (%4), then hover, disabled text and
// divider (%5 to %7). menu-scrollable lets a menu taller than the screen scroll.
QString ToolbarTheme::menuStyleSheet(const QWidget* widget) {
    const ThemeData& t = MyTheme::of(widget);
    return QStringLiteral(
               "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 0; menu-scrollable: 1; }\n"
               "QMenu::item { padding: 6px 24px 6px 28px; background: transparent; }\n"
               "QMenu::item:selected { background: %5; }\n"
               "QMenu::item:disabled { color: %6; }\n"
               "QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }\n"
               "QMenu::indicator { width: 14px; height: 14px; left: 8px; }\n"
               "QMenu::indicator:non-exclusive:unchecked { image: url(:/assets/checkbox_off.svg); }\n"
               "QMenu::indicator:non-exclusive:checked { image: url(:/assets/checkbox_on.svg); }\n"
               "QMenu::indicator:exclusive:unchecked { image: url(:/assets/radio_off.svg); }\n"
               "QMenu::indicator:exclusive:checked { image: url(:/assets/radio_on.svg); }\n")
        .arg(css(t.popupMenuColor), css(t.textColor), css(t.colors.toolbarBorder))
        .arg(kMenuRadius)
        .arg(css(t.hover), css(t.hintColor), css(t.colors.divider));
}

QColor ToolbarTheme::dividerColor(const QWidget* widget) { return MyTheme::color(widget).divider; }
QColor ToolbarTheme::borderColor(const QWidget* widget) { return MyTheme::color(widget).toolbarBorder; }

// Does nothing when ffi or its input model is null.
void _menuDismissCallback(FFI* ffi) {
    if (ffi && ffi->inputModel) ffi->inputModel->refreshMousePos();
}

// ---- IconMenuButton ----

IconMenuButton::IconMenuButton(const QString& svg, const QString& tooltip, QColor color, QColor hoverColor,
                               std::function<void()> onPressed, QWidget* parent, int hMargin, int vMargin, int width)
    : QAbstractButton(parent), _svg(svg), _color(color), _hoverColor(hoverColor), _hMargin(hMargin), _vMargin(vMargin), _width(width) {
    setToolTip(translate(tooltip));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The callback is optional: IconSubmenuButton passes an empty one and connects its own click
    // handler instead.
    if (onPressed) QObject::connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
}

void IconMenuButton::setSvg(const QString& svg) {
    _svg = svg;
    update();
}

void IconMenuButton::setColors(QColor color, QColor hoverColor) {
    _color = color;
    _hoverColor = hoverColor;
    update();
}

// With the defaults (width 32, margins 2 and 6) this is 36 by 44.
QSize IconMenuButton::sizeHint() const { return {_width + 2 * _hMargin, ToolbarTheme::kButtonSize + 2 * _vMargin}; }

void IconMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded square is always kButtonSize tall and centred vertically, and spans the width
    // minus both horizontal margins. At height 44 its top is at 6 and its bottom at 38.
    const QRectF box(_hMargin, (height() - ToolbarTheme::kButtonSize) / 2.0, width() - 2 * _hMargin, ToolbarTheme::kButtonSize);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    // Both hovering and pressing show the hover colour.
    p.fillPath(path, _hover || isDown() ? _hoverColor : _color);
    const int icon = 20;
    // The SVG is rendered at twice the drawn size (40 pixels), tinted white whatever the button
    // colour, and then drawn into a 20-pixel square at the box centre.
    const QPixmap pm = svgColor(renderSvg(_svg, icon * 2), QColor(Qt::white));
    p.drawPixmap(QRectF(box.center().x() - icon / 2.0, box.center().y() - icon / 2.0, icon, icon), pm, pm.rect());
}

void IconMenuButton::enterEvent(QEnterEvent* event) {
    // WA_Hover delivers these enter and leave events. The flag plus update() repaints the button
    // in the other colour.
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconMenuButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- ToolbarMenu ----

ToolbarMenu::ToolbarMenu(FFI* ffi, Builder builder, QWidget* parent) : QMenu(parent), _ffi(ffi), _builder(std::move(builder)) {
    // Uses the parent's theme, or this menu's own theme when there is no parent.
    setStyleSheet(ToolbarTheme::menuStyleSheet(parent ? parent : this));
    setToolTipsVisible(true);
    // The contents are rebuilt just before each showing, so they reflect the session state at that
    // moment.
    QObject::connect(this, &QMenu::aboutToShow, this, &ToolbarMenu::rebuild);
    // A hover over an item is where the pointer is for the session: the move sent before an
    // item's action lands there, in the coordinates of the window the toolbar is in (a submenu's
    // parent is another popup).
    QObject::connect(this, &QMenu::hovered, this, [this](QAction*) {
        if (!_ffi || !_ffi->inputModel) return;
        // Only recorded when a non-menu widget is found above the menu.
        if (QWidget* host = toolbarWindow()) _ffi->inputModel->lastPointerPos = host->mapFromGlobal(QCursor::pos()).toPointF();
    });
}

// Climbs past parent menus (a submenu's parent is another ToolbarMenu) to the first widget that is
// not a menu and returns its window. Returns null if the chain ends first.
QWidget* ToolbarMenu::toolbarWindow() const {
    QWidget* w = parentWidget();
    while (qobject_cast<QMenu*>(w)) w = w->parentWidget();
    return w ? w->window() : nullptr;
}

void ToolbarMenu::rebuild() {
    // Bumped first so this build's radio groups get new names, and so asynchronous builders that
    // remember the old generation can tell they are stale.
    ++_generation;
    // What the last opening made goes with it: clear() deletes the actions, not the submenus and
    // radio groups that are children of this menu.
    const QObjectList made = children();
    for (QObject* child : made) {
        if (qobject_cast<QMenu*>(child) || qobject_cast<QActionGroup*>(child)) delete child;
    }
    clear();
    // Reapplied at each opening, so theme changes show up the next time the menu opens.
    setStyleSheet(ToolbarTheme::menuStyleSheet(parentWidget() ? parentWidget() : this));
    if (_builder) _builder(*this);
}

QAction* ToolbarMenu::addSlot() {
    // An invisible action that only marks a position: later entries pass it as `before` to land
    // there.
    QAction* a = new QAction(this);
    a->setVisible(false);
    addAction(a);
    return a;
}

QAction* ToolbarMenu::addTextEntry(const TTextMenu& entry, QAction* before) {
    // A divider becomes a bare separator; nothing else in the record is used.
    if (entry.divider) {
        QAction* sep = new QAction(this);
        sep->setSeparator(true);
        insertAction(before, sep);
        return sep;
    }
    // Held as a QPointer so that a callback running after the FFI object is gone passes null,
    // which _menuDismissCallback ignores.
    const QPointer<FFI> ffi = _ffi;
    auto run = [ffi, action = entry.onPressed] {
        _menuDismissCallback(ffi);
        if (action) action();
    };
    QAction* a = nullptr;
    // A widget row does not get the menu's normal item handling, so the row's own click closes the
    // menu and then runs the entry. A disabled entry gets an empty callback.
    if (entry.trailing) {
        // The label and the trailing icon button in one row.
        auto* wa = new QWidgetAction(this);
        auto* row = new EntryRow(entry.enabled() ? std::function<void()>([this, run] {
                                     close();
                                     run();
                                 })
                                               : std::function<void()>(),
                                 this);
        row->setObjectName(QStringLiteral("toolbarMenuRow"));
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(28, 2, 8, 2);
        auto* label = plain_text::label(entry.child.current(), row);
        label->setEnabled(entry.enabled());
        lay->addWidget(label, 1);
        auto* icon = new QToolButton(row);
        icon->setObjectName(QStringLiteral("toolbarMenuTrailing"));
        icon->setAutoRaise(true);
        icon->setIcon(QIcon(svgColor(renderSvg(entry.trailing->icon, 32), MyTheme::of(this).textColor)));
        icon->setIconSize({14, 14});
        icon->setToolTip(plain_text::toolTip(entry.trailing->tooltip));
        // The trailing button closes the menu and refreshes the pointer like the row does, but
        // runs the trailing action's callback rather than the entry's.
        QObject::connect(icon, &QToolButton::clicked, this, [this, ffi, trailing = entry.trailing->onPressed] {
            close();
            _menuDismissCallback(ffi);
            if (trailing) trailing();
        });
        lay->addWidget(icon);
        row->setStyleSheet(QStringLiteral("#toolbarMenuRow:hover { background: %1; }").arg(css(MyTheme::of(this).hover)));
        wa->setDefaultWidget(row);
        wa->setText(plain_text::forButton(entry.child.current()));
        a = wa;
    } else {
        a = new QAction(plain_text::forButton(entry.child.current()), this);
    }
    a->setEnabled(entry.enabled());
    // Only enabled entries are connected, so a disabled action can never run the callback.
    if (entry.enabled()) QObject::connect(a, &QAction::triggered, this, run);
    // A dynamic label re-reads its text whenever the watched value changes. The action is the
    // connection's context, so the connection ends when the next rebuild deletes the action.
    if (entry.child.isDynamic() && entry.child.watch) {
        QPointer<QAction> guard(a);
        QObject::connect(entry.child.watch, &ObservableBase::changed, a, [guard, read = entry.child.read] {
            if (guard) guard->setText(plain_text::forButton(read()));
        });
    }
    insertAction(before, a);
    return a;
}

QAction* ToolbarMenu::addToggleEntry(const TToggleMenu& entry, QAction* before) {
    // Names from the peer (privacy modes, displays) keep their "&".
    QAction* a = new QAction(plain_text::forButton(entry.label), this);
    a->setToolTip(plain_text::toolTip(entry.label));
    a->setCheckable(true);
    // Checked and enabled states are read once per build; since the menu rebuilds at every
    // opening, they are current when shown.
    a->setChecked(entry.checked());
    a->setEnabled(entry.enabled());
    const QPointer<FFI> ffi = _ffi;
    if (entry.enabled()) {
        // The record is copied into the lambda, and change() receives the action's new checked
        // state.
        QObject::connect(a, &QAction::triggered, this, [ffi, entry](bool checked) {
            _menuDismissCallback(ffi);
            entry.change(checked);
        });
    }
    insertAction(before, a);
    return a;
}

QAction* ToolbarMenu::addRadioEntry(const TRadioMenu& entry, QAction* before) {
    QAction* a = new QAction(plain_text::forButton(entry.label), this);
    a->setToolTip(plain_text::toolTip(entry.label));
    a->setCheckable(true);
    a->setChecked(entry.selected());
    a->setEnabled(entry.enabled());
    // The look of a radio: an exclusive group per menu build.
    auto* group = findChild<QActionGroup*>(QStringLiteral("radioGroup%1").arg(_generation), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(this);
        group->setObjectName(QStringLiteral("radioGroup%1").arg(_generation));
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    group->addAction(a);
    const QPointer<FFI> ffi = _ffi;
    if (entry.enabled()) {
        QObject::connect(a, &QAction::triggered, this, [ffi, entry] {
            _menuDismissCallback(ffi);
            // Radio entries pass their own value, not a checked flag.
            entry.change(entry.value);
        });
    }
    insertAction(before, a);
    return a;
}

ToolbarMenu* ToolbarMenu::addSubmenuEntry(const QString& label, Builder builder, QAction* before) {
    // The submenu is a child of this menu, shares its FFI and runs its own builder at its own
    // opening. This menu's next rebuild deletes it.
    auto* sub = new ToolbarMenu(_ffi, std::move(builder), this);
    sub->setTitle(label);
    insertMenu(before, sub);
    return sub;
}

// ---- IconSubmenuButton ----

IconSubmenuButton::IconSubmenuButton(const QString& svg, const QString& tooltip, FFI* ffi, ToolbarMenu::Builder menuChildrenGetter,
                                     QWidget* parent, int width)
    : IconMenuButton(svg, tooltip, QColor::fromRgba(ToolbarTheme::kActiveColor), QColor::fromRgba(ToolbarTheme::kActiveHoverColor), {},
                     parent, 2, 6, width) {
    // The menu is a child of the button and is rebuilt at every opening through the builder.
    _menu = new ToolbarMenu(ffi, std::move(menuChildrenGetter), this);
    QObject::connect(this, &QAbstractButton::clicked, this, &IconSubmenuButton::openMenu);
}

void IconSubmenuButton::openMenu() {
    // Opens at the button's left edge, 4 pixels above its bottom. At height 44 that is y 40, just
    // under the square, which ends at 38.
    _menu->popup(mapToGlobal(QPoint(0, height() - 4)));
}
