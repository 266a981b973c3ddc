// The drawing-side models of a session bundle as far as the session road needs them: the image
// (frames from the core), the cursor, the canvas; the input model's keyboard mode; the window's
// plugin event hub.
#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/native_model.h"
#include "models/shared_states.h"

#include <QDebug>

// ---- ImageModel ----

ImageModel::ImageModel(QPointer<FFI> parent) : _parent(parent) {}

QCoro::Task<> ImageModel::update(std::optional<QImage> image) {
    _image = std::move(image);
    Q_EMIT changed();
    co_return;
}

void ImageModel::updateUserTextureRender() {
    if (!_parent) return;
    try {
        useTextureRender = _parent->context().core().mainGetUseTextureRender();
    } catch (...) {
        useTextureRender = false;
    }
}

QCoro::Task<> ImageModel::onRgba(int display, QByteArrayView frame) {
    QPointer<ImageModel> self(this);
    QPointer<FFI> parent = _parent;
    if (!parent) co_return;
    const QUuid sid = parent->sessionId;
    PlatformFFI& platform = parent->context().platform();
    std::optional<QImage> image;
    // Only the shown display's frames are kept; the others go straight back.
    const int current = parent->ffiModel->pi.currentDisplay;
    if (current != -1 && display != current) {
        platform.nextRgba(sid, display);
        co_return;
    }
    const auto d = parent->ffiModel->pi.tryGetDisplayIfNotAllDisplay(display);
    const qint64 w = d ? d->width : 0;
    const qint64 h = d ? d->height : 0;
    if (w <= 0 || h <= 0 || frame.size() != w * h * 4) {
        qDebug().noquote() << QStringLiteral("Failed to decode the frame of display %1: %2 bytes for a %3x%4 display")
                                  .arg(display)
                                  .arg(frame.size())
                                  .arg(w)
                                  .arg(h);
    } else {
        // Blue, green, red, alpha in memory: a little-endian ARGB32 word. The copy leaves the core's
        // buffer before it is released.
        image = QImage(reinterpret_cast<const uchar*>(frame.data()), int(w), int(h), int(w * 4), QImage::Format_ARGB32)
                    .copy();
    }
    platform.nextRgba(sid, display);
    if (!image) co_return;
    ++framesDecoded;
    co_await update(std::move(image));
    if (!self) co_return;
}

// ---- CursorModel ----

CursorModel::CursorModel(QPointer<FFI> parent) : _parent(parent) {}

void CursorModel::updateDisplayOrigin(double ox, double oy, bool updateCursorPos) {
    displayOriginX = ox;
    displayOriginY = oy;
    if (updateCursorPos) {
        x = ox;
        y = oy;
    }
    Q_EMIT changed();
}

QCoro::Task<> CursorModel::updateCursorData(QJsonObject evt) {
    lastCursorData = std::move(evt);
    Q_EMIT changed();
    co_return;
}

void CursorModel::updateCursorId(const QJsonObject& evt) {
    lastCursorId = evt.value(QLatin1String("id")).toVariant().toString();
    Q_EMIT changed();
}

QCoro::Task<> CursorModel::updateCursorPosition(QJsonObject evt, QString peer) {
    bool okX = false, okY = false;
    const double px = evt.value(QLatin1String("x")).toVariant().toDouble(&okX);
    const double py = evt.value(QLatin1String("y")).toVariant().toDouble(&okY);
    if (!okX || !okY) {
        qDebug().noquote() << "Failed to update the cursor position: no numeric x and y";
        co_return;
    }
    x = px;
    y = py;
    if (_parent) RemoteCursorMovedState::setIfPresent(_parent->context().registry(), peer, true);
    Q_EMIT changed();
}

void CursorModel::clear() {
    peerId.clear();
    lastCursorId.clear();
    lastCursorData = {};
    x = y = displayOriginX = displayOriginY = 0;
    Q_EMIT changed();
}

// ---- CanvasModel ----

CanvasModel::CanvasModel(QPointer<FFI> parent) : _parent(parent) {}

QCoro::Task<> CanvasModel::updateViewStyle(bool) {
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> CanvasModel::updateScrollStyle() { co_return; }

void CanvasModel::tryUpdateScrollStyle(int) {}

void CanvasModel::clear() {
    peerId.clear();
    x = y = 0;
    scale = 1.0;
    Q_EMIT changed();
}
