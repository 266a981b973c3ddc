/*
 * Turns the plugin UI models into widgets on three levels: a LocationItem holds one PluginItem per
 * plugin of its location, and a PluginItem holds one element per UI item of its plugin. Each level
 * clears and refills its column whenever its model sends changed. A check box has its own
 * CheckboxElement, which also follows its option value. In menu mode, items become pop-up menu
 * entries, and without an FFI they are left out. Every press or toggle reaches the plugin through
 * sendPluginEvent with the plugin, peer, location and item key. Buttons send no value and check
 * boxes send the requested state.
 */
#include "ui/plugins/plugin_item.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/plugins/plugin_ui_models.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_menu.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Takes items from the front until the layout is empty. Widgets are hidden at once but deleted
// later, so a widget whose own signal led to this rebuild is not destroyed while its handler is
// still running.
void clearLayout(QVBoxLayout* column) {
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// No margins or spacing, so nested columns line up with their parent's edges.
QVBoxLayout* makeColumn(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// A check box element: follows its option value; empty while there is none.
class CheckboxElement : public QWidget {
public:
    // The option model is looked up by location, plugin, peer and key; every change to it rebuilds
    // the element.
    CheckboxElement(WindowContext& ctx, QString pluginId, QString peerId, QString location, UiType item, bool isMenu,
                    QWidget* parent)
        : QWidget(parent), _ctx(&ctx), _pluginId(std::move(pluginId)), _peerId(std::move(peerId)), _location(std::move(location)),
          _item(std::move(item)), _isMenu(isMenu), _column(makeColumn(this)) {
        setObjectName(QStringLiteral("pluginCheckbox"));
        _option = PluginUiModels::of(ctx).getOptionModel(_location, _pluginId, _peerId, _item.key);
        connect(_option.get(), &OptionModel::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    // With no option value, the element stays hidden and empty. The value "1" means checked, and
    // any other value means unchecked.
    void rebuild() {
        clearLayout(_column);
        if (!_ctx) return;
        const std::optional<QString> value = getPluginOption(*_ctx, *_option, _pluginId, _peerId, _item.key);
        setVisible(value.has_value());
        if (!value) return;
        const bool checked = *value == QLatin1String("1");
        QPointer<WindowContext> ctx = _ctx;
        auto send = [ctx, pluginId = _pluginId, peerId = _peerId, location = _location, key = _item.key](bool v) {
            if (ctx) sendPluginEvent(*ctx, pluginId, peerId, location, key, v);
        };
        // In menu mode, the check item's changeRequested already carries the requested state, so
        // it is sent as it is.
        if (_isMenu) {
            auto* entry = new PluginMenuCheckItem(_item.text, checked, this);
            connect(entry, &PluginMenuCheckItem::changeRequested, entry, send);
            _column->addWidget(entry);
            return;
        }
        auto* row = new SettingsRow(this);
        row->setObjectName(QStringLiteral("pluginCheckboxRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 4, 0, 4);
        layout->setSpacing(8);
        auto* box = new SettingsCheckBox(row);
        box->setChecked(checked);
        // A plugin's own text: shown as written, never as rich text.
        auto* label = plain_text::label(translate(_item.text), row);
        label->setObjectName(QStringLiteral("pluginCheckboxText"));
        layout->addWidget(box);
        layout->addWidget(label, 1);
        // The shown state stays until the plugin answers with the new value.
        connect(box, &SettingsCheckBox::toggleRequested, row, [send, checked](bool) { send(!checked); });
        connect(row, &SettingsRow::tapped, row, [send, checked] { send(!checked); });
        _column->addWidget(row);
    }

    QPointer<WindowContext> _ctx;
    QString _pluginId, _peerId, _location;
    UiType _item;
    bool _isMenu;
    QVBoxLayout* _column;
    std::shared_ptr<OptionModel> _option;
};

}  // namespace

// ---- PluginItem ----

PluginItem::PluginItem(WindowContext& ctx, QString pluginId, QString peerId, FFI* ffi, QString location,
                       std::shared_ptr<PluginModel> pluginModel, bool isMenu, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _pluginId(std::move(pluginId)), _peerId(std::move(peerId)), _ffi(ffi),
      _location(std::move(location)), _model(std::move(pluginModel)), _isMenu(isMenu), _column(makeColumn(this)) {
    setObjectName(QStringLiteral("pluginItem"));
    // With no plugin model, the item stays empty.
    if (_model) connect(_model.get(), &PluginModel::changed, this, [this] { rebuild(); });
    rebuild();
}

// Elements follow the model's uiList order; items that element() declines are skipped.
void PluginItem::rebuild() {
    clearLayout(_column);
    if (!_model || !_ctx) return;
    for (const UiType& item : _model->uiList())
        if (QWidget* w = element(item)) _column->addWidget(w);
}

// A menu check box is dropped when there is no FFI; otherwise every check box gets its own
// element, which follows its option value.
QWidget* PluginItem::element(const UiType& item) {
    QPointer<WindowContext> ctx = _ctx;
    if (item.kind == UiType::Kind::Checkbox) {
        if (_isMenu && !_ffi) return nullptr;
        return new CheckboxElement(*_ctx, _pluginId, _peerId, _location, item, _isMenu, this);
    }
    // std::nullopt as the value marks a button press rather than a check box change.
    auto press = [ctx, pluginId = _pluginId, peerId = _peerId, location = _location, key = item.key] {
        if (ctx) sendPluginEvent(*ctx, pluginId, peerId, location, key, std::nullopt);
    };
    if (_isMenu) {
        if (!_ffi) return nullptr;
        auto* label = plain_text::label(item.text);
        QFont f = label->font();
        f.setPixelSize(13);
        label->setFont(f);
        // As tall as the check box items, its text where theirs begins.
        auto* entry = new PopupMenuItem(PopupMenuItem::Params{press, true, PluginMenuCheckItem::kHeight,
                                                              QMargins(PluginMenuCheckItem::kTextIndent, 0, 16, 0), label},
                                        this);
        entry->setObjectName(QStringLiteral("pluginMenuButton"));
        return entry;
    }
    // A plugin's "&" is a character, not a shortcut.
    auto* button = new QPushButton(plain_text::forButton(item.text));
    button->setObjectName(QStringLiteral("pluginButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // Flat accent-coloured text, left-aligned, with a translucent tint on hover.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 6px;"
                                         " padding: 6px 10px; text-align: left; font-weight: 600; }"
                                         "QPushButton:hover { background: rgba(244, 196, 48, 0.12); }")
                              .arg(settings_scheme::kAccent.name()));
    connect(button, &QPushButton::clicked, button, press);
    // The stretch after the button keeps it only as wide as its text, not the full column.
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

// ---- LocationItem ----

LocationItem::LocationItem(WindowContext& ctx, QString peerId, FFI* ffi, QString location,
                           std::shared_ptr<LocationModel> model, bool isMenu, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _peerId(std::move(peerId)), _ffi(ffi), _location(std::move(location)),
      _model(std::move(model)), _isMenu(isMenu), _column(makeColumn(this)) {
    setObjectName(QStringLiteral("locationItem"));
    if (_model) connect(_model.get(), &LocationModel::changed, this, [this] { rebuild(); });
    rebuild();
}

// One PluginItem per entry of pluginModels(), each with this location's peer, FFI, location name
// and menu mode.
void LocationItem::rebuild() {
    clearLayout(_column);
    if (!_model || !_ctx) return;
    for (const auto& [pluginId, pluginModel] : _model->pluginModels())
        _column->addWidget(new PluginItem(*_ctx, pluginId, _peerId, _ffi, _location, pluginModel, _isMenu, this));
}

// Returns a 0 x 0 placeholder when there is no location model, so the caller always gets a widget.
// Otherwise it returns a menu-mode item for the remote toolbar display location.
QWidget* LocationItem::createLocationItem(WindowContext& ctx, const QString& peerId, FFI* ffi) {
    std::shared_ptr<LocationModel> model = PluginUiModels::of(ctx).getLocationModel();
    if (!model) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("locationItemEmpty"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    return new LocationItem(ctx, peerId, ffi, plugin_location::kRemoteToolbarDisplay, model, /*isMenu=*/true);
}

// ---- PluginMenuCheckItem ----

PluginMenuCheckItem::PluginMenuCheckItem(const QString& text, bool checked, QWidget* parent)
    : QWidget(parent), _text(text), _checked(checked) {
    setObjectName(QStringLiteral("pluginMenuCheckbox"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_text);
}

// The width is the text indent, the text's advance at 13 px and a 16 px right margin; the height
// is always kHeight.
QSize PluginMenuCheckItem::sizeHint() const {
    QFont f = font();
    f.setPixelSize(13);
    return {kTextIndent + QFontMetrics(f).horizontalAdvance(_text) + 16, kHeight};
}

// The highlight shows on hover or keyboard focus. The 16 px box sits at x = 16, centred
// vertically. A checked box is filled and gets a tick; an unchecked outline is inset by 0.7 px, so
// the 1.4 px pen stays inside the box.
void PluginMenuCheckItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = MyTheme::of(this);
    if (_hover || hasFocus()) p.fillRect(rect(), theme.hover);
    const QRectF box(16, (height() - 16) / 2.0, 16, 16);
    if (_checked) {
        QPainterPath path;
        path.addRoundedRect(box, 3, 3);
        p.fillPath(path, theme.primary);
        p.setPen(QPen(theme.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{box.topLeft() + QPointF(3.5, 8.5), box.topLeft() + QPointF(6.8, 11.8),
                                 box.topLeft() + QPointF(12.5, 5)});
    } else {
        p.setPen(QPen(theme.hintColor, 1.4));
        p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 3, 3);
    }
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(theme.textColor);
    p.drawText(QRectF(kTextIndent, 0, width() - kTextIndent - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

// Only asks for the opposite state; _checked never changes here, so the item shows the old state
// until it is rebuilt with the plugin's answer.
void PluginMenuCheckItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT changeRequested(!_checked);
}

// Space, Return and Enter act like a click; other keys go to QWidget, which keeps focus navigation
// working.
void PluginMenuCheckItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT changeRequested(!_checked);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Needed because the hover highlight is drawn by paintEvent, not by a style sheet.
void PluginMenuCheckItem::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void PluginMenuCheckItem::leaveEvent(QEvent*) {
    _hover = false;
    update();
}
