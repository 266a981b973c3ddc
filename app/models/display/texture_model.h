#pragma once
// TextureModel: the per-display textures of a session when frames are drawn by the core into
// textures instead of the image model. Per display it makes a pixel-buffer texture and, where the
// core supports it, a GPU texture, hands their native handles to the core, keeps which of the two
// the view shows (`textureID` of the display's control), and frees them in a fixed order: when the
// session ends the core is first told to stop (pointer 0), then after a 100 ms pause the texture
// is freed; when the tab moves to another window they are freed at once. A texture registered
// with the core is never freed before the core was told pointer 0, except on a tab move, where
// the facility keeps the memory the core may still address (see TextureRegistry).

#include "foundation/observable.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class FFI;
class PlatformFFI;
class TextureRegistry;

class TextureModel : public QObject {
    Q_OBJECT
public:
    // The pause between telling the core to stop drawing into a texture and freeing it.
    static constexpr qint64 kDestroyPauseMs = 100;

    // What freeing a texture needs, taken while the bundle is there: the bundle goes within
    // milliseconds of its page, during the first texture's pause, and every later texture is
    // still told pointer 0 and freed. The facility and the clock outlive the bundle; the link to
    // the core lives as long as the window.
    struct Teardown {
        TextureRegistry* registry = nullptr;
        QPointer<PlatformFFI> platform;
        Clock* clock = nullptr;
        QString peerId;  // for the log
        static Teardown of(FFI& ffi);
    };

    struct Control {
        Observable<qint64> textureID{-1};
        qint64 rgbaTextureId = -1;
        qint64 gpuTextureId = -1;
        bool isGpuTexture = false;
        void apply() { textureID.set(isGpuTexture ? gpuTextureId : rgbaTextureId); }
    };

    struct PixelbufferTexture {
        qint64 textureKey = -1;
        int display = 0;
        std::optional<QUuid> sessionId;
        bool destroying = false;
        qint64 textureId = -1;
        QCoro::Task<> create(int display, QUuid sessionId, QPointer<FFI> ffi);
        QCoro::Task<> destroy(bool closeSession, Teardown teardown);
    };

    struct GpuTexture {
        qint64 textureId = -1;
        std::optional<QUuid> sessionId;
        bool supportsGpuTexture = false;
        bool destroying = false;
        int display = 0;
        std::optional<qint64> registeredId;
        std::optional<qint64> output;
        QCoro::Task<> create(int display, QUuid sessionId, QPointer<FFI> ffi);
        QCoro::Task<> destroy(bool closeSession, Teardown teardown);
    };

    explicit TextureModel(QPointer<FFI> parent) : _parent(parent) {}

    // The texture facility (the window host's unless a test sets another).
    TextureRegistry* registry = nullptr;
    TextureRegistry& textures();

    std::map<int, std::unique_ptr<Control>> controls;
    std::map<int, std::shared_ptr<PixelbufferTexture>> pixelbufferTextures;
    std::map<int, std::shared_ptr<GpuTexture>> gpuTextures;

    // Creates the textures of the displays in view (-1: every current display) and, for a single
    // display, destroys those of the others.
    void updateCurrentDisplay(int display);
    void setTextureType(int display, bool isGpuTexture);
    void setRgbaTextureId(int display, qint64 id);
    void setGpuTextureId(int display, qint64 id);
    Control& ensureControl(int display);
    // Destroys every texture: pixel-buffer ones first, one after the other, then GPU ones; all of
    // them, also when the bundle goes meanwhile.
    QCoro::Task<> onRemotePageDispose(bool closeSession);

Q_SIGNALS:
    // A display's shown texture changed.
    void changed(int display);

private:
    void tryCreateTexture(int display);
    void tryRemoveTexture(int display);
    QPointer<FFI> _parent;
};
