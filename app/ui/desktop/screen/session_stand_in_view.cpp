#include "ui/desktop/screen/session_stand_in_view.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/model.h"
#include "models/uri_links.h"
#include "platform/textures.h"
#include "platform/window_host.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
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

    _passwordRow = new QWidget(this);
    _passwordRow->setObjectName(QStringLiteral("sessionPasswordRow"));
    auto* row = new QHBoxLayout(_passwordRow);
    row->setContentsMargins(0, 0, 0, 0);
    _password = new QLineEdit(_passwordRow);
    _password->setObjectName(QStringLiteral("sessionPassword"));
    _password->setEchoMode(QLineEdit::Password);
    _password->setPlaceholderText(translate(QStringLiteral("Enter your password")));
    _password->setMaximumWidth(280);
    auto* connectButton = new QPushButton(translate(QStringLiteral("OK")), _passwordRow);
    connectButton->setObjectName(QStringLiteral("sessionPasswordOk"));
    row->addWidget(_password);
    row->addWidget(connectButton);
    row->addStretch(1);
    _passwordRow->hide();
    layout->addWidget(_passwordRow);
    layout->addStretch(1);
    connect(connectButton, &QPushButton::clicked, this, &SessionStandInView::submitPassword);
    connect(_password, &QLineEdit::returnPressed, this, &SessionStandInView::submitPassword);

    std::optional<QUuid> sessionId;
    if (const auto sid = optionalText(params, "session_id")) sessionId = QUuid::fromString(*sid);
    _ffi = std::make_shared<FFI>(ctx, sessionId);
    ctx.registry().putShared<FFI>(_peerId, _ffi);
    _states = openPeerSharedStates(ctx, _peerId);
    ConnectionTypeState::init(ctx.registry(), _peerId);

    FFI* ffi = _ffi.get();
    connect(ffi->imageModel.get(), &ImageModel::changed, this, [this] {
        if (_ffi && _ffi->imageModel->image()) setStatus(formatID(_peerId));
        update();
    });
    connect(ffi->ffiModel.get(), &FfiModel::messageBoxRequested, this,
            [this](const QString&, const QJsonObject& evt) { onMessageBox(evt); });
    connect(ffi->ffiModel.get(), &FfiModel::changed, this, [this] { update(); });
    // Frames drawn by the core into the display's texture.
    connect(ffi->textureModel.get(), &TextureModel::changed, this, [this](int) {
        if (_ffi && _ffi->imageModel->useTextureRender) {
            setStatus(formatID(_peerId));
            update();
        }
    });
    connect(&WindowHost::instance().textures(), &TextureRegistry::frameAvailable, this, [this](qint64 id) {
        if (_ffi && _ffi->imageModel->useTextureRender && id == shownTextureId()) update();
    });
    ffi->canvasModel->metrics.windowSize = [this] { return QSizeF(window()->size()); };
    ffi->canvasModel->metrics.devicePixelRatio = [this] { return devicePixelRatioF(); };

    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Connecting...")));
    FfiStartOptions options;
    options.switchUuid = optionalText(params, "switch_uuid");
    options.forceRelay = optionalBool(params, "forceRelay");
    ffi->start(_peerId, optionalBool(params, "isSharedPassword"), optionalText(params, "password"), options);
    spawn(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), _peerId), QStringLiteral("install the event listener"));
}

SessionStandInView::~SessionStandInView() {
    if (_ffi) spawn(closeAndDrop(&_ctx, std::move(_ffi), _peerId, std::move(_states)), QStringLiteral("close the session"));
}

void SessionStandInView::setStatus(const QString& text) { _status->setText(text); }

void SessionStandInView::onMessageBox(const QJsonObject& evt) {
    const QString type = evt.value(QLatin1String("type")).toString();
    const QString title = translate(evt.value(QLatin1String("title")).toString());
    const QString text = translate(evt.value(QLatin1String("text")).toString());
    if (type == QLatin1String("input-password") || type == QLatin1String("re-input-password")) {
        _passwordRow->show();
        _password->clear();
        _password->setFocus();
    }
    setStatus(text.isEmpty() ? title : title + QStringLiteral(": ") + text);
}

void SessionStandInView::submitPassword() {
    if (!_ffi) return;
    _ffi->login(QString(), QString(), _ffi->sessionId, _password->text(), false);
    _password->clear();
    _passwordRow->hide();
    setStatus(formatID(_peerId) + QStringLiteral(" - ") + translate(QStringLiteral("Connecting...")));
}

qint64 SessionStandInView::shownTextureId() const {
    if (!_ffi) return -1;
    const int display = std::max(0, _ffi->ffiModel->pi.currentDisplay);
    const auto it = _ffi->textureModel->controls.find(display);
    return it == _ffi->textureModel->controls.end() ? -1 : it->second->textureID.value();
}

QSize SessionStandInView::pictureSize() const {
    if (!_ffi) return {};
    if (_ffi->imageModel->useTextureRender) return _textureFrameSize;
    return _ffi->imageModel->image() ? _ffi->imageModel->image()->size() : QSize();
}

QRectF SessionStandInView::imageRect() const {
    const QSize picture = pictureSize();
    const QRectF area = QRectF(rect()).adjusted(0, 44, 0, 0);
    if (picture.isEmpty() || area.width() <= 0 || area.height() <= 0) return {};
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void SessionStandInView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!_ffi) return;
    // The texture's latest frame is painted from the texture's own memory; the RGBA path's image
    // is read from the model at each paint.
    QImage texture;
    if (_ffi->imageModel->useTextureRender) {
        texture = WindowHost::instance().textures().frame(shownTextureId());
        if (!texture.isNull()) _textureFrameSize = texture.size();
    }
    const QRectF target = imageRect();
    if (target.isEmpty()) return;
    const QImage* picture = _ffi->imageModel->useTextureRender ? &texture : _ffi->imageModel->image() ? &*_ffi->imageModel->image() : nullptr;
    if (!picture || picture->isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *picture);
}

void SessionStandInView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF target = imageRect();
    if (!_ffi || target.isEmpty() || !target.contains(event->position())) return;
    const QSize picture = pictureSize();
    const QPointF local = event->position() - target.topLeft();
    const double scale = target.width() / picture.width();
    const QRectF display = _ffi->ffiModel->rect.value_or(QRectF(0, 0, picture.width(), picture.height()));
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
