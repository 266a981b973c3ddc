/*
 * Builds and updates the connection manager's card for one connection, found by its id in the
 * ServerModel. Each model change runs refresh. refresh updates header texts only where they
 * differ, redraws only the permission tiles whose state changed, and rebuilds the bottom button
 * panel only when the PanelState taken from the client differs from the last one. A one-second
 * clock timer advances the time text and touches nothing else. Clicks start cm actions as detached
 * coroutines that capture the context and connection id, not the card. Permission switches the
 * core refuses come back through permissionRefused and show in a notice under the board.
 */
#include "ui/cm/cm_client_card.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/audio_input.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_actions.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "ui/builders.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_menu.h"

#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// name is the key passed to permissionOn and switchPermission and the suffix of the tile's "perm_"
// object name; label is translated for tooltips and the refusal notice; glyph is drawn on the
// tile.
struct Permission {
    const char* name;
    const char* label;
    QChar glyph;
};

// The seven switches in board order.
const Permission kPermissions[] = {
    {"keyboard", "Enable keyboard/mouse", QChar(0x2328)},
    {"clipboard", "Enable clipboard", QChar(0x274F)},
    {"audio", "Enable audio", QChar(0x266B)},
    {"file", "Enable file copy and paste", QChar(0x21EA)},
    {"restart", "Enable remote restart", QChar(0x21BB)},
    {"recording", "Enable recording session", QChar(0x25C9)},
    {"block_input", "Enable blocking user input", QChar(0x2298)},
};

const QColor kPrimary(0xF4, 0xC4, 0x30);
const QColor kDark(0x11, 0x13, 0x18);
const QColor kSurface(0x17, 0x1B, 0x22);
const QColor kHover(0x20, 0x24, 0x2D);
const QColor kText(0xF5, 0xF7, 0xFA);
const QColor kHint(0xB8, 0xBD, 0xC7);
const QColor kBorder(0x2D, 0x33, 0x40);

QIcon glyphIcon(QChar glyph, const QColor& color, int size) {
    // The pixmap is drawn at twice its logical size with device pixel ratio 2. For size 26 that is
    // a 52x52 pixmap in a 26x26 logical box with a 24px font.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(size - 2);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return QIcon(pm);
}

QIcon shieldIcon(const QColor& color) {
    // 28x28 pixels at ratio 2 make a 14x14 logical canvas, the units of the path coordinates
    // below.
    QPixmap pm(28, 28);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(7, 1.5);
    path.lineTo(12.5, 3.5);
    path.cubicTo(12.5, 9, 10, 11.5, 7, 12.8);
    path.cubicTo(4, 11.5, 1.5, 9, 1.5, 3.5);
    path.closeSubpath();
    p.fillPath(path, color);
    return QIcon(pm);
}

QIcon fileLogIcon(const QColor& color) {
    // A 20x20 logical canvas holding two arrows: one pointing right along y=7 and one pointing
    // left along y=13.
    QPixmap pm(40, 40);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    p.drawLine(QPointF(5, 7), QPointF(15, 7));
    p.drawLine(QPointF(12, 4), QPointF(15, 7));
    p.drawLine(QPointF(12, 10), QPointF(15, 7));
    p.drawLine(QPointF(15, 13), QPointF(5, 13));
    p.drawLine(QPointF(8, 10), QPointF(5, 13));
    p.drawLine(QPointF(8, 16), QPointF(5, 13));
    return QIcon(pm);
}

// Awaits the action and drops its bool, so spawn can take it as a plain task.
QCoro::Task<> ignoreResult(QCoro::Task<bool> task) { co_await std::move(task); }

// Who asks for a voice call: the card's title and the peer's ID.
QString callerText(const Client& c) { return cm::cardTitle(c) + QStringLiteral(" (ID ") + c.peerId + QStringLiteral(")"); }

// Starts a card action that nobody awaits.
void act(QCoro::Task<bool> task, const QString& what) { spawn(ignoreResult(std::move(task)), what); }

}  // namespace

