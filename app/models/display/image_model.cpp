#include "models/display/image_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/frame_scale.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"

#include <QDebug>
#include <cstring>

namespace {
// Larger than any screen (16K x 16K): a size beyond it is a fault, refused before allocating.
constexpr int kMaxSide = 16384;

QUuid sessionIdOf(const QPointer<FFI>& parent) { return parent ? parent->sessionId : QUuid(); }

// Copies the image's width x height pixels from `bytes`, which holds at least that many.
void writePixels(QImage& image, QByteArrayView bytes, PixelFormat format) {
    const int width = image.width();
    const int height = image.height();
    const qint64 rowBytes = qint64(width) * 4;
    uchar* out = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const uchar* in = reinterpret_cast<const uchar*>(bytes.data());
    if (format == PixelFormat::bgra8888) {
        if (stride == rowBytes) {
            std::memcpy(out, in, size_t(rowBytes * height));
        } else {
            for (int y = 0; y < height; ++y) std::memcpy(out + y * stride, in + y * rowBytes, size_t(rowBytes));
        }
    } else {
        for (int y = 0; y < height; ++y) {
            const uchar* src = in + y * rowBytes;
            auto* dst = reinterpret_cast<quint32*>(out + y * stride);
            for (int x = 0; x < width; ++x, src += 4)
                dst[x] = (quint32(src[3]) << 24) | (quint32(src[0]) << 16) | (quint32(src[1]) << 8) | quint32(src[2]);
        }
    }
}

}  // namespace

QSize shownSizeIn(const FFI* session, QSize frame) {
    if (!session) return frame;
    const CanvasModel& canvas = *session->canvasModel;
    return frame_scale::shownSize(frame, canvas.scale * canvas.devicePixelRatio);
}

namespace {

// The device pixel ratio of an image of `shown` pixels showing a frame of `frame` pixels: the
// view's where the frame was shrunk for it, so that it paints 1:1.
double shownRatio(const FFI* session, QSize shown, QSize frame) {
    if (shown == frame || !session) return 1;
    return session->canvasModel->devicePixelRatio;
}

// Why a frame of width x height in `bytes` cannot be shown (no size, a size past any screen, or
// fewer bytes than the size needs), or the empty text when it can. Checked before any length is
// worked out, so that no product of a size from outside overflows.
QString frameRefusal(QByteArrayView bytes, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return QStringLiteral("decodeImageFromPixels: no image description for %1x%2").arg(width).arg(height);
    const qint64 need = qint64(width) * 4 * height;
    if (bytes.size() < need)
        return QStringLiteral("decodeImageFromPixels: no pixel buffer, %1 bytes for %2x%3 (%4 needed)")
            .arg(bytes.size())
            .arg(width)
            .arg(height)
            .arg(need);
    return QString();
}

}  // namespace

std::optional<QImage> decodeImageFromPixels(QByteArrayView bytes, int width, int height, PixelFormat format,
                                            QImage* reuse) {
    if (const QString why = frameRefusal(bytes, width, height); !why.isEmpty()) {
        qDebug().noquote() << why;
        return std::nullopt;
    }
    QImage image;
    if (reuse && reuse->width() == width && reuse->height() == height && reuse->format() == kFrameImageFormat &&
        reuse->isDetached()) {
        image = std::move(*reuse);
        *reuse = QImage();
    } else {
        image = QImage(width, height, kFrameImageFormat);
        if (image.isNull()) {
            qDebug().noquote() << QStringLiteral("decodeImageFromPixels: no memory for %1x%2").arg(width).arg(height);
            return std::nullopt;
        }
    }
    writePixels(image, bytes, format);
    return image;
}

ImageModel::ImageModel(QPointer<FFI> parent) : sessionId(sessionIdOf(parent)), _parent(parent) {}

QSize ImageModel::frameSize(int display) const {
    FFI* parent = _parent.data();
    std::optional<QRectF> rect;
    if (parent) {
        // A peer without multi-session support captures one display, the current one, and sends
        // its frames under the one index it knows (0): they have the current display's size.
        const PeerInfo& pi = parent->ffiModel->pi;
        rect = pi.getDisplayRect(!pi.isSupportMultiUiSession && pi.isValidIndex(pi.currentDisplay) ? pi.currentDisplay : display);
    }
    // Width and height come from the peer's display, not from the frame: a resolution change can
    // land before the display switch, and then the frame does not fit (refused, never over-read).
    return rect ? QSize(int(rect->width()), int(rect->height())) : QSize(0, 0);
}

