#pragma once
// ImageModel: the latest remote frame of a session on the raw-pixel path. Each frame notice is
// copied once from the core's memory into the model's image, which is stored and announced, and
// then the frame goes back to the core (nextRgba) exactly once. A frame of the shown image's size
// is written into the shown image's own buffer when nobody else holds that image (one buffer per
// session, the previous frame released by being overwritten); otherwise the previous image's
// buffer is reused once it is free, so no large allocation happens per frame once the stream
// runs. The model also carries the session's choice between this path and textures, and the
// callbacks of the first image.

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;

// Pixel byte orders of the decoder: 8-bit channels in red, green, blue, alpha or blue, green,
// red, alpha order, rows of exactly width * 4 bytes.
enum class PixelFormat { rgba8888, bgra8888 };

// The drawable image format of remote frames: the B, G, R, A bytes of a frame as a 32-bit word on
// little-endian machines. Remote screens are opaque, and an RGB32 image paints as a plain copy
// onto the window's backing store (the alpha byte is not blended).
inline constexpr QImage::Format kFrameImageFormat = QImage::Format_RGB32;

// Copies width x height pixels of `bytes` into a drawable image: BGRA bytes keep their order (one
// copy), RGBA bytes are swapped to the drawable order. `reuse`, when it is detached and of the
// same size and format, receives the pixels instead of a new image. None, with a log line naming
// the failed step, for a zero or absurd size or fewer bytes than the size needs; nothing is read
// past width * height * 4 bytes.
std::optional<QImage> decodeImageFromPixels(QByteArrayView bytes, int width, int height, PixelFormat format,
                                            QImage* reuse = nullptr);

class ImageModel : public QObject {
    Q_OBJECT
public:
    explicit ImageModel(QPointer<FFI> parent);

    const std::optional<QImage>& image() const { return _image; }
    const QUuid sessionId;

    // Decodes a frame of `display` (a view of the core's memory, valid until nextRgba), shows it
    // and releases it: nextRgba once, after the image was stored and announced, or after a failure.
    QCoro::Task<> onRgba(int display, QByteArrayView rgba);
    // Stores a new image (the first one after none runs the first-image steps) or, with none,
    // clears; announces only a new image.
    QCoro::Task<> update(std::optional<QImage> image);
    // Releases the current image without announcing.
    void disposeImage();

    bool useTextureRender = false;
    void setUseTextureRender(bool value);
    // Re-reads the core's texture-render choice; announces only a change.
    void updateUserTextureRender();

    // Run with the peer id, in order, when the session's first frame notice arrives.
    QList<std::function<void(const QString&)>> callbacksOnFirstImage;
    void addCallbackOnFirstImage(std::function<void(const QString&)> callback) {
        callbacksOnFirstImage.append(std::move(callback));
    }

    // Frames stored so far; full-frame copies made (one per decoded frame); image allocations
    // (a new frame buffer, i.e. neither the shown image's nor a released one).
    int framesDecoded = 0;
    quint64 fullFrameCopies = 0;
    quint64 frameAllocations = 0;

    // The size of a frame of `display`: the peer's display rectangle (0 x 0 when unknown).
    QSize frameSize(int display) const;

Q_SIGNALS:
    void changed();

private:
    // Writes a frame into the shown image when that image is of the frame's size and held by
    // nobody else; false (nothing written) otherwise.
    bool rewriteShownImage(int display, QByteArrayView rgba);
    std::optional<QImage> decodeAndUpdateImage(int display, QByteArrayView rgba);
    QPointer<FFI> _parent;
    std::optional<QImage> _image;
    QImage _spare;  // the buffer of the last released image, reused when it is detached
};
