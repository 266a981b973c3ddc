#pragma once
// The two texture facilities of the desktop: pixel-buffer textures (made for a key the core hands
// out, closed by key) and GPU textures (registered, unregistered by id). Each texture has an id
// the view shows it by, and a native handle the core draws into. Frames the core finished are
// announced with frameAvailable (from any thread; receivers connect queued) and read with
// frame(), a picture over the texture's own memory: no copy is made on this side.
//
// TextureRegistry is the interface; QtTextureRegistry (ui/qt_platform) is the desktop's one.

#include <QImage>
#include <QObject>
#include <optional>

class TextureRegistry : public QObject {
    Q_OBJECT
public:
    ~TextureRegistry() override = default;

    // Pixel-buffer textures: the texture id made for the key, or -1 when none could be made.
    virtual qint64 createPixelbufferTexture(qint64 key) = 0;
    // The native handle of the key's texture for the core (0 when there is none).
    virtual qint64 pixelbufferTexturePointer(qint64 key) = 0;
    // Frees the key's texture; nothing for an unknown key.
    virtual void closePixelbufferTexture(qint64 key) = 0;

    // GPU textures: the id of a new texture, or none when the facility made none.
    virtual std::optional<qint64> registerGpuTexture() = 0;
    // The native output handle of the texture for the core, or none.
    virtual std::optional<qint64> gpuTextureOutput(qint64 textureId) = 0;
    virtual void unregisterGpuTexture(qint64 textureId) = 0;

    // The latest finished frame of a texture (null before the first one or for an unknown id).
    // Valid until the next call for the same texture; read on the UI thread only.
    virtual QImage frame(qint64 textureId) = 0;

Q_SIGNALS:
    void frameAvailable(qint64 textureId);
};
