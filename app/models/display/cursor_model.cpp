/*
 * Turns the peer's "cursor_data" events into checked RGBA images and B, G, R, A pixel data for the
 * system pointer, and tracks the remote cursor: its position, the display origin, local and touch
 * moves, and the cross-window pan state. Decoded cursors go into two caches keyed by cursor id.
 * updateCurData then picks the current `id` from both. buildCursorOfCache scales the current
 * CursorData, names the variant by its key and registers each key once, and clear deletes every
 * registered key again. The built-in default and forbidden pointers are drawn here and built on
 * first use.
 */
#include "models/display/cursor_model.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "platform/system_cursors.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {

// Accepts a JSON number or a trimmed decimal text, and either must be finite. On failure it writes
// the reason only when `error` is given, and a value of any other type leaves `out` untouched.
bool readNumberText(const QJsonObject& evt, const char* key, double& out, QString* error) {
    const QJsonValue v = evt.value(QLatin1String(key));
    bool ok = false;
    if (v.isDouble()) {
        out = v.toDouble();
        ok = std::isfinite(out);
    } else if (v.isString()) {
        out = v.toString().trimmed().toDouble(&ok);
        ok = ok && std::isfinite(out);
    }
    if (!ok && error) *error = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
    return ok;
}

bool readSide(const QJsonObject& evt, const char* key, int& out, QString* error) {
    double v = 0;
    if (!readNumberText(evt, key, v, error)) return false;
    // The value must be a whole number from 1 to kMaxSide: "64" passes, while 32.5, 0 and 513 are
    // refused. NaN and infinity never get here because readNumberText rejects them.
    if (v != std::floor(v) || v < 1 || v > CursorImage::kMaxSide) {
        if (error) *error = QStringLiteral("\"%1\" is not a size from 1 to %2").arg(QLatin1String(key)).arg(CursorImage::kMaxSide);
        return false;
    }
    out = int(v);
    return true;
}

// RGBA bytes to the B, G, R, A order of the system pointer.
QByteArray bgraOf(const QImage& rgba) {
    // The conversion fixes the layout at four bytes per pixel in R, G, B, A order, so the loop
    // only swaps bytes 0 and 2. For example, (10, 20, 30, 255) becomes (30, 20, 10, 255).
    const QImage converted = rgba.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out(qsizetype(converted.width()) * converted.height() * 4, Qt::Uninitialized);
    uchar* dst = reinterpret_cast<uchar*>(out.data());
    for (int row = 0; row < converted.height(); ++row) {
        const uchar* src = converted.constScanLine(row);
        for (int col = 0; col < converted.width(); ++col, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return out;
}

}  // namespace

std::optional<CursorImage> readCursorImage(const QJsonObject& evt, QString* error) {
    CursorImage c;
    const QJsonValue id = evt.value(QLatin1String("id"));
    // A text id is kept as it is, a numeric id becomes its integer text, and anything else gives
    // an empty id.
    c.id = id.isString() ? id.toString() : id.isDouble() ? QString::number(id.toInteger()) : QString();
    if (!readNumberText(evt, "hotx", c.hotx, error) || !readNumberText(evt, "hoty", c.hoty, error) ||
        !readSide(evt, "width", c.width, error) || !readSide(evt, "height", c.height, error))
        return std::nullopt;
    // The expected byte count, e.g. 32 x 32 x 4 = 4096. At most 512 x 512 x 4 = 1,048,576, because
    // readSide bounds both sides.
    const qsizetype count = qsizetype(c.width) * c.height * 4;
    const QJsonValue colors = evt.value(QLatin1String("colors"));
    QJsonArray values;
    if (colors.isArray()) {
        values = colors.toArray();
    } else if (colors.isString()) {
        const QString text = colors.toString();
        // Each value takes at most a few characters; a far longer text is refused before parsing.
        if (text.size() > count * 24 + 16) {
            if (error) *error = QStringLiteral("\"colors\" is too long for %1x%2").arg(c.width).arg(c.height);
            return std::nullopt;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isArray()) {
            if (error) *error = QStringLiteral("\"colors\" is not a JSON array");
            return std::nullopt;
        }
        values = doc.array();
    } else {
        if (error) *error = QStringLiteral("\"colors\" is missing");
        return std::nullopt;
    }
    if (values.size() != count) {
        if (error) *error = QStringLiteral("%1 colour values for %2x%3").arg(values.size()).arg(c.width).arg(c.height);
        return std::nullopt;
    }
    c.rgba.resize(count);
    uchar* out = reinterpret_cast<uchar*>(c.rgba.data());
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue v = values.at(i);
        // Non-numbers read as NaN and so fail the whole-number test. Magnitudes above 9e15 are
        // refused, so the qint64 conversion stays exact. Negatives pass and are masked: -1 gives
        // 255 and 256 gives 0.
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 9.0e15) {
            if (error) *error = QStringLiteral("colour value %1 is not an integer").arg(i);
            return std::nullopt;
        }
        out[i] = uchar(qint64(d) & 0xFF);
    }
    return c;
}

