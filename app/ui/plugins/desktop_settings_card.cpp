/*
 * Keeps one plugin's card in step with the core and the plugin UI models by throwing away and
 * rebuilding its whole content widget. The constructor builds the frame and the outer column,
 * subscribes to the PluginInfo and to the settings location, then builds once. Every trigger goes
 * through rebuild(), which folds any number of requests in one event-loop turn into a single
 * deferred build(). build() asks the core for the enabled state, then lays out the head row,
 * author, description and options section. Button callbacks hold guarded pointers to the card and
 * the context, so a click after either is destroyed does nothing.
 */
#include "ui/plugins/desktop_settings_card.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/plugins/plugin_manager.h"
#include "models/plugins/plugin_ui_models.h"
#include "ui/settings/settings_rows.h"
#include "ui/plugins/plugin_item.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The header of the options section: the expand control at the leading side, then "Options".
class OptionsHeader : public QWidget {
public:
    // The expanded state is fixed for this header's life; a tap asks the card to rebuild, which
    // makes a new header with the other state.
    OptionsHeader(bool expanded, std::function<void()> onTap) : _expanded(expanded), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("pluginOptionsHeader"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Draws a faint white wash while hovered and a chevron centred at x = 14: a downward V when
    // expanded, a right-pointing one when collapsed. The label starts at x = 30, clear of the
    // chevron.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), QColor(255, 255, 255, 14));
        const QPointF c(14, height() / 2.0);
        p.setPen(QPen(settings_scheme::kAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (_expanded)
            p.drawPolyline(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});
        else
            p.drawPolyline(QPolygonF{c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)});
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(settings_scheme::kText);
        // Not translated.
        p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Options"));
    }
    // A release counts only inside the header, so pressing and dragging off it cancels the tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    bool _expanded;
    std::function<void()> _onTap;
};

// Any exception from the core is logged and read as disabled, so the card then offers Enable and
// shows no options section.
bool readEnabled(WindowContext& ctx, const QString& id) {
    try {
        return ctx.core().pluginIsEnabled(id);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read whether plugin '") + id + QStringLiteral("' is enabled: ") +
                                  currentExceptionText();
        return false;
    }
}

// A failure is only logged; the caller rebuilds anyway, and that build shows whatever enabled
// state the core now reports.
void setPluginEnabled(WindowContext& ctx, const QString& id, bool value) {
    try {
        ctx.core().pluginEnable(id, value);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to %1 plugin '").arg(value ? "enable" : "disable") + id +
                                  QStringLiteral("': ") + currentExceptionText();
    }
}

}  // namespace

// The outer column must exist before build() adds content to it. The subscriptions come first so
// that no change can slip in between the first build and the connections.
DesktopSettingsCard::DesktopSettingsCard(WindowContext& ctx, std::shared_ptr<PluginInfo> plugin, QWidget* parent)
    : QFrame(parent), _ctx(&ctx), _plugin(std::move(plugin)) {
    setObjectName(QStringLiteral("pluginCard:") + _plugin->meta.id);
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("DesktopSettingsCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(settings_scheme::kCard.name(), settings_scheme::kDivider.name()));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 14, 20, 14);
    connect(_plugin.get(), &PluginInfo::changed, this, &DesktopSettingsCard::rebuild);
    watchSettingsLocation();
    build();
}

// When the settings location model already exists, the card follows its changes. Otherwise it
// waits for locationAdded with the settings location, starts following the new model and rebuilds,
// because the options section may now have items. Every connection has this card as its context,
// so it ends when the card is destroyed.
void DesktopSettingsCard::watchSettingsLocation() {
    PluginUiModels& models = PluginUiModels::of(*_ctx);
    auto follow = [this](const std::shared_ptr<LocationModel>& location) {
        if (location) connect(location.get(), &LocationModel::changed, this, &DesktopSettingsCard::rebuild);
    };
    if (std::shared_ptr<LocationModel> location = models.locationModel(plugin_location::kSettingsPlugin)) {
        follow(location);
    } else {
        connect(&models, &PluginUiModels::locationAdded, this, [this, follow](const QString& location) {
            if (location != plugin_location::kSettingsPlugin || !_ctx) return;
            follow(PluginUiModels::of(*_ctx).locationModel(location));
            rebuild();
        });
    }
}

// Setting the current state again causes no rebuild.
void DesktopSettingsCard::setOptionsExpanded(bool expanded) {
    if (_expanded == expanded) return;
    _expanded = expanded;
    rebuild();
}

// A Disable click, for example, clears the plugin's items, which can fire LocationModel::changed
// and so call rebuild(), and then calls rebuild() itself. The second call returns early, and one
// build runs on the next turn. The timer's context is the card, so a destroyed card never builds.
void DesktopSettingsCard::rebuild() {
    // Once per turn: a click may both change the plugin's items and ask for a rebuild.
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        build();
    });
}

