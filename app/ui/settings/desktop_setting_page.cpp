/*
 * Builds the main window's Settings tab: it works out which setting tabs this build shows, lists
 * them on the left with icons painted in code, and stacks one page per tab on the right. The
 * selected tab is held in one observable. A tap, the Up and Down keys and the page controller all
 * end by setting it, and its change signal runs showSelected. That marks the entry, moves the list
 * focus, switches the stacked page and rebuilds the page while the widget is visible. The tab list
 * is worked out once per window and cached in the registry, next to handles to the selected tab
 * and the controller that the destructor removes only while they still point at this page.
 */
#include "ui/settings/desktop_setting_page.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "ui/widgets/keyboard_activation.h"
#include "ui/widgets/refresh_wrapper.h"
#include "foundation/window_context.h"
#include "ui/settings/settings_about.h"
#include "ui/settings/settings_account.h"
#include "ui/settings/settings_display.h"
#include "ui/settings/settings_general.h"
#include "ui/settings/settings_network.h"
#include "ui/settings/settings_plugin.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/settings_security.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

using namespace settings_scheme;

// The labels are untranslated English. Callers pass them to translate() for display and also build
// object names and the "settingsTab" property from them, so they do not change with the language.
// The final return runs only for a value outside the enum.
QString settingsTabLabel(SettingsTabKey key) {
    switch (key) {
    case SettingsTabKey::general: return QStringLiteral("General");
    case SettingsTabKey::safety: return QStringLiteral("Security");
    case SettingsTabKey::network: return QStringLiteral("Network");
    case SettingsTabKey::display: return QStringLiteral("Display");
    case SettingsTabKey::plugin: return QStringLiteral("Plugin");
    case SettingsTabKey::account: return QStringLiteral("Account");
    case SettingsTabKey::about: return QStringLiteral("About");
    }
    return QString();
}

// A function-local static built on the first call. Its order is the order of the list entries and
// of the pages.
const QList<SettingsTabKey>& allSettingsTabKeys() {
    static const QList<SettingsTabKey> keys{SettingsTabKey::general, SettingsTabKey::safety, SettingsTabKey::network,
                                            SettingsTabKey::display, SettingsTabKey::plugin, SettingsTabKey::account,
                                            SettingsTabKey::about};
    return keys;
}

// Starts from every tab in display order and drops those the flags rule out; General and About
// always stay. Example: with only incomingOnly set, display and plugin go, and general, safety,
// network, account and about remain. Only the exact text "Y" hides Security or Network; any other
// value keeps them.
QList<SettingsTabKey> settingsTabKeys(const SettingsBuildFlags& f) {
    QList<SettingsTabKey> keys;
    for (SettingsTabKey key : allSettingsTabKeys()) {
        bool present = true;
        switch (key) {
        case SettingsTabKey::general:
        case SettingsTabKey::about: break;
        case SettingsTabKey::safety:
            present = !f.outgoingOnly && !f.disableSettings && f.hideSecuritySettings != QLatin1String("Y");
            break;
        case SettingsTabKey::network:
            present = !f.disableSettings && f.hideNetworkSettings != QLatin1String("Y");
            break;
        case SettingsTabKey::display: present = !f.incomingOnly; break;
        case SettingsTabKey::plugin: present = !f.incomingOnly && f.pluginFeature; break;
        case SettingsTabKey::account: present = !f.disableAccount; break;
        }
        if (present) keys << key;
    }
    return keys;
}

