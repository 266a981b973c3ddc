#include "ui/desktop/screen/session_stand_in_view.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/desktop_tab_controller.h"
#include "models/model.h"
#include "models/uri_links.h"
#include "models/window_operations.h"
#include "platform/window_control.h"
#include "ui/theme.h"
#include "ui/widgets/overlay_dialog_manager.h"
#include "ui/widgets/session_msgbox.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

std::optional<bool> optionalBool(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<QString> optionalText(const QJsonObject& params, const char* key) {
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isString() && !v.toString().isEmpty() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Closes the bundle, then lets it go; the registry entry goes only while it is still this one.
QCoro::Task<> closeAndDrop(QPointer<WindowContext> ctx, std::shared_ptr<FFI> ffi, QString peerId,
                           SharedStatesToken states) {
    co_await ffi->close();
    if (!ctx) co_return;
    ctx->registry().removeIfSame(peerId, ffi);
    states.removeFrom(ctx->registry());
}

}  // namespace

SessionStandInView::SessionStandInView(WindowContext& ctx, const QJsonObject& params, QWidget* parent)
    : QWidget(parent), _ctx(ctx), _peerId(params.value(QStringLiteral("id")).toString()) {
    setObjectName(QStringLiteral("sessionStandInView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("sessionStatus"));
    QFont f = _status->font();
    f.setPixelSize(14);
    _status->setFont(f);
    layout->addWidget(_status);

    layout->addStretch(1);

    std::optional<QUuid> sessionId;
    if (const auto sid = optionalText(params, "session_id")) sessionId = QUuid::fromString(*sid);
    _ffi = std::make_shared<FFI>(ctx, sessionId);
    ctx.registry().putShared<FFI>(_peerId, _ffi);
    _states = openPeerSharedStates(ctx, _peerId);
    ConnectionTypeState::init(ctx.registry(), _peerId);

    // The session's dialogs appear over this view.
    dialogsOf(*_ffi).setOverlayState(std::make_shared<OverlayKeyState>(&ctx, this));
    // The window's one tab is this session: dialogs that close the selected tab end it here.
    if (!ctx.tabController()) {
        _tabs = new DesktopTabController(DesktopTabType::remoteScreen, &ctx, this);
        _tabs->add(TabInfo{_peerId, formatID(_peerId), {}, {}, true, {}, {}, {}});
        ctx.setTabController(_tabs);
        connect(_tabs, &DesktopTabController::tabDisposed, this, [this](const QString&) { endSession(); });
    }

    FFI* ffi = _ffi.get();
    connect(ffi->imageModel.get(), &ImageModel::changed, this, [this] {
        if (_ffi && _ffi->imageModel->image()) setStatus(formatID(_peerId));
        update();
    });
    connect(ffi->ffiModel.get(), &FfiModel::messageBoxRequested, this,
            [this](const QString&, const QJsonObject& evt) { onMessageBox(evt); });
    installSessionMsgBoxes(*ffi, this);
    connect(ffi->ffiModel.get(), &FfiModel::changed, this, [this] { update(); });

    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Connecting...")));
    FfiStartOptions options;
    options.switchUuid = optionalText(params, "switch_uuid");
    options.forceRelay = optionalBool(params, "forceRelay");
    ffi->start(_peerId, optionalBool(params, "isSharedPassword"), optionalText(params, "password"), options);
    spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), _peerId), QStringLiteral("install the event listener"));
}

SessionStandInView::~SessionStandInView() {
    if (_tabs && _ctx.tabController() == _tabs) _ctx.setTabController(nullptr);
    if (_ffi) spawn(closeAndDrop(&_ctx, std::move(_ffi), _peerId, std::move(_states)), QStringLiteral("close the session"));
}

void SessionStandInView::setStatus(const QString& text) { _status->setText(text); }

void SessionStandInView::onMessageBox(const QJsonObject& evt) {
    // The dialog asks; the status line keeps the gist for a glance at the window.
    const QString title = translate(evt.value(QLatin1String("title")).toString());
    const QString text = translate(evt.value(QLatin1String("text")).toString());
    if (!_ended) setStatus(formatID(_peerId) + QStringLiteral(" - ") + (text.isEmpty() ? title : text));
}

void SessionStandInView::endSession() {
    if (_ended || !_ffi) return;
    _ended = true;
    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Closed")));
    dialogsOf(*_ffi).dismissAll();
    spawn(closeAndDrop(&_ctx, std::move(_ffi), _peerId, std::move(_states)), QStringLiteral("close the session"));
    update();
    Q_EMIT sessionClosed();
    // The window has no other tab: it goes with its session.
    if (WindowControl* control = windowControlOf(_ctx)) control->close();
}

QRectF SessionStandInView::imageRect() const {
    if (!_ffi || !_ffi->imageModel->image()) return {};
    const QImage& image = *_ffi->imageModel->image();
    const QRectF area = QRectF(rect()).adjusted(0, 44, 0, 0);
    if (image.isNull() || area.width() <= 0 || area.height() <= 0) return {};
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void SessionStandInView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF target = imageRect();
    if (target.isEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *_ffi->imageModel->image());
}

void SessionStandInView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF target = imageRect();
    if (!_ffi || target.isEmpty() || !target.contains(event->position())) return;
    const QImage& image = *_ffi->imageModel->image();
    const QPointF local = event->position() - target.topLeft();
    const double scale = target.width() / image.width();
    const QRectF display = _ffi->ffiModel->rect.value_or(QRectF(0, 0, image.width(), image.height()));
    const qint64 x = qRound64(display.left() + local.x() / scale);
    const qint64 y = qRound64(display.top() + local.y() / scale);
    const QJsonObject msg{{QStringLiteral("buttons"), QString()}, {QStringLiteral("type"), QString()},
                          {QStringLiteral("x"), QString::number(x)}, {QStringLiteral("y"), QString::number(y)}};
    spawn(_ctx.core().sessionSendMouse(_ffi->sessionId, QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact))),
          QStringLiteral("send the mouse position"));
}

void SessionStandInView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    QWidget::mousePressEvent(event);
}

void SessionStandInView::keyPressEvent(QKeyEvent* event) {
    if (!_ffi || event->text().isEmpty() || !event->text().at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    spawn(_ctx.core().sessionInputString(_ffi->sessionId, event->text()), QStringLiteral("type on the peer"));
}
