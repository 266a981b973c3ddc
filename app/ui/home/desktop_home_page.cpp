/*
 * Builds the receive-only Home page from a fixed-width left panel and a gradient right area, and
 * runs the page's background work from its constructor. The ID label follows the server model's ID
 * controller. A clock timer spawns refresh on each tick; refresh fetches the ID, the service error
 * and the stop-service option, and emits rebuilt only when the error or the flag changes. The
 * stop-service flag is an Observable placed in the window registry at construction and removed at
 * destruction only if it is still the same object. Coroutines hold QPointers and re-check them
 * after each await.
 */
#include "ui/home/desktop_home_page.h"
#include "ui/windows/window_method_handlers.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "ui/theme.h"
#include "foundation/clock.h"
#include "foundation/common.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/home/flow_layout.h"
#include "ui/home/gradient_area.h"
#include "ui/home/home_widgets.h"
#include "ui/home/left_panel.h"
#include "ui/home/tap_area.h"
#include "ui/home/set_password_dialog.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/windows/window_frames.h"
#include "models/windows/incoming_only_size.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

using namespace home_ui;

namespace {

// Takes a QPointer so the set-password dialog's completion does nothing once the page is gone,
// instead of calling into a destroyed widget.
QCoro::Task<> runAfterPasswordSet(QPointer<DesktopHomePage> page) {
    if (page) co_await page->afterPasswordSet();
}

}  // namespace

// ---- DesktopHomePage ----

DesktopHomePage::DesktopHomePage(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    setObjectName(QStringLiteral("desktopHomePage"));
    // _server is a QPointer, so every later use sees null once the server model is destroyed, and
    // each method checks it first.
    FFI* ffi = initGlobalFFI(ctx);
    _server = ffi->serverModel.get();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The left panel has a fixed width (kLeftPanelWidth, 230), and the right area gets stretch 1,
    // so it takes all the remaining width.
    row->addWidget(buildLeftPanel());
    row->addWidget(buildRightArea(), 1);

    // The ID block is refreshed on each change of the ID text and once right away, since the ID
    // may already be known before any change arrives.
    connect(&_server->serverId(), &IDTextEditingController::textChanged, this, [this] { refreshIdBlock(); });
    refreshIdBlock();

    // If either build-flag read throws, the failure is only logged: _incomingOnly stays false and
    // no update-link timer is created.
    try {
        _incomingOnly = ctx.core().isIncomingOnly();
        // Unless this is a custom client, the update link is read once, a second after start.
        if (!isCustomClient(ctx)) {
            _updateLinkTimer = new ClockTimer(ctx.clock(), this);
            // A timer callback cannot await, so it hands the coroutine to spawn together with a
            // label naming the task.
            _updateLinkTimer->start(kUpdateLinkDelayMs, [this] { spawn(readUpdateLink(), QStringLiteral("read the update link")); }, false);
        }
    } catch (...) {
        qDebug().noquote() << "Failed to read the build flags of the home page:" << currentExceptionText();
    }
    // Each tick spawns a new run of refresh on the context's clock, every kRefreshMs (1000 ms);
    // the timer is a child of the page and ends with it.
    _refreshTimer = periodic_immediate(ctx.clock(), kRefreshMs, this,
                                       [this] { spawn(refresh(), QStringLiteral("refresh the home page")); });
    // The registry owns the flag through the unique_ptr; the page keeps only a QPointer to it,
    // which the destructor compares before removing the entry.
    _stopService = ctx.registry().put(QString::fromLatin1(kStopServiceTag), std::make_unique<Observable<bool>>(false));
    installMainWindowHandlers(ctx);
    HomePageHooks& hooks = HomePageHooks::of(ctx);
    // The hook is optional; the returned cancel function is kept so the destructor can end the
    // subscription.
    if (hooks.listenUniLinks) _cancelLinks = hooks.listenUniLinks(ctx);
}

// The first call for a context creates default hooks, and every later call returns the same
// object, so hooks set before the page is built are the ones the constructor reads.
HomePageHooks& HomePageHooks::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<HomePageHooks>(
        QStringLiteral("homePageHooks"), [] { return std::make_unique<HomePageHooks>(); }, /*permanent=*/true);
}

