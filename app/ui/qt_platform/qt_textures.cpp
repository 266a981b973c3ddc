#include "ui/qt_platform/qt_textures.h"

#include <QDebug>
#include <QPointer>

namespace {
// A texture frame is never larger than 16K x 16K: a bigger one is a fault of the caller.
constexpr int32_t kMaxSide = 16384;
}  // namespace

QtTexture::QtTexture(std::function<void()> announce) : _announce(std::move(announce)) {
    _record.version = KESTRINE_TEXTURE_VERSION;
    _record.owner = this;
    _record.begin_frame = &QtTexture::beginFrame;
    _record.end_frame = &QtTexture::endFrame;
}

QtTexture::~QtTexture() = default;

uint8_t* QtTexture::beginFrame(void* owner, int32_t width, int32_t height, int32_t* stride) {
    auto* self = static_cast<QtTexture*>(owner);
    if (!self || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !stride) return nullptr;
    std::lock_guard lock(self->_mutex);
    if (self->_writing || self->_disarmed) return nullptr;
    Buffer& b = self->_buffers[self->_back];
    const qsizetype bytes = qsizetype(width) * height * 4;
    // The buffer grows only when the remote resolution does; otherwise it is written in place.
    if (b.capacity < bytes) {
        b.bits.reset(new uchar[size_t(bytes)]);
        b.capacity = bytes;
    }
    b.size = QSize(width, height);
    self->_writing = true;
    *stride = width * 4;
    return b.bits.get();
}

void QtTexture::endFrame(void* owner, int32_t published) {
    auto* self = static_cast<QtTexture*>(owner);
    if (!self) return;
    {
        std::lock_guard lock(self->_mutex);
        if (!self->_writing) return;
        self->_writing = false;
        if (self->_disarmed) {
            for (Buffer& b : self->_buffers) b = Buffer{};
            return;
        }
        if (!published) return;
        std::swap(self->_back, self->_ready);
        self->_fresh = true;
        ++self->_published;
    }
    if (self->_announce) self->_announce();
}

QImage QtTexture::frame() {
    std::lock_guard lock(_mutex);
    if (_disarmed) return {};
    if (_fresh) {
        std::swap(_ready, _front);
        _fresh = false;
    }
    const Buffer& b = _buffers[_front];
    if (!b.bits || b.size.isEmpty()) return {};
    // Opaque remote pixels: RGB32 paints as a plain copy onto the window's backing store.
    return QImage(b.bits.get(), b.size.width(), b.size.height(), b.size.width() * 4, QImage::Format_RGB32);
}

void QtTexture::disarm() {
    std::lock_guard lock(_mutex);
    _disarmed = true;
    _fresh = false;
    // A frame being written keeps its buffers until it ends.
    if (!_writing)
        for (Buffer& b : _buffers) b = Buffer{};
}

quint64 QtTexture::published() const {
    std::lock_guard lock(_mutex);
    return _published;
}

// ---- QtTextureRegistry ----

qint64 QtTextureRegistry::make() {
    const qint64 id = _nextId++;
    QPointer<QtTextureRegistry> self(this);
    _textures.insert(id, std::make_shared<QtTexture>([self, id] {
        // Emitted on the core's thread; receivers on the UI thread get it queued.
        if (self) Q_EMIT self->frameAvailable(id);
    }));
    return id;
}

qint64 QtTextureRegistry::createPixelbufferTexture(qint64 key) {
    if (key < 0 || _pixelbufferKeys.contains(key)) return -1;
    const qint64 id = make();
    _pixelbufferKeys.insert(key, id);
    return id;
}

qint64 QtTextureRegistry::pixelbufferTexturePointer(qint64 key) {
    QtTexture* t = texture(_pixelbufferKeys.value(key, -1));
    return t ? qint64(reinterpret_cast<quintptr>(t->record())) : 0;
}

void QtTextureRegistry::closePixelbufferTexture(qint64 key) {
    if (!_pixelbufferKeys.contains(key)) return;
    retire(_pixelbufferKeys.take(key));
}

void QtTextureRegistry::retire(qint64 textureId) {
    std::shared_ptr<QtTexture> t = _textures.take(textureId);
    if (!t) return;
    t->disarm();
    _retired.push_back(std::move(t));
}

std::optional<qint64> QtTextureRegistry::registerGpuTexture() { return make(); }

std::optional<qint64> QtTextureRegistry::gpuTextureOutput(qint64 textureId) {
    QtTexture* t = texture(textureId);
    if (!t) return std::nullopt;
    return qint64(reinterpret_cast<quintptr>(t->record()));
}

void QtTextureRegistry::unregisterGpuTexture(qint64 textureId) {
    for (auto it = _pixelbufferKeys.cbegin(); it != _pixelbufferKeys.cend(); ++it)
        if (it.value() == textureId) return;  // a pixel-buffer texture is closed by its key
    // A tab that moves to another window frees its textures without telling the core, which may
    // still draw into the record: the record stays, its buffers go.
    retire(textureId);
}

QImage QtTextureRegistry::frame(qint64 textureId) {
    QtTexture* t = texture(textureId);
    return t ? t->frame() : QImage();
}

QtTexture* QtTextureRegistry::texture(qint64 textureId) const { return _textures.value(textureId).get(); }