// ---- CursorData ----

CursorData CursorData::fromImage(const QString& peerId, const QString& id, const QImage& rgbaImage, double hotx,
                                 double hoty) {
    CursorData d;
    d.peerId = peerId;
    d.id = id;
    d.image = rgbaImage.convertToFormat(QImage::Format_RGBA8888);
    d.data = bgraOf(d.image);
    // The origin hotspot is kept so that checkUpdateScale can recompute the scaled hotspot from it
    // at any scale.
    d.hotxOrigin = d.hotx = hotx;
    d.hotyOrigin = d.hoty = hoty;
    d.width = d.image.width();
    d.height = d.image.height();
    return d;
}

// The scale in units of 1e-7, rounded: 0.5 gives 5,000,000. Scales that round to the same value
// count as equal, so their pixels are not resized again.
qint64 CursorData::doubleToInt(double value) { return qint64(std::llround(value * 10'000'000)); }

double CursorData::checkUpdateScale(double s) {
    const double old = scale;
    // Only the width is tested.
    if (s != 1 && width > 0 && height > 0 && int(width * s) < 12) s = std::max(12.0 / width, 12.0 / height);
    // Resizing always starts from the full-size `image`, so repeated rescaling does not wear the
    // picture down. The hotspot below is recomputed even when the pixels are kept.
    if (doubleToInt(old) != doubleToInt(s)) {
        const int w = std::max(1, int(width * s));
        const int h = std::max(1, int(height * s));
        data = bgraOf(image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    scale = s;
    hotx = hotxOrigin * s;
    hoty = hotyOrigin * s;
    return s;
}

QString CursorData::updateGetKey(double s) {
    const double applied = checkUpdateScale(s);
    // Example: peer "p", id "7", width 32, height 32 at 0.5 give "p_7_160000000_160000000",
    // because doubleToInt(16) is 160,000,000.
    return peerId + QLatin1Char('_') + id + QLatin1Char('_') + QString::number(doubleToInt(width * applied)) +
           QLatin1Char('_') + QString::number(doubleToInt(height * applied));
}

// ---- CursorModel ----

CursorModel::CursorModel(QPointer<FFI> parent) : _parent(parent) { lastPeerMouse = nowMs() - 3000LL * 1000; }

qint64 CursorModel::nowMs() const {
    // Uses the session context's clock while the parent lives, and the system clock otherwise.
    Clock* clock = _parent ? _parent->context().clock() : Clock::system();
    return clock->nowMs();
}

SystemCursors& CursorModel::cursors() { return systemCursors ? *systemCursors : WindowHost::instance().systemCursors(); }

QCoro::Task<> CursorModel::updateCursorData(QJsonObject evt) {
    QString error;
    const std::optional<CursorImage> c = readCursorImage(evt, &error);
    // A bad event is only logged; the caches and the current cursor stay as they were.
    if (!c) {
        qDebug().noquote() << QStringLiteral("Failed to decode the cursor image: ") + error;
        co_return;
    }
    // copy() gives the image its own pixels, because `c` and its byte buffer go away when the
    // coroutine ends.
    const QImage decoded =
        QImage(reinterpret_cast<const uchar*>(c->rgba.constData()), c->width, c->height, c->width * 4, QImage::Format_RGBA8888)
            .copy();
    if (decoded.isNull()) co_return;
    // Inserting replaces any earlier cursor with the same id in both caches. The refresh below
    // matters when this id is the current one.
    dataCache.insert(c->id, std::make_shared<CursorData>(CursorData::fromImage(peerId, c->id, decoded, c->hotx, c->hoty)));
    imageCache.insert(c->id, CachedImage{decoded, c->hotx, c->hoty});
    updateCurData();
}

bool CursorModel::updateCurData() {
    // value() yields a null pointer when `id` is not cached, so cursorData is cleared in that
    // case. The image and hotspot are only replaced when an image is cached.
    cursorData = dataCache.value(id);
    const auto it = imageCache.constFind(id);
    if (it == imageCache.constEnd()) return false;
    image = it->image;
    hotx = it->hotx;
    hoty = it->hoty;
    try {
        // An exception thrown by a connected slot is logged and does not stop the method from
        // reporting success.
        Q_EMIT changed();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("WARNING: updateCursorId ") + id + QStringLiteral(", ") + currentExceptionText();
    }
    return true;
}

void CursorModel::updateCursorId() {
    if (!updateCurData())
        qDebug().noquote() << QStringLiteral("WARNING: updateCursorId ") + id + QStringLiteral(", cursorData is ") +
                                  (cursorData ? QStringLiteral("not null") : QStringLiteral("null"));
}

bool CursorModel::isConnIn2Secs() {
    const qint64 now = nowMs();
    // The first call starts the window and answers true. After that the elapsed time is compared
    // in whole seconds: 1999 ms gives 1 and true, 2000 ms gives 2 and false.
    if (!connStart) {
        connStart = now;
        return true;
    }
    return (now - *connStart) / 1000 <= 1;
}

// Protection lasts 1000 ms after lastPeerMouse. The constructor sets lastPeerMouse 3,000,000 ms in
// the past, so a new session starts unprotected.
bool CursorModel::isPeerControlProtected() const { return nowMs() - lastPeerMouse < 1000; }

QCoro::Task<> CursorModel::updateCursorPosition(QJsonObject evt, QString peer) {
    double px = 0, py = 0;
    QString error;
    if (!readNumberText(evt, "x", px, &error) || !readNumberText(evt, "y", py, &error)) {
        qDebug().noquote() << QStringLiteral("Failed to update the cursor position: ") + error;
        co_return;
    }
    // Once the opening window has passed, each peer position report takes mouse control away and
    // restarts the one-second protection.
    if (!isConnIn2Secs()) {
        gotMouseControl = false;
        lastPeerMouse = nowMs();
    }
    x = px;
    y = py;
    // Marks the remote cursor as moved for this peer, but only where that state is registered.
    if (_parent) RemoteCursorMovedState::setIfPresent(_parent->context().registry(), peer, true);
    Q_EMIT changed();
}

double CursorModel::scale() const { return _parent ? _parent->canvasModel->scale : 1.0; }

double CursorModel::devicePixelRatio() const { return _parent ? _parent->canvasModel->devicePixelRatio : 1.0; }

void CursorModel::updateDisplayOrigin(double ox, double oy, bool updateCursorPos) {
    displayOriginX = ox;
    displayOriginY = oy;
    if (updateCursorPos) {
        // The drawn cursor sits one pixel inside the origin, while the input model is sent the
        // origin itself.
        x = ox + 1;
        y = oy + 1;
        if (_parent) _parent->inputModel->moveMouse(ox, oy);
    }
    if (_parent) _parent->canvasModel->resetOffset();
    Q_EMIT changed();
}

void CursorModel::moveLocal(double px, double py, double adjust) {
    const double s = scale();
    const double cx = _parent ? _parent->canvasModel->x : 0;
    const double cy = _parent ? _parent->canvasModel->y : 0;
    // View point to remote point: (px - canvas x) / scale + origin. For example, px 300, canvas x
    // 100, scale 0.5 and origin 1920 give 2320. The keyboard adjustment is added to y before
    // scaling.
    x = (px - cx) / s + displayOriginX;
    y = (py - cy + adjust) / s + displayOriginY;
    Q_EMIT changed();
}

bool CursorModel::shouldBlock(double px, double py) const {
    const bool touchMode = _parent && _parent->ffiModel->touch;
    // Blocking applies only in touch mode and only inside blockRect.
    return touchMode && blockRect && blockRect->contains(px, py);
}

bool CursorModel::move(double px, double py) {
    if (shouldBlock(px, py)) {
        // `blocked` keeps the outcome of the last move for TouchCursor::blocked.
        blocked = true;
        return false;
    }
    blocked = false;
    moveLocal(px, py, adjustForKeyboard());
    if (_parent) _parent->inputModel->moveMouse(x, y);
    return true;
}

double CursorModel::adjustForKeyboard() const {
    const double inset = keyboardHeight();
    // A bottom inset under 100 is treated as no keyboard.
    if (inset < 100) return 0;
    double viewHeight = 0;
    if (_parent && _parent->canvasModel->metrics.windowSize) viewHeight = _parent->canvasModel->metrics.windowSize().height();
    // Example: keyboardAdjustY 500, visible top 100, scale 1, view height 800 and inset 300 give
    // 400 - 250 = 150.
    return (keyboardAdjustY - getVisibleRect().top()) * scale() - (viewHeight - inset) / 2;
}

void CursorModel::_handleTouchMode(QPointF delta, QPointF position) {
    // A cross-window jump needs stored records, a known frame, and a touch point outside this
    // window's frame. Otherwise the pan falls through to a local delta move.
    if (!remoteWindowCoords.isEmpty() && currentFrame && !isInCurrentWindow(position.x(), position.y())) {
        const double ratio = devicePixelRatio();
        if (const auto other = InputModel::findRemoteCoords(position.x(), position.y(), remoteWindowCoords, ratio)) {
            const double otherScale = other->canvas.scale;
            // The other window's remote point: the touch point less that window's offset in
            // logical pixels, divided by its scale, plus its cursor offset.
            const double rx = (position.x() - other->relativeOffset.x() / ratio) / otherScale + other->cursor.offset.x();
            const double ry = (position.y() - other->relativeOffset.y() / ratio) / otherScale + other->cursor.offset.y();
            // A record from another window with no usable scale would send a point at infinity.
            if (otherScale > 0 && std::isfinite(rx) && std::isfinite(ry)) {
                if (_parent) _parent->inputModel->moveMouse(rx, ry);
                Q_EMIT changed();
                return;
            }
            qDebug().noquote() << QStringLiteral("Failed to move into the other window: its canvas scale is ") +
                                      QString::number(otherScale);
        }
    }
    const double s = scale();
    // Also rejects NaN, so a zero or unset scale moves nothing.
    if (!(s > 0)) return;
    x += delta.x() / s;
    y += delta.y() / s;
    if (_parent) _parent->inputModel->moveMouse(x, y);
    Q_EMIT changed();
}

void CursorModel::trySetRemoteWindowCoords() {
    // Each request takes a new generation, so a slower earlier read is discarded when it lands.
    // The QPointer skips the work if the model is destroyed before the next event-loop turn.
    const quint64 generation = ++_remoteCoordsGeneration;
    QPointer<CursorModel> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self) spawn(self->fillRemoteWindowCoords(generation), QStringLiteral("read the other remote windows"));
    });
}

