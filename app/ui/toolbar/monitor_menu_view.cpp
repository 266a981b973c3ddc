/*
 * Draws and runs the toolbar's monitor chooser. makeMonitorMenu asks a MonitorMenuModel whether
 * monitors show on the toolbar. If they do, it builds a MonitorRow with one MonitorButton per
 * entry. If not, it builds a MonitorSubmenuButton that paints a map of the displays and pops up a
 * ToolbarMenu with a MonitorRow in submenu form, plus the individual-windows toggle when the model
 * offers one. Each button repaints when the peer's current display or the FFI model changes, and a
 * press goes to the model's onPressed with the button's index and form. Index -1 stands for all
 * monitors and is drawn as the map.
 */
#include "ui/toolbar/monitor_menu_view.h"

#include "foundation/checked_number.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "ui/toolbar/toolbar_items.h"
#include "ui/pictures.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

namespace {

constexpr int kButton = ToolbarTheme::kButtonSize;

// Repaints `widget` whenever the peer's current display changes.
void followCurrentDisplay(QWidget* widget, FFI* ffi, const QString& peerId) {
    // Without an FFI nothing is followed. The current-display state is connected only if the
    // registry has one for this peer, but the FFI model's signal is connected whenever ffi is
    // given.
    if (!ffi) return;
    if (auto* state = CurrentDisplayState::find(ffi->context().registry(), peerId))
        QObject::connect(state, &ObservableBase::changed, widget, [widget] { widget->update(); });
    QObject::connect(ffi->ffiModel.get(), &FfiModel::changed, widget, [widget] { widget->update(); });
}

// Every button background is a box with 5-pixel rounded corners.
void paintBox(QPainter& p, const QRectF& box, QColor color) {
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    p.fillPath(path, color);
}

}  // namespace

// Box rectangles are in the map's own coordinates, so the painter is shifted by origin and
// restored at the end. The current box is filled with highlight and gets a white number; the
// others are white with an inactive-coloured number. The font size comes from each box, at least
// one pixel.
void paintDisplaysMap(QPainter& p, const DisplaysMap& map, QPointF origin, QColor highlight) {
    p.save();
    p.translate(origin);
    for (const MonitorMapBox& b : map.boxes) {
        p.fillRect(b.rect, b.current ? highlight : QColor(Qt::white));
        p.setPen(QPen(QColor(Qt::gray), 1));
        p.drawRect(b.rect);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(b.fontSize)));
        p.setFont(font);
        p.setPen(b.current ? QColor(Qt::white) : QColor::fromRgba(ToolbarTheme::kInactiveColor));
        p.drawText(b.rect, Qt::AlignCenter, QString::number(b.number));
    }
    p.restore();
}

// ---- MonitorButton ----

MonitorButton::MonitorButton(MonitorMenuModel model, int index, MonitorMenuModel::Form form, QWidget* parent)
    : QAbstractButton(parent), _model(std::move(model)), _index(index), _form(form) {
    setObjectName(QStringLiteral("monitorButton%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    if (form == MonitorMenuModel::Form::Submenu) {
        // Index -1 means all monitors; the others are shown 1-based, so index 0 reads "#1
        // monitor".
        const QString tip = index == -1 ? QStringLiteral("all monitors") : QStringLiteral("#%1 monitor").arg(index + 1);
        setToolTip(translate(tip));
    }
    followCurrentDisplay(this, _model.ffi(), _model.peerId());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_form == MonitorMenuModel::Form::Submenu) {
            // In submenu form the button's window is the popup menu, which is closed before the
            // press reaches the model.
            if (auto* menu = qobject_cast<QMenu*>(window())) menu->close();
        }
        _model.onPressed(_index, _form);
    });
}

// A button is current when the model's current display equals its index, so the -1 button is
// current only when the model reports -1.
bool MonitorButton::isCurrent() const { return _model.currentDisplay() == _index; }

QSize MonitorButton::sizeHint() const {
    // The all-monitors button is as wide as the map, rounded up, and never narrower than a button;
    // if the conversion yields no value, the button size is used. Example: a map 61.2 wide gives
    // 62, plus 4 for the 2-pixel side insets, so 66.
    const int w =
        _index == -1 ? std::max(kButton, checked::toInt<int>(_model.map().size.width(), checked::Rounding::Up).value_or(kButton)) : kButton;
    return {w + 4, kButton + 12};
}

void MonitorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    // Four colours, chosen by current versus not and hovered versus not.
    const QColor bg = current ? QColor::fromRgba(_hover ? ToolbarTheme::kActiveHoverColor : ToolbarTheme::kActiveColor)
                              : QColor::fromRgba(_hover ? ToolbarTheme::kInactiveHoverColor : ToolbarTheme::kInactiveColor);
    // The box is centred vertically, with 2 pixels cleared at each side.
    const QRectF box(2, (height() - kButton) / 2.0, width() - 4, kButton);
    paintBox(p, box, bg);
    if (_index == -1) {
        const DisplaysMap map = _model.map();
        // The map is centred horizontally on the box and starts at its top.
        paintDisplaysMap(p, map, QPointF(box.center().x() - map.size.width() / 2, box.top()),
                         QColor::fromRgba(ToolbarTheme::kActiveColor));
        return;
    }
    const int icon = 24;
    // Rendered at 48 and drawn into a centred 24-pixel square.
    const QPixmap pm = svgColor(renderSvg(QStringLiteral(":/assets/screen.svg"), icon * 2), QColor(Qt::white));
    const QRectF iconRect(box.center().x() - icon / 2.0, box.center().y() - icon / 2.0, icon, icon);
    p.drawPixmap(iconRect, pm, pm.rect());
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(12);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(current ? QColor::fromRgba(ToolbarTheme::kActiveColor) : QColor::fromRgba(ToolbarTheme::kInactiveColor));
    // Centred on the screen's face, above its foot.
    p.drawText(QRectF(iconRect.left(), iconRect.top() + 3, icon, 14), Qt::AlignCenter, QString::number(_index + 1));
}

void MonitorButton::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MonitorButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- MonitorRow ----

MonitorRow::MonitorRow(MonitorMenuModel model, MonitorMenuModel::Form form, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("monitorRow"));
    auto* row = new QHBoxLayout(this);
    // In submenu form the row has 8-pixel side margins; on the toolbar it has none.
    row->setContentsMargins(form == MonitorMenuModel::Form::Submenu ? 8 : 0, 0, form == MonitorMenuModel::Form::Submenu ? 8 : 0, 0);
    row->setSpacing(0);
    for (const MonitorMenuModel::Button& b : model.buttons(form)) {
        auto* button = new MonitorButton(model, b.index, form, this);
        _buttons << button;
        row->addWidget(button);
    }
}

// ---- MonitorSubmenuButton ----

MonitorSubmenuButton::MonitorSubmenuButton(const QString& peerId, FFI* ffi, QWidget* parent)
    : QAbstractButton(parent), _model(peerId, ffi) {
    setObjectName(QStringLiteral("selectMonitor"));
    setToolTip(translate(QStringLiteral("Select Monitor")));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    followCurrentDisplay(this, ffi, peerId);
    // The menu's builder captures a copy of the model, not this button.
    MonitorMenuModel model = _model;
    _menu = new ToolbarMenu(ffi, [model](ToolbarMenu& menu) {
        auto* action = new QWidgetAction(&menu);
        auto* row = new MonitorRow(model, MonitorMenuModel::Form::Submenu, &menu);
        action->setDefaultWidget(row);
        menu.addAction(action);
        if (const auto toggle = model.individualWindowsToggle()) {
            menu.addTextEntry(TTextMenu::dividerEntry());
            menu.addToggleEntry(*toggle);
        }
    }, this);
    connect(this, &QAbstractButton::clicked, this, &MonitorSubmenuButton::openMenu);
}

// The menu opens at the button's left edge and overlaps its bottom by 4 pixels.
void MonitorSubmenuButton::openMenu() { _menu->popup(mapToGlobal(QPoint(0, height() - 4))); }

QSize MonitorSubmenuButton::sizeHint() const {
    // Same width rule as the all-monitors button: the map's width rounded up, at least one button,
    // plus 4.
    const int mapWidth = checked::toInt<int>(_model.map().size.width(), checked::Rounding::Up).value_or(kButton);
    return {std::max(kButton, mapWidth) + 4, kButton + 12};
}

void MonitorSubmenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, (height() - kButton) / 2.0, width() - 4, kButton);
    paintBox(p, box, QColor::fromRgba(_hover ? ToolbarTheme::kActiveHoverColor : ToolbarTheme::kActiveColor));
    const DisplaysMap map = _model.map();
    // On this button the current display's box is highlighted in black at 38% alpha, int(255 *
    // 0.38) = 96.
    paintDisplaysMap(p, map, QPointF(box.center().x() - map.size.width() / 2, box.top()), QColor(0, 0, 0, int(255 * 0.38)));
}

void MonitorSubmenuButton::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MonitorSubmenuButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QWidget* makeMonitorMenu(const QString& peerId, FFI* ffi) {
    MonitorMenuModel model(peerId, ffi);
    // The model decides the form: a row of buttons on the toolbar, or a single button that opens a
    // submenu.
    if (model.showMonitorsToolbar()) {
        return new MonitorRow(model, MonitorMenuModel::Form::Row);
    }
    return new MonitorSubmenuButton(peerId, ffi);
}
