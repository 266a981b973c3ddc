#include "ui/settings/settings_tab_page.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "ui/settings/settings_rows.h"

#include <QDebug>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Puts the new page at the place the old one was scrolled to: its range grows as the new cards
// are laid out, so the place is taken as soon as the range reaches it (or the end, when the
// page became shorter).
void keepScrollPlace(QScrollBar* bar, int place) {
    if (place <= 0) return;
    bar->setValue(place);
    if (bar->value() == place) return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, place, connection](int, int max) {
        bar->setValue(std::min(place, max));
        if (max >= place) QObject::disconnect(*connection);
    });
    // The user scrolling before the layout settled takes the page from there.
    QObject::connect(bar, &QScrollBar::sliderPressed, bar, [connection] { QObject::disconnect(*connection); });
}

}  // namespace

SettingsTabPage::SettingsTabPage(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SettingsTabPage::rebuild() {
    if (!_ctx) return;
    // A rebuild (a change stored, the theme, the language) keeps the page where the user was.
    int place = 0;
    if (auto* old = qobject_cast<QScrollArea*>(_content.data())) place = old->verticalScrollBar()->value();
    if (_content) {
        // Rows may still run a write that asked for this rebuild: they go on the next turn.
        // They leave the page at once (no search finds them) and are deleted on the next turn.
        retireFromPage(_content, this);
        layout()->removeWidget(_content);
        if (!_retired) _retired = std::make_unique<QWidget>();
        _content->setParent(_retired.get());
        _content->deleteLater();
    }
    SettingsList list = makeSettingsList(this);
    try {
        build(list.column);
    } catch (...) {
        qDebug().noquote() << "Failed to build the settings page" << objectName() << ":" << currentExceptionText();
    }
    list.column->addStretch(1);
    _content = list.scroll;
    layout()->addWidget(list.scroll);
    keepScrollPlace(list.scroll->verticalScrollBar(), place);
    Q_EMIT rebuilt();
}
