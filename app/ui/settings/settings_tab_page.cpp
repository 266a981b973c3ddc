#include "ui/settings/settings_tab_page.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "ui/settings/settings_rows.h"

#include <QDebug>
#include <QVBoxLayout>

SettingsTabPage::SettingsTabPage(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SettingsTabPage::rebuild() {
    if (!_ctx) return;
    if (_content) {
        // Rows may still run a write that asked for this rebuild: they go on the next turn.
        // They leave the page at once (no search finds them) and are deleted on the next turn.
        _content->hide();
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
    Q_EMIT rebuilt();
}
