/*
 * Builds the connection-manager page: a title over a scrolling list of client cards with a
 * placeholder, refreshed from the core when a client event arrives. refresh() fetches the clients'
 * JSON and hands the array to setClients(), which rebuilds the cards. The list layout always ends
 * with the placeholder label and a stretch, and cards are inserted in front of these two items.
 */
#include "desktop/pages/server_page.h"

#include "bridge/kestrine.h"
#include "common/common_core.h"
#include "common/spawn.h"
#include "common/theme.h"
#include "common/translate.h"
#include "common/window_context.h"
#include "models/native_model.h"

#include <QDebug>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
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
    // The selectors match the object names set below: the page, the hint label and the client
    // cards.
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
    // The placeholder and the trailing stretch are the list's two fixed items; setClients relies
    // on them staying last.
    _empty = new QLabel(translate(QStringLiteral("Waiting for connections")), holder);
    _empty->setObjectName(QStringLiteral("cmHint"));
    _empty->setAlignment(Qt::AlignCenter);
    _list->addWidget(_empty);
    _list->addStretch(1);
    scroll->setWidget(holder);
    root->addWidget(scroll, 1);

    // Without a context no handlers are registered, and the page shows only what setClients is
    // given.
    if (ctx) {
        PlatformFFI& ffi = ctx->get<PlatformFFI>();
        // Each handler holds a QPointer, so an event that arrives after the page is deleted does
        // nothing. Both events register under the same "cm_page" tag.
        QPointer<DesktopServerPage> self(this);
        for (const char* name : {"add_connection", "on_client_remove"}) {
            ffi.registerEventHandler(QString::fromLatin1(name), QStringLiteral("cm_page"),
                                     [self](QJsonObject) -> QCoro::Task<> {
                                         // The refresh runs detached through spawn, so the event
                                         // handler itself finishes at once.
                                         if (self) spawn(self->refresh(), QStringLiteral("read the incoming clients"));
                                         co_return;
                                     });
        }
    }
}

void DesktopServerPage::setClients(const QJsonArray& clients) {
    // Takes items from the front until only the placeholder and the stretch remain; the
    // placeholder itself is never deleted. For example, with three cards the count is 5, and three
    // takeAt(0) calls leave 2.
    while (_list->count() > 2) {
        QLayoutItem* item = _list->takeAt(0);
        if (item->widget() && item->widget() != _empty) delete item->widget();
        delete item;
    }
    _names.clear();
    int row = 0;
    for (const QJsonValue& value : clients) {
        const QJsonObject client = value.toObject();
        const QString name = client.value(QStringLiteral("name")).toString();
        // A client is skipped only when its name is empty and it has no peer_id key. Otherwise an
        // empty name falls back to the peer_id text.
        if (name.isEmpty() && !client.contains(QStringLiteral("peer_id"))) {
            qDebug().noquote() << "[CM] Failed to read a client without name:" << QJsonDocument(client).toJson(QJsonDocument::Compact);
            continue;
        }
        const QString shown = name.isEmpty() ? client.value(QStringLiteral("peer_id")).toString() : name;
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("cmClient"));
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 10, 12, 10);
        auto* label = new QLabel(shown, card);
        label->setObjectName(QStringLiteral("cmClientName"));
        layout->addWidget(label);
        // row counts only the cards shown, so the cards keep the JSON order and stay ahead of the
        // placeholder.
        _list->insertWidget(row++, card);
        _names << shown;
    }
    // The placeholder shows whenever no card was made, including when every client was skipped.
    _empty->setVisible(_names.isEmpty());
}

QCoro::Task<> DesktopServerPage::refresh() {
    // Taken before the await: the page can be deleted while the core call is pending, and the
    // check after the await catches that.
    QPointer<DesktopServerPage> self(this);
    if (!_ctx) co_return;
    const QString state = co_await kestrineOf(*_ctx).cmGetClientsState();
    if (!self) co_return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(state.toUtf8(), &error);
    // An empty answer is accepted: array() of the resulting document is empty, so the list is
    // cleared. A non-empty answer that is not an array is logged, and the current list is left as
    // it is.
    if (!state.isEmpty() && !doc.isArray()) {
        qDebug().noquote() << "[CM] Failed to read the clients:" << error.errorString();
        co_return;
    }
    setClients(doc.array());
}
