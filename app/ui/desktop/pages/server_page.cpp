/*
 * Shows the clients connected to this machine as a scrollable list of cards, read from the
 * ServerModel held by the window context's global FFI. refresh rebuilds every card from the
 * model's client list whenever the model emits changed, and shows a centred hint when there are
 * none. The constructor also starts background tasks through spawn that feed that model.
 */
#include "ui/desktop/pages/server_page.h"

#include "models/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "models/uri_links.h"
#include "foundation/window_context.h"
#include "models/model.h"
#include "models/server_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QColor kBackground(0x24, 0x24, 0x24);
const QColor kCard(0x33, 0x33, 0x33);
const QColor kText(0xEE, 0xEE, 0xEE);
const QColor kHint(0x99, 0x99, 0x99);
}  // namespace

DesktopServerPage::DesktopServerPage(WindowContext* ctx, QWidget* parent) : QWidget(parent), _ctx(ctx) {
    setObjectName(QStringLiteral("desktopServerPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    // cmHint styles both the empty-list hint and each card's ID line; WA_StyledBackground lets
    // this plain QWidget paint the stylesheet background.
    setStyleSheet(QStringLiteral("#desktopServerPage { background: %1; }"
                                 "QLabel { color: %2; }"
                                 "QLabel#cmHint { color: %3; }"
                                 "QFrame#cmClient { background: %4; border-radius: 8px; }"
                                 "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")
                      .arg(kBackground.name(), kText.name(), kHint.name(), kCard.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Pallisant Remote"), this);
    title->setObjectName(QStringLiteral("cmTitle"));
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget(scroll);
    _list = new QVBoxLayout(holder);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    // The list layout always ends with this hint and then a stretch; cards are inserted in front
    // of them, which refresh relies on.
    _empty = new QLabel(translate(QStringLiteral("Waiting for connections")), holder);
    _empty->setObjectName(QStringLiteral("cmHint"));
    _empty->setAlignment(Qt::AlignCenter);
    _list->addWidget(_empty);
    _list->addStretch(1);
    scroll->setWidget(holder);
    root->addWidget(scroll, 1);

    // The connection is made only if a model exists at construction; the first refresh fills the
    // list right away.
    if (ServerModel* m = model()) connect(m, &ServerModel::changed, this, &DesktopServerPage::refresh);
    refresh();
    // Global events that no handler takes (the incoming clients among them) go to the window's
    // own model bundle, and the client list is read once at start.
    if (FFI* ffi = _ctx ? globalFFI(*_ctx) : nullptr) {
        if (ffi->ffiModel)
            spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()),
                  QStringLiteral("follow the global events"));
        if (ffi->serverModel) spawn(ffi->serverModel->updateClientState(), QStringLiteral("read the incoming clients"));
    }
}

// Returns null when there is no context, no global FFI, or no server model; refresh then shows
// just the hint.
ServerModel* DesktopServerPage::model() const {
    FFI* ffi = _ctx ? globalFFI(*_ctx) : nullptr;
    return ffi ? ffi->serverModel.get() : nullptr;
}

void DesktopServerPage::refresh() {
    // Takes items from the front until only the hint and stretch remain; e.g. with 3 cards the
    // count is 5 and three items are taken. The guard keeps the hint from being deleted.
    while (_list->count() > 2) {
        QLayoutItem* item = _list->takeAt(0);
        if (item->widget() && item->widget() != _empty) delete item->widget();
        delete item;
    }
    _names.clear();
    int row = 0;
    if (ServerModel* m = model()) {
        for (const Client& client : m->clients()) {
            // Unnamed clients are shown by peer ID; this text feeds the avatar letter, the name
            // line and _names.
            const QString shown = client.name.isEmpty() ? client.peerId : client.name;
            auto* card = new QFrame;
            card->setObjectName(QStringLiteral("cmClient"));
            auto* layout = new QHBoxLayout(card);
            layout->setContentsMargins(12, 10, 12, 10);
            layout->setSpacing(10);
            auto* avatar = new QLabel(shown.left(1).toUpper(), card);
            avatar->setObjectName(QStringLiteral("cmClientAvatar"));
            avatar->setFixedSize(36, 36);
            avatar->setAlignment(Qt::AlignCenter);
            // The colour is derived from client.name, not the shown text.
            avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px; font-weight: bold;")
                                      .arg(str2color(client.name, 0xFF).name()));
            layout->addWidget(avatar);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* label = new QLabel(shown, card);
            label->setObjectName(QStringLiteral("cmClientName"));
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            texts->addWidget(label);
            auto* id = new QLabel(formatID(client.peerId), card);
            id->setObjectName(QStringLiteral("cmHint"));
            texts->addWidget(id);
            layout->addLayout(texts, 1);
            // row counts the cards added so far, so each new card follows the previous one and
            // stays before the hint.
            _list->insertWidget(row++, card);
            card->show();
            _names << shown;
        }
    }
    // _names gets one entry per card, so the hint shows only when no card was built, including
    // when there is no model.
    _empty->setVisible(_names.isEmpty());
}
