#include "ui/builders.h"

#include "models/desktop_tab_controller.h"

#include "models/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/toast.h"
#include "foundation/window_context.h"
#include "models/input_model.h"
#include "models/model.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>


QPixmap renderSvg(const QString& path, int size) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size <= 0) return {};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QPixmap loadIconFrom(const QString& pngPath, const QString& svgFallback, int size) {
    QPixmap logo(pngPath);
    if (!logo.isNull()) return logo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return renderSvg(svgFallback, size);
}

QPixmap loadIcon(int size) {
    return loadIconFrom(QStringLiteral(":/assets/pallisant_logo.png"), QStringLiteral(":/assets/icon.svg"), size);
}

QString platformImagePath(const QString& platform) {
    QString x = QStringLiteral("win");
    if (platform == QLatin1String("Mac OS")) x = QStringLiteral("mac");
    else if (platform == QLatin1String("Linux")) x = QStringLiteral("linux");
    else if (platform == QLatin1String("Android")) x = QStringLiteral("android");
    return QStringLiteral(":/assets/") + x + QStringLiteral(".svg");
}

QPixmap getPlatformImage(const QString& platform, int size) {
    if (platform.isEmpty()) {
        QPixmap empty(size, size);
        empty.fill(Qt::transparent);
        return empty;
    }
    return renderSvg(platformImagePath(platform), size);
}

const QPixmap& iconHardDrive() {
    static const QPixmap pm(QStringLiteral(":/assets/hard_drive.png"));
    return pm;
}

QPixmap svgColor(const QPixmap& picture, const std::optional<QColor>& color) {
    if (!color || picture.isNull()) return picture;
    QPixmap out(picture.size());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), *color);
    return out;
}

QIcon chatIcon() { return QIcon(QStringLiteral(":/assets/chat.svg")); }

std::optional<QColor> disabledTextColor(const QWidget* widget, bool enabled) {
    if (enabled) return std::nullopt;
    QColor c = MyTheme::of(widget).titleLarge.color;
    if (!c.isValid()) return std::nullopt;
    c.setAlphaF(c.alphaF() * 0.6);
    return c;
}

// ---- Views of a future ----

FutureBox::FutureBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("futureBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void FutureBox::setView(QWidget* view) {
    if (!view) return;
    delete _view;
    _view = view;
    layout()->addWidget(view);
}

// ---- Badges ----

UnreadBadge::UnreadBadge(Observable<int>* count, int size, int fontSize, QWidget* parent)
    : QWidget(parent), _count(count), _size(size), _fontSize(fontSize) {
    setObjectName(QStringLiteral("unreadBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
    if (count) connect(count, &ObservableBase::changed, this, &UnreadBadge::refresh);
    refresh();
}

int UnreadBadge::count() const { return _count ? _count->value() : 0; }

QSize UnreadBadge::sizeHint() const { return QSize(_size, _size); }

void UnreadBadge::refresh() {
    setVisible(count() >= 1);
    update();
}

void UnreadBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0x43, 0x36));
    p.drawEllipse(QRectF(0, 0, _size, _size));
    QFont f = font();
    f.setPixelSize(_fontSize);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(count()));
}

QWidget* unreadMessageCountBuilder(Observable<int>* count, int size, int fontSize) {
    return new UnreadBadge(count, size, fontSize);
}

QWidget* unreadTopRightBuilder(Observable<int>* count, const QIcon& icon, int iconSize) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("unreadTopRight"));
    constexpr int kBadge = 12;
    box->setFixedSize(iconSize + kBadge / 2, iconSize + kBadge / 2);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(icon.pixmap(iconSize, iconSize));
    iconLabel->setGeometry(0, kBadge / 2, iconSize, iconSize);
    auto* badge = new UnreadBadge(count, kBadge, 8, box);
    badge->move(iconSize + kBadge / 2 - kBadge, 0);
    badge->raise();
    return box;
}

// ---- Blocking wrapper ----

RemoteBlock::RemoteBlock(Observable<bool>* block, QWidget* child, bool mask, Test use, QWidget* parent)
    : QWidget(parent), _block(block), _child(child), _use(std::move(use)) {
    setObjectName(QStringLiteral("remoteBlock"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    if (mask) {
        _mask = new QWidget(this);
        _mask->setObjectName(QStringLiteral("remoteBlockMask"));
        _mask->setAttribute(Qt::WA_StyledBackground);
        _mask->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128);"));
        _mask->hide();
    }
    if (block) connect(block, &ObservableBase::changed, this, &RemoteBlock::refresh);
    qApp->installEventFilter(this);
    refresh();
}

RemoteBlock::~RemoteBlock() {
    if (qApp) qApp->removeEventFilter(this);
}

void RemoteBlock::refresh() {
    const bool blocked = _block && _block->value();
    if (_mask) {
        _mask->setGeometry(rect());
        _mask->setVisible(blocked);
        if (blocked) _mask->raise();
    }
    if (blocked && _child) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == _child || _child->isAncestorOf(focused))) focused->clearFocus();
    }
}