DesktopHomePage::~DesktopHomePage() {
    if (_cancelLinks) _cancelLinks();
    // Removes the entry only when the registry still holds this page's flag, so a flag put under
    // the same tag by a later page is left in place.
    if (_ctx && _stopService && _ctx->registry().find<Observable<bool>>(QString::fromLatin1(kStopServiceTag)) == _stopService)
        _ctx->registry().remove(QString::fromLatin1(kStopServiceTag));
}

QWidget* DesktopHomePage::buildLeftPanel() {
    auto* panel = new LeftPanel;
    panel->setObjectName(QStringLiteral("homeLeftPanel"));
    panel->setFixedWidth(kLeftPanelWidth);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(14, 22, 15, 16);
    v->setSpacing(0);

    v->addWidget(logoLabel(154, 118), 0, Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(label(QStringLiteral("Pallisant Remote"), pxFont(20, QFont::Bold), Qt::white));
    v->addSpacing(2);
    v->addWidget(label(QStringLiteral("Acesso remoto atendido"), pxFont(12), white(0.62)));
    v->addSpacing(18);

    // ID block.
    QFrame* idBlock = card(QStringLiteral("homeIdBlock"));
    auto* idLayout = new QVBoxLayout(idBlock);
    idLayout->setContentsMargins(12, 10, 6, 12);
    idLayout->setSpacing(6);
    auto* idHeader = new QHBoxLayout;
    idHeader->setSpacing(7);
    idHeader->addWidget(iconLabel(QStringLiteral("badge"), kAmber, 18));
    idHeader->addWidget(label(QStringLiteral("ID deste equipamento"), pxFont(11), white(0.72)), 1);
    // The copy icon is a tap area holding the icon; copyId ignores taps while no ID is known.
    auto* copy = new TapArea([this] { copyId(); });
    copy->setObjectName(QStringLiteral("homeIdCopy"));
    copy->setFixedSize(24, 24);
    auto* copyLayout = new QHBoxLayout(copy);
    copyLayout->setContentsMargins(3, 3, 3, 3);
    copyLayout->addWidget(iconLabel(QStringLiteral("copy"), white(0.8), 18));
    copy->setToolTip(translate(QStringLiteral("Copy")));
    idHeader->addWidget(copy);
    idLayout->addLayout(idHeader);
    _idValue = label(QString(), pxFont(20, QFont::Bold), Qt::white);
    _idValue->setObjectName(QStringLiteral("homeIdValue"));
    _idValue->setTextFormat(Qt::PlainText);  // the core's text
    _idValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idLayout->addWidget(_idValue);
    v->addWidget(idBlock);
    v->addSpacing(12);

    // Password block.
    QFrame* pwBlock = card(QStringLiteral("homePasswordBlock"));
    auto* pwLayout = new QVBoxLayout(pwBlock);
    pwLayout->setContentsMargins(12, 10, 12, 12);
    pwLayout->setSpacing(10);
    auto* pwHeader = new QHBoxLayout;
    pwHeader->setSpacing(8);
    pwHeader->addWidget(iconLabel(QStringLiteral("lock"), kAmber, 18));
    pwHeader->addWidget(label(QStringLiteral("Senha fixa"), pxFont(11), white(0.72)), 1);
    pwLayout->addLayout(pwHeader);
    auto* setPassword = new QPushButton(QStringLiteral("Definir senha"));
    setPassword->setObjectName(QStringLiteral("homeSetPassword"));
    setPassword->setFixedHeight(34);
    setPassword->setCursor(Qt::PointingHandCursor);
    setPassword->setFont(pxFont(13, QFont::Bold));
    setPassword->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }"
                                              "QPushButton:hover { background: %3; }"
                                              "QPushButton:pressed { background: %4; }")
                                   .arg(rgba(kAmber), rgba(kNearBlack), rgba(MyTheme::brand().accentHover),
                                        rgba(MyTheme::brand().accentPressed)));
    // The dialog's completion gets a QPointer to the page rather than this, because the dialog can
    // finish after the page is destroyed.
    connect(setPassword, &QPushButton::clicked, this, [this] {
        QPointer<DesktopHomePage> self(this);
        spawn(setPasswordDialog(_ctx, [self] { return runAfterPasswordSet(self); }), QStringLiteral("open the set-password dialog"));
    });
    pwLayout->addWidget(setPassword);
    v->addWidget(pwBlock);
    v->addSpacing(14);

    // Status block: fixed, it follows no state.
    auto* status = new QHBoxLayout;
    status->setContentsMargins(4, 0, 0, 0);
    status->setSpacing(8);
    auto* dot = new QLabel;
    dot->setFixedSize(9, 9);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(rgba(kGreen)));
    status->addWidget(dot);
    QLabel* waiting = label(QStringLiteral("Aguardando solicitação"), pxFont(13), white(0.85));
    waiting->setObjectName(QStringLiteral("homeStatus"));
    status->addWidget(waiting, 1);
    v->addLayout(status);

    v->addStretch(1);

    // onOpenSettings is read at tap time, not at build time, so the tab page can set it after the
    // page is constructed; until then a tap only logs.
    auto* settings = new TapArea([this] {
        if (onOpenSettings) onOpenSettings();
        else qDebug().noquote() << "Failed to open the settings: no tab page";
    });
    settings->setObjectName(QStringLiteral("homeSettingsLink"));
    auto* sLayout = new QHBoxLayout(settings);
    sLayout->setContentsMargins(4, 6, 4, 6);
    sLayout->setSpacing(8);
    sLayout->addWidget(iconLabel(QStringLiteral("settings"), white(0.75), 18));
    sLayout->addWidget(label(translate(QStringLiteral("Settings")), pxFont(13), white(0.85)), 1);
    v->addWidget(settings);
    return panel;
}