QCoro::Task<> CursorModel::fillRemoteWindowCoords(quint64 generation) {
    // `self` is taken before the await because the model can be destroyed while the read is
    // pending. Only a live model with an unchanged generation stores the result.
    QPointer<CursorModel> self(this);
    if (!_parent || !_parent->inputModel) co_return;
    InputModel::OtherWindows read = co_await _parent->inputModel->readRemoteCoordsAndCurFrame();
    if (!self || generation != self->_remoteCoordsGeneration) co_return;
    self->remoteWindowCoords = std::move(read.coords);
    self->currentFrame = read.frame;
}

void CursorModel::clearRemoteWindowCoords() {
    // Bumping the generation makes any read still in flight drop its result.
    ++_remoteCoordsGeneration;
    currentFrame.reset();
    remoteWindowCoords.clear();
}

namespace {

// The cursor model as the touch gesture region sees it.
class CursorModelTouchCursor final : public TouchCursor {
public:
    // Holds a reference. The adapter is owned by the model's `_touchCursor`, so it never outlives
    // the model.
    explicit CursorModelTouchCursor(CursorModel& model) : _model(model) {}
    bool move(double x, double y) override { return _model.move(x, y); }
    void handleTouchMode(QPointF delta, QPointF position) override { _model._handleTouchMode(delta, position); }
    bool shouldBlock(double x, double y) const override { return _model.shouldBlock(x, y); }
    void trySetRemoteWindowCoords() override { _model.trySetRemoteWindowCoords(); }
    void clearRemoteWindowCoords() override { _model.clearRemoteWindowCoords(); }
    bool blocked() const override { return _model.blocked; }

private:
    CursorModel& _model;
};

}  // namespace