namespace {

// The registry key under which the computed tab list is cached for the window.
const QString kTabKeysTag = QStringLiteral("settings.tabKeys");

// Runs one core query and turns any exception into a debug line and the fallback. A failing query
// then leaves only its own flag at false or empty and does not stop the page from being built.
template <typename T, typename Read>
T ask(Read read, const char* what, T fallback = T()) {
    try {
        return read();
    } catch (...) {
        qDebug().noquote() << "Failed to read" << what << "for the settings tabs:" << currentExceptionText();
        return fallback;
    }
}

// The list icons, drawn in code: outlined when not selected, filled when selected.
void paintTabIcon(QPainter& p, SettingsTabKey key, const QRectF& r, const QColor& color, bool filled) {
    // Saves the painter state so the pen and brush set here do not reach the entry's text drawing;
    // restore() at the end undoes them.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    const QPointF c = r.center();
    // Every shape scales with the width of r, so callers pass a square; the entry passes 18 by 18.
    const double s = r.width();
    switch (key) {
    case SettingsTabKey::general: {
        QPainterPath gear;
        const int teeth = 8;
        // Sixteen points, π/8 apart, alternate between an outer radius of 0.47·s and an inner one
        // of 0.36·s and are joined by straight lines, which gives eight teeth. For s = 18 the
        // radii come to about 8.5 and 6.5 px.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a = M_PI * i / teeth;
            const double rad = (i % 2 == 0) ? s * 0.47 : s * 0.36;
            const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
            i == 0 ? gear.moveTo(pt) : gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, s * 0.15, s * 0.15);
        // When filled, the hole is cut out of the path so the background shows through. When
        // outlined, the hole is drawn as a separate circle.
        p.drawPath(filled ? gear.subtracted(hole) : gear);
        if (!filled) p.drawEllipse(c, s * 0.15, s * 0.15);
        break;
    }
    case SettingsTabKey::safety: {
        const QRectF body(r.left() + s * 0.12, r.top() + s * 0.42, s * 0.76, s * 0.52);
        // The shackle arc and its legs are never filled; only the body takes the brush. The arc
        // angles are in sixteenths of a degree, so 180·16 is the upper half.
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - s * 0.24, r.top() + s * 0.06, s * 0.48, s * 0.6), 0, 180 * 16);
        p.drawLine(QPointF(c.x() - s * 0.24, r.top() + s * 0.36), QPointF(c.x() - s * 0.24, body.top()));
        p.drawLine(QPointF(c.x() + s * 0.24, r.top() + s * 0.36), QPointF(c.x() + s * 0.24, body.top()));
        p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        p.drawRoundedRect(body, 2, 2);
        // On a filled body the cross is drawn in the column colour so it stays visible against the
        // fill.
        p.setPen(QPen(filled ? kColumn : color, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), body.top() + body.height() * 0.3), QPointF(c.x(), body.top() + body.height() * 0.7));
        p.drawLine(QPointF(c.x() - body.height() * 0.2, body.center().y()), QPointF(c.x() + body.height() * 0.2, body.center().y()));
        break;
    }
    case SettingsTabKey::network: {
        p.setBrush(Qt::NoBrush);
        // This icon has no fill, so the selected state shows as a thicker pen, 2.4 instead of 1.7.
        p.setPen(QPen(color, filled ? 2.4 : 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawRoundedRect(QRectF(r.left(), c.y() - s * 0.2, s * 0.55, s * 0.4), s * 0.2, s * 0.2);
        p.drawRoundedRect(QRectF(r.right() - s * 0.55, c.y() - s * 0.2, s * 0.55, s * 0.4), s * 0.2, s * 0.2);
        p.drawLine(QPointF(c.x() - s * 0.2, c.y()), QPointF(c.x() + s * 0.2, c.y()));
        break;
    }
    case SettingsTabKey::display: {
        const QRectF screen(r.left(), r.top() + s * 0.08, s, s * 0.62);
        p.drawRoundedRect(screen, 2, 2);
        // The brush is cleared after the screen so the stand lines are never filled.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(c.x(), screen.bottom()), QPointF(c.x(), r.bottom() - s * 0.1));
        p.drawLine(QPointF(c.x() - s * 0.25, r.bottom() - s * 0.06), QPointF(c.x() + s * 0.25, r.bottom() - s * 0.06));
        break;
    }
    case SettingsTabKey::plugin: {
        QPainterPath piece;
        const QRectF b(r.left() + s * 0.08, r.top() + s * 0.22, s * 0.7, s * 0.7);
        piece.addRoundedRect(b, 2, 2);
        QPainterPath knobs;
        knobs.addEllipse(QPointF(b.center().x(), b.top()), s * 0.13, s * 0.13);
        knobs.addEllipse(QPointF(b.right(), b.center().y()), s * 0.13, s * 0.13);
        // Drawing the union means the knob outlines inside the square are not stroked, and a fill
        // covers one shape.
        p.drawPath(piece.united(knobs));
        break;
    }
    case SettingsTabKey::account: {
        p.drawEllipse(QPointF(c.x(), r.top() + s * 0.3), s * 0.2, s * 0.2);
        QPainterPath shoulders;
        shoulders.moveTo(r.left() + s * 0.1, r.bottom() - s * 0.04);
        shoulders.cubicTo(r.left() + s * 0.1, r.top() + s * 0.55, r.right() - s * 0.1, r.top() + s * 0.55,
                          r.right() - s * 0.1, r.bottom() - s * 0.04);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
        break;
    }
    case SettingsTabKey::about: {
        p.drawEllipse(c, s * 0.46, s * 0.46);
        // On a filled circle the "i" is drawn in the column colour so it stays visible.
        p.setPen(QPen(filled ? kColumn : color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), c.y() - s * 0.02), QPointF(c.x(), c.y() + s * 0.24));
        p.drawPoint(QPointF(c.x(), c.y() - s * 0.2));
        break;
    }
    }
    p.restore();
}