bool RemoteBlock::eventFilter(QObject* watched, QEvent* event) {
    // While blocked, the content may not take the keyboard focus.
    if (event->type() == QEvent::FocusIn && _block && _block->value() && _child) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == _child || _child->isAncestorOf(w))) {
            QPointer<QWidget> guard(w);
            QMetaObject::invokeMethod(
                this, [guard] { if (guard) guard->clearFocus(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RemoteBlock::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    WindowContext* ctx = WindowContext::of(this);
    if (_block && ctx) spawn(shouldBeBlocked(ctx, _block, _use), QStringLiteral("run the blocking test"));
}

void RemoteBlock::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (_block) _block->set(false);
}

void RemoteBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_mask) _mask->setGeometry(rect());
}

QWidget* buildRemoteBlock(Observable<bool>* block, QWidget* child, bool mask, RemoteBlock::Test use) {
    return new RemoteBlock(block, child, mask, std::move(use));
}

// ---- Tabs and sessions ----


void onCopyFingerprint(QWidget* anywhere, const QString& fingerprint) {
    if (fingerprint.isEmpty()) {
        showToast(anywhere, translate(QStringLiteral("no fingerprints")));
        return;
    }
    QGuiApplication::clipboard()->setText(fingerprint);
    showToast(anywhere, fingerprint + QLatin1Char('\n') + translate(QStringLiteral("Copied")));
}

// ---- Mobile-actions bar ----

double mobileActionsScale(double canvasScale) { return std::max(0.85, canvasScale * 2); }

QPointF placeMobileActions(const QPointF& stored, const QSizeF& window, double scale) {
    const double w = kMobileActionsWidth * scale;
    const double h = kMobileActionsHeight * scale;
    if (stored == kInvalidDraggablePosition) return QPointF((window.width() - w) / 2, window.height() - 125 * scale);
    double x = stored.x();
    double y = stored.y();
    if (x + w > window.width()) x = window.width() - w;
    if (y + h > window.height() - 28) y = window.height() - 28 - h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return QPointF(x, y);
}

MobileActionsEntry::MobileActionsEntry(std::function<void()> hide, FFI* ffi, QPointF position, QWidget* parent)
    : QWidget(parent), _ffi(ffi), _hide(std::move(hide)), _position(position) {
    setObjectName(QStringLiteral("mobileActions"));
    setAttribute(Qt::WA_TranslucentBackground);
    struct Action {
        const char* name;
        const char* glyph;
        std::function<void()> run;
    };
    QPointer<MobileActionsEntry> self(this);
    const QList<Action> actions = {
        {"back", "\u25C1", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileBack(); }},
        {"home", "\u25CB", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileHome(); }},
        {"apps", "\u25A1", [self] { if (self && self->_ffi) self->_ffi->inputModel->onMobileApps(); }},
        {"hide", "\u2304", [self] { if (self && self->_hide) self->_hide(); }},
    };
    for (const Action& a : actions) {
        auto* b = new QPushButton(QString::fromUtf8(a.glyph), this);
        b->setObjectName(QStringLiteral("mobileAction_") + QLatin1String(a.name));
        b->setProperty("kind", QStringLiteral("text"));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
        connect(b, &QPushButton::clicked, this, a.run);
        _buttons << b;
    }
}

double MobileActionsEntry::scale() const {
    const double canvasScale = _ffi ? _ffi->canvasModel->scale : 1.0;
    return mobileActionsScale(canvasScale);
}

QRectF MobileActionsEntry::barRect() const {
    const double s = scale();
    return QRectF(_position, QSizeF(kMobileActionsWidth * s, kMobileActionsHeight * s));
}

void MobileActionsEntry::relayout() {
    const QPointF placed = placeMobileActions(_position, QSizeF(size()), scale());
    if (placed != _position) {
        _position = placed;
        Q_EMIT positionChanged(_position);
    }
    const QRect bar = barRect().toAlignedRect();
    const int n = static_cast<int>(_buttons.size());
    const int bw = bar.width() / n;
    QFont f = font();
    f.setPixelSize(std::max(10, static_cast<int>(20 * scale())));
    for (int i = 0; i < n; ++i) {
        _buttons[i]->setFont(f);
        _buttons[i]->setGeometry(bar.left() + i * bw, bar.top(), bw, bar.height());
    }
    // Only the bar takes the pointer.
    setMask(QRegion(bar));
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->entryMaskChanged();
    update();
}

void MobileActionsEntry::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MobileActionsEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF bar = barRect();
    path.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.fillPath(path, QColor(0, 0, 0, 0xB3));
}

void MobileActionsEntry::mousePressEvent(QMouseEvent* event) {
    if (barRect().contains(event->position())) _dragFrom = event->position() - _position;
}

void MobileActionsEntry::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragFrom) return;
    _position = event->position() - *_dragFrom;
    relayout();
    Q_EMIT positionChanged(_position);
}

void MobileActionsEntry::mouseReleaseEvent(QMouseEvent*) { _dragFrom.reset(); }

QWidget* makeMobileActionsOverlayEntry(std::function<void()> hide, FFI* ffi) {
    return new MobileActionsEntry(std::move(hide), ffi);
}

// ---- Home tab ----

bool isInHomePage(WindowContext& ctx) {
    const DesktopTabController* controller = ctx.tabController();
    return controller && controller->state().selected == 0;
}