bool ImageModel::rewriteShownImage(int display, QByteArrayView rgba) {
    if (!_image || !_image->isDetached() || _image->format() != kFrameImageFormat) return false;
    const QSize frame = frameSize(display);
    if (!frameRefusal(rgba, frame.width(), frame.height()).isEmpty()) return false;
    const QSize shown = shownSizeIn(_parent, frame);
    if (_image->size() != shown) return false;
    if (!frame_scale::writeFrame(reinterpret_cast<const uchar*>(rgba.data()), frame, qsizetype(frame.width()) * 4, *_image,
                                 _image->rect()))
        return false;
    _image->setDevicePixelRatio(shownRatio(_parent, shown, frame));
    ++fullFrameCopies;
    return true;
}

std::optional<QImage> ImageModel::decodeAndUpdateImage(int display, QByteArrayView rgba) {
    const QSize frame = frameSize(display);
    // A frame the view cannot take is refused whichever way it would go in, shrunk or as it is.
    if (const QString why = frameRefusal(rgba, frame.width(), frame.height()); !why.isEmpty()) {
        qDebug().noquote() << why;
        return std::nullopt;
    }
    const QSize shown = shownSizeIn(_parent, frame);
    const bool reusable = _spare.size() == shown && _spare.format() == kFrameImageFormat && _spare.isDetached();
    std::optional<QImage> image;
    if (shown == frame) {
        image = decodeImageFromPixels(rgba, frame.width(), frame.height(), PixelFormat::bgra8888, &_spare);
    } else {
        // Shrunk for the view straight from the core's memory, never copied at full size first.
        QImage out = reusable ? std::exchange(_spare, QImage()) : QImage(shown, kFrameImageFormat);
        if (out.isNull()) {
            qDebug().noquote() << QStringLiteral("decodeImageFromPixels: no memory for %1x%2").arg(shown.width()).arg(shown.height());
            return std::nullopt;
        }
        if (!frame_scale::writeFrame(reinterpret_cast<const uchar*>(rgba.data()), frame, qsizetype(frame.width()) * 4, out,
                                     out.rect())) {
            qDebug().noquote() << QStringLiteral("decodeImageFromPixels: a frame of %1x%2 cannot be shrunk to %3x%4")
                                      .arg(frame.width())
                                      .arg(frame.height())
                                      .arg(shown.width())
                                      .arg(shown.height());
            return std::nullopt;
        }
        out.setDevicePixelRatio(shownRatio(_parent, shown, frame));
        image = std::move(out);
    }
    if (image) {
        ++fullFrameCopies;
        if (!reusable) ++frameAllocations;
    }
    return image;
}

QCoro::Task<> ImageModel::onRgba(int display, QByteArrayView rgba) {
    QPointer<ImageModel> self(this);
    QPointer<FFI> parent = _parent;
    const QUuid sid = sessionId;
    QPointer<PlatformFFI> platform(parent ? &parent->context().platform() : nullptr);
    try {
        const QString peerId = parent ? parent->id : QString();
        // A frame of a closed session, or of a bundle that moved on to another peer, is dropped.
        const bool kept = parent && !peerId.isEmpty();
        if (kept && rewriteShownImage(display, rgba)) {
            ++framesDecoded;
            Q_EMIT changed();
        } else {
            std::optional<QImage> image = decodeAndUpdateImage(display, rgba);
            if (kept && parent->id == peerId) {
                if (image) ++framesDecoded;
                co_await update(std::move(image));
            }
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("onRgba error: ") + currentExceptionText();
    }
    try {
        if (platform) platform->nextRgba(sid, display);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to release the frame of display %1: ").arg(display) +
                                  currentExceptionText();
    }
    Q_UNUSED(self);
}

QCoro::Task<> ImageModel::update(std::optional<QImage> image) {
    QPointer<ImageModel> self(this);
    if (!_image && image) {
        QPointer<FFI> parent = _parent;
        if (parent) {
            co_await parent->canvasModel->updateViewStyle(true);
            if (!self) co_return;
        }
        if (parent) {
            co_await parent->canvasModel->updateScrollStyle();
            if (!self) co_return;
        }
        if (parent) initializeCursorAndCanvas(*parent);
    }
    if (_image) {
        // The released image's buffer serves the next frame when nobody else holds it.
        _spare = std::move(*_image);
        _image.reset();
    }
    if (!image) {
        _spare = QImage();
        co_return;
    }
    _image = std::move(image);
    Q_EMIT changed();
}

void ImageModel::disposeImage() {
    _image.reset();
    _spare = QImage();
}

void ImageModel::setUseTextureRender(bool value) {
    useTextureRender = value;
    Q_EMIT changed();
}

void ImageModel::updateUserTextureRender() {
    if (!_parent) return;
    bool value = false;
    try {
        value = _parent->context().core().mainGetUseTextureRender();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the texture-render choice: ") + currentExceptionText();
        value = useTextureRender;
    }
    if (value == useTextureRender) return;
    useTextureRender = value;
    Q_EMIT changed();
}