// A placeholder page of the tabs whose settings arrive with their own pages.
class PendingTabPage : public QWidget {
public:
    // One card with the title, at the top of a settings scroll list with no margins; the stretch
    // keeps the card from spreading down.
    explicit PendingTabPage(const QString& title) {
        SettingsList list = makeSettingsList(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list.scroll);
        list.column->addWidget(new SettingsCard(title));
        list.column->addStretch(1);
    }
};

}  // namespace

// Returns the cached list when the registry has one. Otherwise it asks the core for each flag
// through ask(), so a failing query counts as false or empty. It stores the result with permanent
// set and returns a reference to the list the registry holds.
const QList<SettingsTabKey>& settingsTabKeys(WindowContext& ctx) {
    if (const auto* known = ctx.registry().find<QList<SettingsTabKey>>(kTabKeysTag)) return *known;
    Kestrine& core = ctx.core();
    SettingsBuildFlags f;
    f.outgoingOnly = ask<bool>([&] { return core.isOutgoingOnly(); }, "is_outgoing_only");
    f.incomingOnly = ask<bool>([&] { return core.isIncomingOnly(); }, "is_incoming_only");
    f.disableSettings = ask<bool>([&] { return core.isDisableSettings(); }, "is_disable_settings");
    f.disableAccount = ask<bool>([&] { return core.isDisableAccount(); }, "is_disable_account");
    f.pluginFeature = ask<bool>([&] { return core.pluginFeatureIsEnabled(); }, "plugin_feature_is_enabled");
    f.hideSecuritySettings =
        ask<QString>([&] { return core.mainGetBuildinOption(QStringLiteral("hide-security-settings")); }, "hide-security-settings");
    f.hideNetworkSettings =
        ask<QString>([&] { return core.mainGetBuildinOption(QStringLiteral("hide-network-settings")); }, "hide-network-settings");
    return *ctx.registry().put(kTabKeysTag, std::make_unique<QList<SettingsTabKey>>(settingsTabKeys(f)), /*permanent=*/true);
}

// The handle keeps a QPointer, so this gives null once the page is destroyed.
Observable<SettingsTabKey>* SettingPageTabKeyHandle::selectedTab() const { return page ? &page->selectedTab() : nullptr; }

// ---- controller ----

int SettingsPageController::page() const { return _pages ? _pages->currentIndex() : 0; }

