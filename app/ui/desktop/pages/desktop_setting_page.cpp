/*
 * Builds a settings screen with a fixed-width column of clickable tab entries on the left and a
 * stacked set of pages on the right, one per key from allSettingsTabKeys. Clicking an entry calls
 * select, which writes the observable _selectedTab; its changed signal runs refresh, which
 * switches the stacked page and restyles every label. Entry i and page i are created in the same
 * loop, so the key list's order is the only link between keys, entries and page indices.
 */
#include "ui/desktop/pages/desktop_setting_page.h"

#include "foundation/translate.h"
#include "ui/theme.h"
#include "ui/desktop/pages/account_entry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

// Returns the untranslated English name: callers translate it for display but use it raw in object
// names, so those names stay the same in every language. A value outside the listed cases gets an
// empty string.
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

// Built once on first call; this order sets both the top-to-bottom entry order and each tab's
// stacked page index, e.g. account is index 5.
const QList<SettingsTabKey>& allSettingsTabKeys() {
    static const QList<SettingsTabKey> keys{SettingsTabKey::general, SettingsTabKey::safety, SettingsTabKey::network,
                                            SettingsTabKey::display, SettingsTabKey::plugin, SettingsTabKey::account,
                                            SettingsTabKey::about};
    return keys;
}

namespace {

// The page keeps its own dark scheme whatever the window theme is.
const QColor kPageBackground = MyTheme::brand().ink;
const QColor kColumnBackground = QColor::fromRgba(0xFF1A1D24);
const QColor kDivider = QColor::fromRgba(0xFF2D3340);
const QColor kAccent = MyTheme::brand().accent;
const QColor kMuted = QColor::fromRgba(0xFFB6BAC4);

class SettingsEntry : public QLabel {
public:
    SettingsEntry(const QString& text, std::function<void()> onTap) : QLabel(text), _onTap(std::move(onTap)) {
        setFixedHeight(42);
        setContentsMargins(20, 0, 12, 0);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The callback runs only when the left button is released inside the label, so pressing
        // and dragging off cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

DesktopSettingPage::DesktopSettingPage(SettingsTabKey initialPage, QWidget* parent)
    : QWidget(parent), _initialPage(initialPage), _selectedTab(initialPage) {
    setObjectName(QStringLiteral("desktopSettingPage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("settingsTabList"));
    left->setFixedWidth(200);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    auto* title = new QLabel(translate(QStringLiteral("Settings")));
    title->setObjectName(QStringLiteral("settingsTitle"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    title->setFixedHeight(62);
    title->setContentsMargins(20, 0, 0, 0);
    column->addWidget(title);

    auto* right = new QWidget;
    _pages = new QStackedLayout(right);
    for (SettingsTabKey key : allSettingsTabKeys()) {
        auto* entry = new SettingsEntry(translate(settingsTabLabel(key)), [this, key] { select(key); });
        entry->setObjectName(QStringLiteral("settingsTab_") + settingsTabLabel(key));
        column->addWidget(entry);
        _entries << entry;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("settingsPage_") + settingsTabLabel(key));
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(30, 26, 30, 26);
        auto* heading = new QLabel(translate(settingsTabLabel(key)));
        QFont hf = heading->font();
        hf.setPixelSize(17);
        hf.setBold(true);
        heading->setFont(hf);
        pl->addWidget(heading);
        // Only the account page gets content beyond its heading; the others hold just the heading
        // and a stretch.
        if (key == SettingsTabKey::account) pl->addWidget(new AccountEntry);
        pl->addStretch(1);
        _pages->addWidget(page);
    }
    column->addStretch(1);
    row->addWidget(left);
    auto* line = new QWidget;
    line->setFixedWidth(1);
    line->setObjectName(QStringLiteral("settingsDivider"));
    row->addWidget(line);
    row->addWidget(right, 1);
    // Connected after all pages exist so refresh can index _pages; the direct call applies the
    // initial selection, which was set in the initializer list before this connection existed.
    connect(&_selectedTab, &ObservableBase::changed, this, &DesktopSettingPage::refresh);
    refresh();
}

void DesktopSettingPage::select(SettingsTabKey key) { _selectedTab.set(key); }

void DesktopSettingPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kPageBackground);
    // QRect::right() is x + width - 1, so with the column at x 0 and width 200 the 1-pixel divider
    // is filled at x 200, over the full page height.
    if (QWidget* list = findChild<QWidget*>(QStringLiteral("settingsTabList"))) {
        p.fillRect(list->geometry(), kColumnBackground);
        p.fillRect(QRect(list->geometry().right() + 1, 0, 1, height()), kDivider);
    }
}

void DesktopSettingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void DesktopSettingPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The per-widget stylesheets from refresh are re-applied after palette or style changes so the
    // page keeps its own colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refresh();
}

void DesktopSettingPage::refresh() {
    // The key's position in the key list is also its stacked page index; e.g. network gives 2.
    const int current = static_cast<int>(allSettingsTabKeys().indexOf(_selectedTab()));
    _pages->setCurrentIndex(current);
    // Every child label except the tab entries is recoloured: the title in the accent colour, all
    // other labels in white.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (_entries.contains(label)) continue;
        const bool header = label->objectName() == QLatin1String("settingsTitle");
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg((header ? kAccent : QColor(Qt::white)).name(QColor::HexArgb)));
    }
    // Unselected entries keep a transparent 4-pixel left border so their text sits at the same
    // offset as the selected entry's.
    for (int i = 0; i < _entries.size(); ++i) {
        const bool on = i == current;
        _entries[i]->setStyleSheet(
            QStringLiteral("background: transparent; color: %1; border-left: 4px solid %2;")
                .arg((on ? kAccent : kMuted).name(QColor::HexArgb),
                     on ? kAccent.name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
    update();
}