QWidget* DesktopHomePage::buildRightArea() {
    auto* area = new GradientArea;
    area->setObjectName(QStringLiteral("homeRightArea"));
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(36, 32, 36, 28);
    v->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    header->addWidget(logoLabel(94, 72), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(label(QStringLiteral("Suporte Pallisant"), pxFont(28, QFont::ExtraBold), Qt::white));
    QLabel* subtitle = label(QStringLiteral("Este computador está pronto para receber atendimento remoto seguro."), pxFont(14),
                             white(0.68));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    v->addLayout(header);
    v->addSpacing(28);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("homeFeatureCards"));
    // The three cards have a fixed size of 220 by 126 with 14 px between them, and wrap onto new
    // runs when the width runs out.
    auto* flow = new FlowLayout(cards, 14);
    flow->addWidget(featureCard(QStringLiteral("touch"), QStringLiteral("Modo atendido"),
                                QStringLiteral("Toda sessão precisa ser aprovada neste computador.")));
    flow->addWidget(featureCard(QStringLiteral("lock"), QStringLiteral("Senha fixa opcional"),
                                QStringLiteral("Defina uma senha permanente quando precisar de acesso sem aprovar no local.")));
    flow->addWidget(featureCard(QStringLiteral("support"), QStringLiteral("Somente receptivo"),
                                QStringLiteral("Esta instalação não inicia acessos para outros dispositivos.")));
    // Height-for-width lets the parent layout ask the flow layout how tall the wrapped cards are
    // at the width it offers, instead of using a fixed height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    cards->setSizePolicy(policy);
    v->addWidget(cards);

    // The stretch pushes the instruction box to the bottom of the area.
    v->addStretch(1);

    QFrame* box = card(QStringLiteral("homeInstructionBox"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(12);
    h->addWidget(iconLabel(QStringLiteral("info"), kAmber, 22), 0, Qt::AlignTop);
    QLabel* text = label(QStringLiteral("Quando um técnico solicitar acesso, confira o nome exibido e clique em Aceitar para "
                                        "liberar a sessão."),
                         pxFont(13), white(0.85));
    text->setWordWrap(true);
    h->addWidget(text, 1);
    v->addWidget(box);
    keepClearOfToasts(box);  // a toast (the refusal of a request, "Copied") stands above it
    return area;
}

// Returns the placeholder "Gerando ..." both when there is no server model and when the ID is
// blank after trimming.
QString DesktopHomePage::shownId() const {
    if (!_server) return QStringLiteral("Gerando ...");
    const QString id = _server->serverId().text().trimmed();
    return id.isEmpty() ? QStringLiteral("Gerando ...") : id;
}

void DesktopHomePage::refreshIdBlock() {
    if (_idValue) _idValue->setText(shownId());
}

void DesktopHomePage::copyId() {
    if (!_server) return;
    const QString id = _server->serverId().text().trimmed();
    // A blank ID copies nothing and shows no toast, so the placeholder text is never put on the
    // clipboard.
    if (id.isEmpty()) return;
    QGuiApplication::clipboard()->setText(id);
    showToast(this, translate(QStringLiteral("Copied")));
}

// The three steps run in order: approve mode, then verification method, then the password model
// re-read, so that re-read comes after both settings are written. The server QPointer is checked
// after each await, so the chain stops once the model is gone.
QCoro::Task<> DesktopHomePage::afterPasswordSet() {
    QPointer<DesktopHomePage> self(this);
    QPointer<ServerModel> server = _server;
    if (!server || !_ctx) co_return;
    co_await server->setApproveMode(defaultOptionApproveMode(*_ctx));
    if (!server) co_return;
    co_await server->setVerificationMethod(QStringLiteral("use-both-passwords"));
    if (!server) co_return;
    co_await server->updatePasswordModel();
}

QCoro::Task<> DesktopHomePage::refresh() {
    QPointer<DesktopHomePage> self(this);
    QPointer<WindowContext> ctx = _ctx;
    // The page, the context and the server model can each be destroyed while this coroutine is
    // suspended, so the guards are repeated after every await.
    if (!ctx || !_server) co_return;
    co_await _server->fetchID();
    if (!self || !ctx) co_return;
    const QString error = co_await ctx->core().mainGetError();
    if (!self || !ctx) co_return;
    // rebuilt is emitted only when the error text differs from the last one, so an unchanged error
    // on each one-second tick causes no rebuild.
    if (error != _serviceError) {
        _serviceError = error;
        Q_EMIT rebuilt();
    }
    const bool stopped = co_await mainGetBoolOption(ctx, QStringLiteral("stop-service"));
    if (!self) co_return;
    // The observable is set only on a change, so listeners such as the settings page are not
    // notified on every tick; with no flag, nothing is set or emitted.
    if (_stopService && _stopService->value() != stopped) {
        _stopService->set(stopped);
        Q_EMIT rebuilt();
    }
}

QCoro::Task<> DesktopHomePage::readUpdateLink() {
    QPointer<DesktopHomePage> self(this);
    if (!_ctx) co_return;
    const QString link = co_await _ctx->core().mainGetSoftwareUpdateUrl();
    // An empty link leaves the previous link in place and emits nothing.
    if (!self || link.isEmpty()) co_return;
    _updateLink = link;
    Q_EMIT rebuilt();
}

void DesktopHomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show counts; later shows, for example after the window is hidden and shown
    // again, do not resize the window.
    if (_shownOnce) return;
    _shownOnce = true;
    // The zero-delay timer runs the resize after the show event returns, once layout has given the
    // widgets their sizes.
    if (_incomingOnly) QTimer::singleShot(0, this, [this] { updateWindowSize(); });
}

void DesktopHomePage::updateWindowSize() {
    // The receive-only layout measures nothing unless a measuring widget is set.
    if (!_ctx || !measuringWidget) return;
    const QSizeF size = measuringWidget->size();
    // The comparison treats the stored home size less 11 by 38 as the content size last set; when
    // the measurement equals it, neither the stored size nor the window is changed.
    const QSizeF stored = getIncomingOnlyHomeSize(*_ctx) - QSizeF(11, 38);
    if (size == stored) return;
    setIncomingOnlyHomeContentSize(*_ctx, size);
    // The window is resized to the stored size as re-read after the write, and only when the host
    // has a window control for this context.
    if (WindowControl* control = WindowHost::instance().controlOf(*_ctx)) control->setSize(getIncomingOnlyHomeSize(*_ctx));
}