CmClientCard::CmClientCard(WindowContext& ctx, qint64 connId, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _model(cm::serverModelOf(ctx)), _connId(connId) {
    setObjectName(QStringLiteral("cmClientCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The seven arguments fill %1 to %7 in order. The [primary="true"] and [danger="true"]
    // selectors match the dynamic properties that addButton and rebuildPanel set on buttons.
    setStyleSheet(QStringLiteral(
                      "#cmClientCard { background: %1; }"
                      "QLabel { color: %2; background: transparent; }"
                      "QLabel#cmPeerId, QLabel#cmState { color: %3; }"
                      "QLabel#cmWebTag { color: %4; border: 1px solid %4; border-radius: 4px; padding: 0 4px; font-size: 10px; }"
                      "QFrame#cmBoard { background: %5; border: 1px solid %6; border-radius: 10px; }"
                      "QPushButton { min-height: 28px; max-height: 28px; border-radius: 6px; padding: 0 10px;"
                      " background: %7; color: %2; border: 1px solid %6; }"
                      "QPushButton:hover { background: %6; }"
                      "QPushButton[primary=\"true\"] { background: %4; color: %1; border: none; font-weight: bold; }"
                      "QPushButton[primary=\"true\"]:hover { background: #FFD65A; }"
                      "QPushButton[danger=\"true\"] { background: #C8372D; color: white; border: none; }"
                      "QFrame#cmVoiceCallPrompt { background: %5; border: 1px solid %4; border-radius: 8px; }"
                      "QLabel#cmPermissionNotice { color: #FFB4A8; background: #3A1D1B; border: 1px solid #C8372D;"
                      " border-radius: 6px; padding: 6px 8px; }"
                      "QToolButton#cmSideButton { background: %7; border: 1px solid %6; border-radius: 8px; }"
                      "QToolButton#cmSideButton:hover { background: %6; }")
                      .arg(kDark.name(), kText.name(), kHint.name(), kPrimary.name(), kSurface.name(), kBorder.name(),
                           kHover.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    // Header
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* logoBox = new QLabel(this);
    logoBox->setObjectName(QStringLiteral("cmLogo"));
    logoBox->setFixedSize(70, 70);
    logoBox->setAlignment(Qt::AlignCenter);
    logoBox->setStyleSheet(QStringLiteral("background: #F2F3F5; border-radius: 12px;"));
    logoBox->setPixmap(loadIcon(66));
    header->addWidget(logoBox, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("cmName"));
    _title->setTextFormat(Qt::PlainText);
    QFont bold = _title->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    _title->setFont(bold);
    titleRow->addWidget(_title, 1);
    _webTag = new QLabel(QStringLiteral("web"), this);
    _webTag->setObjectName(QStringLiteral("cmWebTag"));
    _webTag->setToolTip(translate(QStringLiteral("Connected through the web client")));
    titleRow->addWidget(_webTag);
    texts->addLayout(titleRow);
    _peer = new QLabel(this);
    _peer->setObjectName(QStringLiteral("cmPeerId"));
    _peer->setTextFormat(Qt::PlainText);
    texts->addWidget(_peer);
    _state = new QLabel(this);
    _state->setObjectName(QStringLiteral("cmState"));
    _state->setTextFormat(Qt::PlainText);
    _state->setWordWrap(true);
    texts->addWidget(_state);
    header->addLayout(texts, 1);
    _sideButton = new QToolButton(this);
    _sideButton->setObjectName(QStringLiteral("cmSideButton"));
    _sideButton->setFixedSize(34, 34);
    _sideButton->setIconSize(QSize(20, 20));
    // Every lambda that reaches the card holds this guarded pointer and returns once the card is
    // destroyed.
    QPointer<CmClientCard> self(this);
    connect(_sideButton, &QToolButton::clicked, this, [self] {
        if (!self || !self->_ctx) return;
        // The client is looked up at click time, so a changed type picks the file page or the chat
        // page of this peer and connection.
        const Client* c = self->client();
        if (!c) return;
        const bool file = c->type() == ClientType::file;
        const MessageKey key(c->peerId, c->id);
        QPointer<WindowContext> ctx = self->_ctx;
        auto run = [](QPointer<WindowContext> ctx, qint64 id, bool file, MessageKey key) -> QCoro::Task<> {
            // checkClickTime may refuse the click. The context is checked again after the await,
            // since it may have gone meanwhile.
            if (!co_await cm::checkClickTime(ctx, id) || !ctx) co_return;
            FFI* ffi = ctx->findGlobalFfi();
            if (!ffi || !ffi->chatModel) co_return;
            if (file) co_await ffi->chatModel->toggleCMFilePage();
            else co_await ffi->chatModel->toggleCMChatPage(key);
        };
        spawn(run(ctx, c->id, file, key), QStringLiteral("toggle the side page"));
    });
    header->addWidget(_sideButton, 0, Qt::AlignTop);
    root->addLayout(header);

    // Permission board
    _board = new QFrame(this);
    _board->setObjectName(QStringLiteral("cmBoard"));
    auto* boardLayout = new QVBoxLayout(_board);
    boardLayout->setContentsMargins(10, 8, 10, 10);
    boardLayout->setSpacing(8);
    auto* boardTitle = new QLabel(translate(QStringLiteral("Permissions")), _board);
    boardTitle->setObjectName(QStringLiteral("cmBoardTitle"));
    QFont bt = boardTitle->font();
    bt.setBold(true);
    boardTitle->setFont(bt);
    boardLayout->addWidget(boardTitle);
    _boardGrid = new QGridLayout;
    _boardGrid->setSpacing(8);
    int i = 0;
    for (const Permission& p : kPermissions) {
        auto* tile = new QToolButton(_board);
        tile->setObjectName(QStringLiteral("perm_") + QLatin1String(p.name));
        tile->setFixedSize(50, 50);
        tile->setIconSize(QSize(26, 26));
        const QString name = QLatin1String(p.name);
        // A click hides any earlier refusal notice before the switch is asked for again.
        connect(tile, &QToolButton::clicked, this, [self, name] {
            if (!self || !self->_ctx) return;
            self->_permissionNotice->hide();
            act(cm::switchPermission(self->_ctx, self->_connId, name), QStringLiteral("switch the permission"));
        });
        // Four columns: tile i goes to row i/4, column i%4, so the seven tiles fill row 0 and
        // three cells of row 1.
        _boardGrid->addWidget(tile, i / 4, i % 4, Qt::AlignLeft);
        ++i;
    }
    boardLayout->addLayout(_boardGrid);
    // A switch the core refused stays as it was; this line says which and why.
    _permissionNotice = new QLabel(_board);
    _permissionNotice->setObjectName(QStringLiteral("cmPermissionNotice"));
    _permissionNotice->setTextFormat(Qt::PlainText);
    _permissionNotice->setWordWrap(true);
    _permissionNotice->hide();
    boardLayout->addWidget(_permissionNotice);
    root->addWidget(_board);
    root->addStretch(1);

    // The panel's contents are made only by rebuildPanel, which clears and refills _panelLayout.
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("cmControlPanel"));
    _panelLayout = new QVBoxLayout(_panel);
    _panelLayout->setContentsMargins(0, 0, 0, 0);
    _panelLayout->setSpacing(8);
    root->addWidget(_panel);

    // Once a second the time text moves on; nothing else of the card is touched.
    _timer = new ClockTimer(ctx.clock(), this);
    // Time counts as ticks only while the client is authorized and still connected, so a
    // disconnected client's time stops where it was.
    _timer->start(1000, [self] {
        if (!self) return;
        const Client* c = self->client();
        if (c && c->authorized && !c->disconnected) {
            ++self->_seconds;
            self->refreshState(*c);
        }
    });
    // Without a server model the card never updates, and refresh leaves it empty because no client
    // is found.
    if (_model) {
        connect(_model, &ServerModel::changed, this, &CmClientCard::refresh);
        connect(_model, &ServerModel::permissionRefused, this, &CmClientCard::showRefusal);
    }
    refresh();
    // The card's own client is selected as soon as its header exists.
    QPointer<WindowContext> c(&ctx);
    const QString key = QString::number(connId);
    // The selection is deferred to the next event-loop turn, after construction ends, with the
    // connection id as its decimal text key; a destroyed context skips it.
    QTimer::singleShot(0, this, [c, key] {
        if (c) cm::onTabSelected(*c, key);
    });
}

const Client* CmClientCard::client() const {
    // Null when there is no model or when no client has this id, for example once it was removed;
    // callers then leave the card as it is.
    if (!_model) return nullptr;
    for (const Client& c : _model->clients())
        if (c.id == _connId) return &c;
    return nullptr;
}

// Retired panel buttons lose their object name, so lookups here find only the current panel's
// buttons.
QPushButton* CmClientCard::button(const QString& objectName) const { return findChild<QPushButton*>(objectName); }

QToolButton* CmClientCard::permissionSwitch(const QString& permission) const {
    return findChild<QToolButton*>(QStringLiteral("perm_") + permission);
}

void CmClientCard::refresh() {
    const Client* c = client();
    if (!c) return;
    const bool web = cm::isWebSupportClient(*c);
    const QString title = cm::cardTitle(*c);
    // The title is cut with an ellipsis at 150 px and the full title goes in the tooltip. Texts
    // are set only on a change, to spare needless relayouts.
    const QString shownTitle = _title->fontMetrics().elidedText(title, Qt::ElideRight, 150);
    if (_title->text() != shownTitle) _title->setText(shownTitle);
    const QString titleTip = plain_text::toolTip(title);
    if (_title->toolTip() != titleTip) _title->setToolTip(titleTip);
    _webTag->setVisible(web);
    const QString peer = QStringLiteral("ID ") + c->peerId;
    if (_peer->text() != peer) _peer->setText(peer);
    refreshState(*c);
    const ClientType type = c->type();
    // The side button shows only for authorized remote or file clients.
    const bool side = c->authorized && (type == ClientType::remote || type == ClientType::file);
    if (_sideButton->isVisibleTo(this) != side) _sideButton->setVisible(side);
    const bool file = type == ClientType::file;
    // The property is unset before the first refresh and never equals a bool, so the icon and
    // tooltip are always set once.
    if (_sideButton->property("file") != QVariant(file)) {
        _sideButton->setProperty("file", file);
        _sideButton->setIcon(file ? fileLogIcon(kPrimary) : chatIcon());
        _sideButton->setToolTip(translate(file ? QStringLiteral("File Transfer") : QStringLiteral("Chat")));
    }
    // The permission board is shown only for remote clients that are still connected.
    const bool board = type == ClientType::remote && !c->disconnected;
    if (_board->isVisibleTo(this) != board) _board->setVisible(board);
    refreshBoard(*c);
    // PanelState collects every input rebuildPanel uses, the caller text included. Model changes
    // that alter none of them keep the existing buttons, even one in the middle of a click.
    PanelState state;
    state.authorized = c->authorized;
    state.disconnected = c->disconnected;
    state.inVoiceCall = c->inVoiceCall;
    state.incomingVoiceCall = c->incomingVoiceCall;
    state.fromSwitch = c->fromSwitch;
    state.showElevation = _model && _model->showElevation;
    state.passwordOnly = _model && _model->approveMode() == QLatin1String("password");
    state.type = int(type);
    state.caller = c->incomingVoiceCall ? callerText(*c) : QString();
    if (_panelState != state) {
        _panelState = state;
        rebuildPanel(*c);
    }
}

void CmClientCard::refreshState(const Client& c) {
    QString state;
    // A client not yet authorized gets the request text and no time; otherwise the state word is
    // followed by the formatted _seconds.
    if (!c.authorized) state = QStringLiteral("Solicitando acesso a este dispositivo...");
    else state = translate(c.disconnected ? QStringLiteral("Disconnected") : QStringLiteral("Connected")) +
                 QStringLiteral("  ") + formatDurationToTime(_seconds);
    if (_state->text() != state) _state->setText(state);
}

void CmClientCard::refreshBoard(const Client& c) {
    for (const Permission& p : kPermissions) {
        const QString name = QLatin1String(p.name);
        const bool on = c.permissionOn(name);
        const auto shown = _shownPermissions.constFind(name);
        // _shownPermissions remembers what each tile last drew, so only tiles whose state flipped,
        // or were never drawn, are restyled.
        if (shown != _shownPermissions.cend() && *shown == on) continue;
        _shownPermissions.insert(name, on);
        QToolButton* tile = permissionSwitch(name);
        if (!tile) continue;
        tile->setCheckable(false);
        tile->setProperty("on", on);
        // The glyph colour is switched along with the tile background so it stays readable in both
        // states.
        tile->setIcon(glyphIcon(p.glyph, on ? kDark : Qt::white, 26));
        tile->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(on ? kPrimary.name() : QStringLiteral("#5A606B"),
                                     on ? QStringLiteral("#FFD65A") : QStringLiteral("#6A717D")));
        tile->setToolTip(translate(QLatin1String(p.label)) + QStringLiteral(": ") +
                         (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    }
}

void CmClientCard::showRefusal(qint64 id, const QString& name, const QString& reason) {
    // Refusals for other connections are ignored. A name not in the table is shown as given.
    if (id != _connId) return;
    QString label = name;
    for (const Permission& p : kPermissions)
        if (name == QLatin1String(p.name)) label = translate(QLatin1String(p.label));
    // "Failed to ...: cause" is translated part by part, the core's cause too.
    _permissionNotice->setText(label + QLatin1Char('\n') + translate(QStringLiteral("Failed to switch the permission: ") + reason));
    // The notice stays until the next tile click hides it.
    _permissionNotice->show();
}

QPushButton* CmClientCard::addButton(QLayout* layout, const QString& name, const QString& text, bool primary,
                                     std::function<void()> action, const QString& tooltip) {
    // Buttons are parented to the panel and placed in the given row. The primary property picks
    // the highlighted style sheet rule.
    auto* b = new QPushButton(translate(text), _panel);
    b->setObjectName(name);
    b->setProperty("primary", primary);
    if (!tooltip.isEmpty()) b->setToolTip(translate(tooltip));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, std::move(action));
    layout->addWidget(b);
    return b;
}

void CmClientCard::rebuildPanel(const Client& c) {
    // The old buttons go on the next turn (one may be handling its own click); by name they are
    // gone at once.
    auto retire = [](QWidget* w) {
        w->hide();
        w->setObjectName(QString());
        w->deleteLater();
    };
    // The panel holds rows (horizontal layouts) and single widgets such as the call prompt; one
    // level of nesting covers both.
    while (QLayoutItem* item = _panelLayout->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) retire(inner->widget());
                delete inner;
            }
        }
        if (item->widget()) retire(item->widget());
        delete item;
    }
    // With the context or model gone the panel stays empty.
    if (!_ctx || !_model) return;
    ++_panelBuilds;
    QPointer<WindowContext> ctx = _ctx;
    const qint64 id = c.id;
    bool canElevate = false;
    // cmCanElevate may throw. The failure is only logged and canElevate stays false, so no elevate
    // button appears.
    try {
        canElevate = ctx->core().cmCanElevate() && _model->showElevation && c.type() == ClientType::remote;
    } catch (...) {
        qDebug().noquote() << "Failed to ask whether elevation is possible:" << currentExceptionText();
    }
    const bool passwordOnly = _model->approveMode() == QLatin1String("password");
    auto row = [this] {
        auto* r = new QHBoxLayout;
        r->setSpacing(8);
        _panelLayout->addLayout(r);
        return r;
    };
    // A disconnected client gets only the Close button.
    if (c.disconnected) {
        addButton(row(), QStringLiteral("cmClose"), QStringLiteral("Close"), false, [ctx, id] {
            act(cm::removeDisconnected(ctx, id), QStringLiteral("close the disconnected client"));
        });
        return;
    }
    // Before authorization: an accept-and-elevate row when elevation is possible and the approve
    // mode is not password-only, then a row with Accept (unless password-only) and Cancel.
    // Password-only mode leaves just Cancel.
    if (!c.authorized) {
        if (canElevate && !passwordOnly) {
            QPushButton* b = addButton(row(), QStringLiteral("cmAcceptElevate"), QStringLiteral("Aceitar e elevar"), true, [ctx, id] {
                act(cm::accept(ctx, id, true), QStringLiteral("accept and elevate"));
            }, QStringLiteral("accept_and_elevate_btn_tooltip"));
            b->setIcon(shieldIcon(kDark));
        }
        QHBoxLayout* r = row();
        if (!passwordOnly)
            addButton(r, QStringLiteral("cmAccept"), QStringLiteral("Aceitar"), true, [ctx, id] {
                act(cm::accept(ctx, id, false), QStringLiteral("accept the client"));
            });
        addButton(r, QStringLiteral("cmCancel"), QStringLiteral("Cancelar"), false, [ctx, id] {
            act(cm::closeConnection(ctx, id), QStringLiteral("refuse the client"));
        });
        return;
    }
    // Authorized clients get, in order: the voice-call controls, the incoming-call prompt, Switch
    // Sides, Elevate, and always Disconnect last.
    if (c.inVoiceCall) {
        QHBoxLayout* r = row();
        QPointer<CmClientCard> self(this);
        addButton(r, QStringLiteral("cmAudioInput"), QStringLiteral("Audio input"), false, [self, ctx, id] {
            // The cursor position is taken at the click, before the await, so the menu opens where
            // the button was pressed.
            const QPoint pos = QCursor::pos();
            auto open = [](QPointer<CmClientCard> self, QPointer<WindowContext> ctx, qint64 id, QPoint pos) -> QCoro::Task<> {
                if (!co_await cm::checkClickTime(ctx, id) || !self) co_return;
                self->openAudioMenu(pos);
            };
            spawn(open(self, ctx, id, pos), QStringLiteral("open the audio input menu"));
        });
        addButton(r, QStringLiteral("cmStopVoiceCall"), QStringLiteral("Stop voice call"), false, [ctx, id] {
            act(cm::closeVoiceCall(ctx, id), QStringLiteral("stop the voice call"));
        })->setProperty("danger", true);
    }
    if (c.incomingVoiceCall) {
        // The prompt says what comes in and from whom, above its two answers.
        auto* prompt = new QFrame(_panel);
        prompt->setObjectName(QStringLiteral("cmVoiceCallPrompt"));
        auto* promptLayout = new QHBoxLayout(prompt);
        promptLayout->setContentsMargins(10, 8, 10, 8);
        promptLayout->setSpacing(10);
        auto* phone = new QLabel(prompt);
        phone->setPixmap(glyphIcon(QChar(0x260E), kPrimary, 24).pixmap(24, 24));
        promptLayout->addWidget(phone, 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* what = new QLabel(translate(QStringLiteral("Incoming voice call")), prompt);
        what->setObjectName(QStringLiteral("cmVoiceCallTitle"));
        QFont bold = what->font();
        bold.setBold(true);
        what->setFont(bold);
        auto* who = new QLabel(callerText(c), prompt);
        who->setObjectName(QStringLiteral("cmVoiceCallCaller"));
        who->setTextFormat(Qt::PlainText);
        who->setWordWrap(true);
        lines->addWidget(what);
        lines->addWidget(who);
        promptLayout->addLayout(lines, 1);
        _panelLayout->addWidget(prompt);
        QHBoxLayout* r = row();
        addButton(r, QStringLiteral("cmVoiceAccept"), QStringLiteral("Accept"), true, [ctx, id] {
            act(cm::handleIncomingVoiceCall(ctx, id, true), QStringLiteral("accept the voice call"));
        });
        addButton(r, QStringLiteral("cmVoiceDismiss"), QStringLiteral("Dismiss"), false, [ctx, id] {
            act(cm::handleIncomingVoiceCall(ctx, id, false), QStringLiteral("dismiss the voice call"));
        });
    }
    if (c.fromSwitch)
        addButton(row(), QStringLiteral("cmSwitchSides"), QStringLiteral("Switch Sides"), false, [ctx, id] {
            act(cm::switchBack(ctx, id), QStringLiteral("switch the sides back"));
        });
    if (canElevate)
        addButton(row(), QStringLiteral("cmElevate"), QStringLiteral("Elevate"), false, [ctx, id] {
            act(cm::elevate(ctx, id), QStringLiteral("elevate the connection"));
        })->setIcon(shieldIcon(kPrimary));
    addButton(row(), QStringLiteral("cmDisconnect"), QStringLiteral("Disconnect"), false, [ctx, id] {
        act(cm::closeConnection(ctx, id), QStringLiteral("disconnect the client"));
    })->setProperty("danger", true);
}

void CmClientCard::openAudioMenu(QPoint globalPos) {
    QPointer<CmClientCard> self(this);
    QPointer<WindowContext> ctx = _ctx;
    // Fetches the input devices, lists them with the current one marked differently, shows the
    // menu at the click point and sets the chosen device. Card and context are checked again after
    // each await.
    auto run = [](QPointer<CmClientCard> self, QPointer<WindowContext> ctx, QPoint globalPos) -> QCoro::Task<> {
        if (!ctx) co_return;
        const AudioDevicesInfo info = co_await AudioInput::getDevicesInfo(ctx, true, true);
        if (!self || !ctx) co_return;
        QList<QWidget*> entries;
        for (const QString& device : info.devices) {
            const QString text = (device == info.current ? QStringLiteral("\u25CF  ") : QStringLiteral("\u25CB  ")) + device;
            // An item's callback needs the item itself, which exists only after the callback is
            // made, so it reads a shared guarded pointer filled in just below. Choosing closes the
            // menu with the device name as its result.
            auto holder = std::make_shared<QPointer<QWidget>>();
            auto* item = PopupMenuItem::text(text, [holder, device] {
                if (*holder) closePopupMenu(*holder, device);
            });
            *holder = item;
            item->setObjectName(QStringLiteral("cmAudioDevice"));
            item->setMaximumWidth(220);
            entries.append(item);
        }
        const QPoint local = self->mapFromGlobal(globalPos);
        const std::optional<QVariant> chosen = co_await showMenu(self, entries, QRect(local, QSize(1, 1)));
        // A dismissed menu yields no value and nothing is changed.
        if (!chosen || !ctx) co_return;
        co_await AudioInput::setDevice(ctx, chosen->toString(), true, true);
    };
    spawn(run(self, ctx, globalPos), QStringLiteral("choose the audio input"));
}
