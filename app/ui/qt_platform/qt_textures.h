#pragma once
// The desktop's textures: each one a KestrineTexture record the core draws into, over three
// buffers of its own. The core fills the back buffer and publishes it as the ready one; the view
// takes the ready one as its front buffer and paints a QImage over that memory. No frame is
// copied on this side, and the core never writes into the buffer being painted.

#include "bridge/kestrine_abi.h"
#include "platform/textures.h"

#include <QHash>
#include <QSize>
#include <memory>
#include <mutex>
#include <vector>

class QtTexture {
public:
    // `announce` runs on the core's thread after each published frame.
    explicit QtTexture(std::function<void()> announce);
    ~QtTexture();
    QtTexture(const QtTexture&) = delete;
    QtTexture& operator=(const QtTexture&) = delete;

    // The record whose address the core gets.
    KestrineTexture* record() { return &_record; }
    // The latest published frame over the front buffer (null before the first one).
    QImage frame();
    // Frames published so far (for tests and the benchmark).
    quint64 published() const;
    // Frees the buffers and refuses every later frame. The record stays valid, so a core that
    // still holds its address (a texture freed without telling the core) draws nothing.
    void disarm();

private:
    struct Buffer {
        std::unique_ptr<uchar[]> bits;
        QSize size;
        qsizetype capacity = 0;
    };
    static uint8_t* beginFrame(void* owner, int32_t width, int32_t height, int32_t* stride);
    static void endFrame(void* owner, int32_t published);

    KestrineTexture _record;
    std::function<void()> _announce;
    mutable std::mutex _mutex;
    Buffer _buffers[3];
    int _back = 0, _ready = 1, _front = 2;
    bool _fresh = false;      // the ready buffer holds a frame the view has not taken
    bool _writing = false;
    bool _disarmed = false;
    quint64 _published = 0;
};

class QtTextureRegistry final : public TextureRegistry {
    Q_OBJECT
public:
    qint64 createPixelbufferTexture(qint64 key) override;
    qint64 pixelbufferTexturePointer(qint64 key) override;
    void closePixelbufferTexture(qint64 key) override;
    std::optional<qint64> registerGpuTexture() override;
    std::optional<qint64> gpuTextureOutput(qint64 textureId) override;
    void unregisterGpuTexture(qint64 textureId) override;
    QImage frame(qint64 textureId) override;

    // The texture of an id (null for an unknown one).
    QtTexture* texture(qint64 textureId) const;

private:
    qint64 make();
    qint64 _nextId = 1;
    QHash<qint64, std::shared_ptr<QtTexture>> _textures;  // by texture id
    QHash<qint64, qint64> _pixelbufferKeys;                // key -> texture id
    std::vector<std::shared_ptr<QtTexture>> _retired;      // freed, records kept (see disarm)
    void retire(qint64 textureId);
};