// The old content is hidden at once and deleted later, so it never shows beside the new content.
// When the context is gone, the card stays empty.
void DesktopSettingsCard::build() {
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    if (!_ctx) return;
    const PluginMeta& meta = _plugin->meta;
    // Read anew on every build, so an enable or disable done anywhere shows after the next
    // rebuild.
    _enabled = readEnabled(*_ctx, meta.id);

    auto* content = new QWidget(this);
    _content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    auto* name = new QLabel(meta.name);
    name->setObjectName(QStringLiteral("pluginName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 600;"));
    auto* version = new QLabel(meta.version);
    version->setObjectName(QStringLiteral("pluginVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QStringLiteral("font-size: 12pt; color: %1;").arg(settings_scheme::kMuted.name()));
    head->addWidget(name, 0, Qt::AlignBaseline);
    head->addSpacing(5);
    head->addWidget(version, 0, Qt::AlignBaseline);
    head->addStretch(1);

    // Guarded copies for the button callbacks, which can run after the card or the context has
    // been destroyed.
    QPointer<DesktopSettingsCard> self(this);
    QPointer<WindowContext> ctx = _ctx;
    const QString id = meta.id;
    // Install and Update both ask for install(true). The coroutine runs detached, with a label
    // that names the action for failure reports.
    auto install = [ctx, id](bool on) {
        if (ctx) spawn(ctx->core().pluginInstall(id, on), on ? QStringLiteral("install a plugin") : QStringLiteral("uninstall a plugin"));
    };
    // An uninstalled plugin gets Install only. An installed one gets Update when it needs one,
    // then Uninstall, then Disable or Enable according to the state read above.
    QList<QPushButton*> buttons;
    if (!_plugin->installed()) {
        buttons << settingsButton(QStringLiteral("Install"), [install] { install(true); });
    } else {
        if (_plugin->needUpdate()) buttons << settingsButton(QStringLiteral("Update"), [install] { install(true); });
        buttons << settingsButton(QStringLiteral("Uninstall"), [install] { install(false); });
        if (_enabled) {
            buttons << settingsButton(QStringLiteral("Disable"), [self, ctx, id] {
                if (!ctx) return;
                // Every location drops the plugin's items before the core hears of it.
                PluginUiModels::of(*ctx).clearPlugin(id);
                setPluginEnabled(*ctx, id, false);
                if (self) self->rebuild();
            });
        } else {
            buttons << settingsButton(QStringLiteral("Enable"), [self, ctx, id] {
                if (!ctx) return;
                setPluginEnabled(*ctx, id, true);
                if (self) self->rebuild();
            });
        }
    }
    for (int i = 0; i < buttons.size(); ++i) {
        if (i > 0) head->addSpacing(10);
        // Copies each button's "settingsLabel" property into "pluginAction".
        buttons[i]->setProperty("pluginAction", buttons[i]->property("settingsLabel"));
        head->addWidget(buttons[i], 0, Qt::AlignVCenter);
    }
    column->addLayout(head);

    auto* author = settingsText(meta.author, /*selectable=*/true, /*muted=*/true);
    author->setObjectName(QStringLiteral("pluginAuthor"));
    author->setTextFormat(Qt::PlainText);
    column->addWidget(author);
    if (!meta.description.isEmpty()) {
        auto* description = settingsText(meta.description, /*selectable=*/true);
        description->setObjectName(QStringLiteral("pluginDescription"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        column->addWidget(description);
    }
    // The options section exists only for a plugin that is both installed and enabled.
    if (_plugin->installed() && _enabled) column->addWidget(optionsSection());
    _column->addWidget(content);
}

// The section is made without a parent and is owned by the column it is added to. Items appear
// only while the section is expanded and a plugin model exists for this id. They use the settings
// location, no peer, no FFI and the non-menu look.
QWidget* DesktopSettingsCard::optionsSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("pluginOptions"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    QPointer<DesktopSettingsCard> self(this);
    // The guard lets a tap that arrives after the card's destruction do nothing.
    column->addWidget(new OptionsHeader(_expanded, [self] {
        if (self) self->setOptionsExpanded(!self->_expanded);
    }));
    if (_expanded) {
        if (std::shared_ptr<PluginModel> model = PluginUiModels::of(*_ctx).getPluginModel(_plugin->meta.id)) {
            column->addWidget(new PluginItem(*_ctx, _plugin->meta.id, QString(), nullptr, plugin_location::kSettingsPlugin,
                                             model, /*isMenu=*/false));
        }
    }
    return section;
}