TouchCursor& CursorModel::touchCursor() {
    // Made once on first use; later calls return the same object.
    if (!_touchCursor) _touchCursor = std::make_unique<CursorModelTouchCursor>(*this);
    return *_touchCursor;
}

bool CursorModel::isInCurrentWindow(double px, double py) const {
    // The frame's size is divided by the pixel ratio before comparing. Points on the edge,
    // including 0, count as inside.
    if (px < 0 || py < 0 || !currentFrame) return false;
    const double ratio = devicePixelRatio();
    return px <= currentFrame->width() / ratio && py <= currentFrame->height() / ratio;
}

QRectF CursorModel::getVisibleRect() const {
    const double s = scale();
    const double cx = _parent ? _parent->canvasModel->x : 0;
    const double cy = _parent ? _parent->canvasModel->y : 0;
    QSizeF window(0, 0);
    if (_parent && _parent->canvasModel->metrics.windowSize) window = _parent->canvasModel->metrics.windowSize();
    // In remote coordinates. Example: origin 0, canvas x 100 and scale 0.5 give a left edge of
    // -200, and an 800-wide window gives a width of 1600.
    return QRectF(displayOriginX - cx / s, displayOriginY - cy / s, window.width() / s, window.height() / s);
}

void CursorModel::disposeImages() { imageCache.clear(); }