// An index out of range, or a stack that is already destroyed, is ignored without a signal. A
// valid index emits pageChanged even when it is already the current one.
void SettingsPageController::jumpToPage(int index) {
    if (!_pages || index < 0 || index >= _pages->count()) return;
    _pages->setCurrentIndex(index);
    Q_EMIT pageChanged(index);
}

// ---- list entry ----

// The list keeps one focus place, like a list view: only the selected entry is reached with Tab,
// Up and Down choose the entry before or after it, and the focus goes with the selection, so
// the focus frame and the selection never mark two entries.
class SettingsTabEntry : public QWidget {
public:
    // onTap selects this entry's tab, and onStep receives -1 for Up or +1 for Down. With
    // ClickFocus, Tab skips the entry until setSelected raises it to StrongFocus.
    SettingsTabEntry(SettingsTabKey key, std::function<void()> onTap, std::function<void(int)> onStep)
        : _key(key), _onTap(std::move(onTap)), _onStep(std::move(onStep)) {
        setFixedHeight(42);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::ClickFocus);
        setObjectName(QStringLiteral("settingsTab_") + settingsTabLabel(key));
        setAccessibleName(translate(settingsTabLabel(key)));
    }
    void setSelected(bool on) {
        _selected = on;
        setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        update();
    }
    bool selected() const { return _selected; }
    // Whether the focus frame is drawn: the entry holds the focus and the keyboard brought it.
    bool showsFocusFrame() const { return hasFocus() && _keyboardFocus; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Checking the release point means a press that is dragged off the entry does not tap it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            e->accept();
            _onStep(e->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        // Keys that keyboard::isActivationKey rejects go to QWidget, so Tab and the other keys
        // keep their normal handling.
        if (!keyboard::isActivationKey(e)) return QWidget::keyPressEvent(e);
        e->accept();
        // Auto-repeats are ignored, so holding the key down taps only once.
        if (!e->isAutoRepeat()) _onTap();
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        // A click or the window's activation puts the focus here without a frame; Tab, the
        // arrows and the page moving it along with the selection show it.
        _keyboardFocus = e->reason() != Qt::MouseFocusReason && e->reason() != Qt::ActiveWindowFocusReason &&
                         e->reason() != Qt::PopupFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        _keyboardFocus = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The faint hover tint appears only on entries that are not selected.
        if (underMouse() && !_selected) p.fillRect(rect(), QColor(255, 255, 255, 8));
        if (_selected) {
            // A selected entry gets a translucent amber background and a 4 px accent bar along its
            // left edge.
            p.fillRect(QRect(0, 0, width(), height()), QColor(244, 196, 48, 18));
            p.fillRect(QRect(0, 0, 4, height()), kAccent);
        }
        const QColor color = _selected ? kAccent : kMuted;
        // The icon sits 24 px from the left and is centred vertically. The text starts at 56 px
        // and stops 8 px before the right edge.
        paintTabIcon(p, _key, QRectF(24, (height() - 18) / 2.0, 18, 18), color, _selected);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRect(56, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   translate(settingsTabLabel(_key)));
        // The ring is inset 6 px at the sides and 2 px at the top and bottom.
        if (showsFocusFrame()) keyboard::paintFocusRing(p, QRectF(rect()).adjusted(6, 2, -6, -2), kAccent, 4);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    SettingsTabKey _key;
    std::function<void()> _onTap;
    std::function<void(int)> _onStep;
    bool _selected = false;
    bool _keyboardFocus = false;
};

// ---- page ----

DesktopSettingPage::DesktopSettingPage(WindowContext& ctx, SettingsTabKey initialPage, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _initialPage(initialPage), _tabKeys(settingsTabKeys(ctx)) {
    setObjectName(QStringLiteral("desktopSettingPage"));
    setAttribute(Qt::WA_StyledBackground, false);
    settings_scheme::apply(this);

    // indexOf gives -1 when the initial tab is not in this build, and the clamp then opens the
    // first tab. For example, an incoming-only build that is asked for Display opens on General.
    // The list is never empty, because General always stays.
    const qsizetype start = std::max<qsizetype>(0, _tabKeys.indexOf(initialPage));
    _selectedTab.set(_tabKeys.value(start));
    // The handle holds a QPointer, so anyone who reads it after the page is gone gets null.
    ctx.registry().put(kTabKeyTag, std::make_unique<SettingPageTabKeyHandle>(SettingPageTabKeyHandle{this}));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("settingsTabList"));
    // paintEvent fills this column's geometry with the column colour and draws the divider just to
    // its right.
    left->setFixedWidth(200);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(translate(QStringLiteral("Settings")));
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 600;").arg(kAccent.name()));
    title->setFixedHeight(62);
    title->setContentsMargins(24, 0, 0, 0);
    column->addWidget(title);
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->setAlignment(Qt::AlignTop);
    list->setObjectName(QStringLiteral("settingsTabEntries"));
    auto* listScroll = new DesktopScrollWrapper(list);
    listScroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(listScroll, 1);

    _pages = new QStackedWidget;
    _pages->setObjectName(QStringLiteral("settingsPages"));
    // Entries and pages are added in the order of _tabKeys, so the same index names the same tab
    // in _tabKeys, _entries and _pages. select, selectNext and showSelected rely on that.
    for (SettingsTabKey key : _tabKeys) {
        auto* entry = new SettingsTabEntry(key, [this, key] { select(key); }, [this](int step) { selectNext(step); });
        listColumn->addWidget(entry);
        _entries << entry;
        _pages->addWidget(makePage(key));
    }
    row->addWidget(left);
    auto* line = new QWidget;
    line->setFixedWidth(1);
    line->setObjectName(QStringLiteral("settingsDivider"));
    row->addWidget(line);
    row->addWidget(_pages, 1);

    // With the page as its parent, the controller is deleted together with the page.
    _controller = new SettingsPageController(_pages);
    _controller->setParent(this);
    ctx.registry().put(kControllerTag, std::make_unique<SettingPageControllerHandle>(SettingPageControllerHandle{_controller}));
    // The index is set directly rather than through jumpToPage, so no pageChanged fires before the
    // connection below exists.
    _pages->setCurrentIndex(int(start));
    // A jump made through the published controller, by this page or by other code, updates the
    // selection here. Indices outside the tab list are ignored.
    connect(_controller, &SettingsPageController::pageChanged, this, [this](int index) {
        if (index >= 0 && index < _tabKeys.size()) _selectedTab.set(_tabKeys.at(index));
    });
    connect(&_selectedTab, &ObservableBase::changed, this, &DesktopSettingPage::showSelected);
    showSelected();
}

// _ctx is a QPointer, so nothing is done once the context is gone. Each handle is removed only
// while it points at this page or is already null. A handle that a newer page has put there stays.
DesktopSettingPage::~DesktopSettingPage() {
    if (!_ctx) return;
    InstanceRegistry& registry = _ctx->registry();
    if (auto* h = registry.find<SettingPageTabKeyHandle>(kTabKeyTag); h && (!h->page || h->page == this))
        registry.remove(kTabKeyTag);
    if (auto* h = registry.find<SettingPageControllerHandle>(kControllerTag); h && (!h->controller || h->controller == _controller))
        registry.remove(kControllerTag);
}

QWidget* DesktopSettingPage::makePage(SettingsTabKey key) {
    QWidget* page = nullptr;
    switch (key) {
    case SettingsTabKey::general: page = new GeneralSettingsTab(*_ctx); break;
    case SettingsTabKey::display: page = new DisplaySettingsTab(*_ctx); break;
    case SettingsTabKey::plugin: page = new PluginSettingsTab(*_ctx); break;
    case SettingsTabKey::account: page = new AccountSettingsTab(*_ctx); break;
    case SettingsTabKey::about: page = new AboutSettingsTab(*_ctx); break;
    case SettingsTabKey::safety: page = new SecuritySettingsTab(*_ctx); break;
    case SettingsTabKey::network: page = new NetworkSettingsTab(*_ctx); break;
    }
    // Tags each page with its English label, which stays the same whatever the language.
    page->setProperty("settingsTab", settingsTabLabel(key));
    return page;
}

// Returns null when the tab is not in this build.
QWidget* DesktopSettingPage::page(SettingsTabKey key) const {
    const qsizetype at = _tabKeys.indexOf(key);
    return at < 0 ? nullptr : _pages->widget(int(at));
}

// A different key goes through the controller. Its pageChanged handler updates the observable, and
// a key not in this build changes nothing.
void DesktopSettingPage::select(SettingsTabKey key) {
    if (key != _selectedTab.value()) {
        const qsizetype at = _tabKeys.indexOf(key);
        if (at < 0) return;
        _controller->jumpToPage(int(at));
    }
    _selectedTab.set(key);
}

// There is no wrap-around. Example: with five tabs and the third selected, step -1 selects the
// second, and on the first tab Up does nothing.
void DesktopSettingPage::selectNext(int step) {
    const qsizetype at = _tabKeys.indexOf(_selectedTab.value()) + step;
    if (at < 0 || at >= _tabKeys.size()) return;
    select(_tabKeys.at(at));
}

void DesktopSettingPage::showSelected() {
    // An index of -1 would leave every entry unselected and return early.
    const qsizetype current = _tabKeys.indexOf(_selectedTab.value());
    // The focus in the list follows the selection (a click, the arrows, the page controller).
    bool listHadFocus = false;
    // The focus is read before setSelected changes the focus policies. It is moved only when the
    // list already held it, so a selection made through the controller does not pull the focus
    // away from the page.
    for (SettingsTabEntry* entry : std::as_const(_entries)) listHadFocus = listHadFocus || entry->hasFocus();
    for (qsizetype i = 0; i < _entries.size(); ++i) _entries[i]->setSelected(i == current);
    if (current < 0) return;
    if (listHadFocus && !_entries[current]->hasFocus()) _entries[current]->setFocus(Qt::OtherFocusReason);
    if (_pages->currentIndex() != current) _pages->setCurrentIndex(int(current));
    // A hidden page is not rebuilt here; showEvent rebuilds it when it is shown.
    if (isVisible()) rebuildCurrent();
}

// Rebuilds the current page only when it is a SettingsTabPage that asks for it through
// rebuildOnShow.
void DesktopSettingPage::rebuildCurrent() {
    // The tab pages are built afresh from the stored options every time they are shown.
    if (auto* tab = qobject_cast<SettingsTabPage*>(_pages->currentWidget()); tab && tab->rebuildOnShow()) tab->rebuild();
}

// With WA_StyledBackground turned off, the page paints its own backgrounds: the page colour, the
// list column, and a 1 px divider just right of the column.
void DesktopSettingPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kPage);
    if (QWidget* list = findChild<QWidget*>(QStringLiteral("settingsTabList"))) {
        p.fillRect(list->geometry(), kColumn);
        p.fillRect(QRect(list->geometry().right() + 1, 0, 1, height()), kDivider);
    }
}

// The entries translate their labels in paintEvent, so update() is enough to show the new
// language. The event then still goes on to QWidget.
bool DesktopSettingPage::event(QEvent* event) {
    if (event->type() == RebuildEvent::type()) {
        if (auto* title = findChild<QLabel*>(QStringLiteral("settingsTitle"))) title->setText(translate(QStringLiteral("Settings")));
        for (SettingsTabEntry* entry : std::as_const(_entries)) entry->update();
        if (isVisible()) rebuildCurrent();
    }
    return QWidget::event(event);
}

// Shows the system makes, such as restoring a minimised window, do not rebuild the page. Only a
// show caused by the program, such as switching to this tab, does.
void DesktopSettingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back to the Settings tab shows the current page built afresh.
    if (!event->spontaneous()) rebuildCurrent();
}