void CursorModel::clear() {
    // Puts the cursor far off screen, the same value the model starts with.
    x = -10000;
    image.reset();
    disposeImages();
    // Each key registered through buildCursorOfCache is deleted from the system cursors. Emptying
    // cachedKeys makes later builds register again.
    for (const QString& key : std::as_const(cachedKeys)) {
        qDebug().noquote() << QStringLiteral("deleting cursor with key ") + key;
        cursors().deleteCursor(key);
    }
    cachedKeys.clear();
    cursorData.reset();
    dataCache.clear();
}

CursorRef buildCursorOfCache(CursorModel& model, double scale, CursorData* cursorData) {
    if (!cursorData) return CursorRef{};
    // updateGetKey rescales the shared CursorData in place. The key carries the scaled size, so
    // each scale variant is registered separately with its scaled hotspot.
    const QString key = cursorData->updateGetKey(scale);
    if (!model.cachedKeys.contains(key)) {
        qDebug().noquote() << QStringLiteral("Register custom cursor with key %1 (%2,%3)")
                                  .arg(key)
                                  .arg(cursorData->hotx)
                                  .arg(cursorData->hoty);
        model.cursors().registerCursor(key, cursorData->data, cursorData->scaledWidth(), cursorData->scaledHeight(),
                                       cursorData->hotx, cursorData->hoty);
        model.addKey(key);
    }
    return CursorRef{key};
}

// ---- built-in pointers ----

namespace {

// When conversion gives a null image, the failure is logged and cursorData stays empty.
PredefinedCursor makePredefined(const QString& id, const QImage& image, double hotx, double hoty) {
    PredefinedCursor c;
    c.id = id;
    c.pixels = image.convertToFormat(QImage::Format_RGBA8888);
    if (c.pixels.isNull()) {
        qDebug().noquote() << QStringLiteral("decodeImageFromPixels failed, pre-defined cursor ") + id;
        return c;
    }
    c.cursorData = CursorData::fromImage(QString(), id, c.pixels, hotx, hoty);
    return c;
}

// A translucent blue ring with a solid centre square on a 32 x 32 canvas, centred at (16, 16) to
// match the default hotspot.
QImage defaultCursorImage() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 133, 255, 190), 1.2));
    p.setBrush(QColor(0, 133, 255, 102));
    p.drawEllipse(QPointF(16, 16), 8, 8);
    p.fillRect(QRectF(14, 14, 4, 4), QColor(0, 133, 255, 190));
    return image;
}

// A red circle with a slash near the top left, with a white arrow whose tip is at (16, 14); the
// hotspot is set to (0, 0).
QImage forbiddenCursorImage() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(216, 30, 6);
    p.setPen(QPen(red, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(11, 11), 8.5, 8.5);
    p.drawLine(QPointF(5, 5), QPointF(17, 17));
    QPainterPath arrow;
    arrow.moveTo(16, 14);
    arrow.lineTo(16, 30);
    arrow.lineTo(20, 26);
    arrow.lineTo(23, 31);
    arrow.lineTo(25.5, 30);
    arrow.lineTo(22.5, 25);
    arrow.lineTo(28, 25);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return image;
}

}  // namespace

const PredefinedCursor& preDefaultCursor() {
    // A function-local static, so it is built on the first call only, and C++ makes that
    // initialisation happen once even across threads.
    static const PredefinedCursor cursor = makePredefined(QStringLiteral("-1"), defaultCursorImage(), 16, 16);
    return cursor;
}

const PredefinedCursor& preForbiddenCursor() {
    static const PredefinedCursor cursor = makePredefined(QStringLiteral("-2"), forbiddenCursorImage(), 0, 0);
    return cursor;
}
