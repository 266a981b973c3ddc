/*
 * Creates, switches and frees the per-display textures of a session. tryCreateTexture stores a
 * fresh texture object before its create task runs. create gets a key or id, reports the id to the
 * display's Control (whose textureID follows isGpuTexture), and hands the native pointer or output
 * to the core. Freeing goes through a Teardown taken beforehand, so destroy tasks can finish after
 * the bundle is gone. Each texture's destroying flag turns a second, overlapping destroy into an
 * immediate return.
 */
#include "models/display/texture_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/session/shared_states.h"
#include "platform/textures.h"
#include "platform/window_host.h"

#include <QDebug>
#include <stdexcept>

namespace {

TextureRegistry& texturesOf(const QPointer<FFI>& ffi) {
    // Without a bundle or texture model, the window host's facility is used.
    if (ffi && ffi->textureModel) return ffi->textureModel->textures();
    return WindowHost::instance().textures();
}

QString peerOf(const QPointer<FFI>& ffi) { return ffi ? ffi->id : QString(); }

}  // namespace

TextureRegistry& TextureModel::textures() { return registry ? *registry : WindowHost::instance().textures(); }

// ---- creation ----

QCoro::Task<> TextureModel::PixelbufferTexture::create(int d, QUuid sid, QPointer<FFI> ffi) {
    if (!ffi) co_return;
    display = d;
    try {
        // A failure here leaves textureKey at -1 and sessionId unset, so a later destroy returns
        // at once.
        textureKey = ffi->context().core().getNextTextureKey();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to get a texture key: ") + currentExceptionText();
        co_return;
    }
    sessionId = sid;
    TextureRegistry& registry = texturesOf(ffi);
    textureId = registry.createPixelbufferTexture(textureKey);
    // -1 means the facility made no texture; neither the control nor the core learns of it.
    if (textureId == -1) co_return;
    // The control learns the id before the core is handed the pointer.
    ffi->textureModel->setRgbaTextureId(display, textureId);
    const qint64 pointer = registry.pixelbufferTexturePointer(textureKey);
    try {
        ffi->context().platform().registerPixelbufferTexture(sid, display, pointer);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to register the pixelbuffer texture: ") + currentExceptionText();
        co_return;
    }
    qDebug().noquote() << QStringLiteral("create pixelbuffer texture: peerId: %1 display:%2, textureId:%3, texturePtr:%4")
                              .arg(peerOf(ffi))
                              .arg(display)
                              .arg(textureId)
                              .arg(pointer);
}

QCoro::Task<> TextureModel::GpuTexture::create(int d, QUuid sid, QPointer<FFI> ffi) {
    // Without GPU support nothing is created, and textureId stays -1, so destroy skips this
    // texture too.
    if (!ffi || !supportsGpuTexture) co_return;
    sessionId = sid;
    display = d;
    TextureRegistry& registry = texturesOf(ffi);
    try {
        registeredId = registry.registerGpuTexture();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to register gpu texture:") + currentExceptionText();
        co_return;
    }
    // No id from the facility ends creation here, with textureId still -1.
    if (!registeredId) co_return;
    textureId = *registeredId;
    ffi->textureModel->setGpuTextureId(display, textureId);
    output = registry.gpuTextureOutput(textureId);
    if (!output) co_return;
    try {
        ffi->context().platform().registerGpuTexture(sid, display, *output);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to register gpu texture:") + currentExceptionText();
        co_return;
    }
    qDebug().noquote() << QStringLiteral("create gpu texture: peerId: %1 display:%2, textureId:%3, output:%4")
                              .arg(peerOf(ffi))
                              .arg(display)
                              .arg(textureId)
                              .arg(*output);
}

// ---- destruction ----

TextureModel::Teardown TextureModel::Teardown::of(FFI& ffi) {
    WindowContext& ctx = ffi.context();
    // The platform pointer is null when the window has no link to the core; tellTheCore then only
    // logs.
    return Teardown{&ffi.textureModel->textures(), ctx.hasPlatform() ? &ctx.platform() : nullptr, ctx.clock(), ffi.id};
}

namespace {

// Tells the core to stop drawing into a texture (pointer 0) through the window's link to it.
void tellTheCore(const TextureModel::Teardown& t, const char* what,
                 void (PlatformFFI::*registerTexture)(const QUuid&, qint64, qint64), const QUuid& sessionId, int display) {
    try {
        // Throwing routes a missing link through the same log line as a failing call.
        if (!t.platform) throw std::runtime_error("the window's link to the core is gone");
        (t.platform->*registerTexture)(sessionId, display, 0);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to unregister the %1 texture: ").arg(QLatin1String(what)) + currentExceptionText();
    }
}

}  // namespace

QCoro::Task<> TextureModel::PixelbufferTexture::destroy(bool closeSession, Teardown t) {
    // Returns at once when a destroy is under way, when no key was obtained, when creation ended
    // before the session id was set, or when there is no facility.
    if (destroying || textureKey == -1 || !sessionId || !t.registry) co_return;
    destroying = true;
    if (closeSession) {
        tellTheCore(t, "pixelbuffer", &PlatformFFI::registerPixelbufferTexture, *sessionId, display);
        // The pause gives the core time to stop drawing before the memory is freed. Without
        // closeSession (a tab move) the texture is freed at once.
        co_await t.clock->sleepFor(kDestroyPauseMs);
    }
    t.registry->closePixelbufferTexture(textureKey);
    // Key -1 makes every later destroy of this object return immediately.
    textureKey = -1;
    destroying = false;
    qDebug().noquote() << QStringLiteral("destroy pixelbuffer texture: peerId: %1 display:%2, textureId:%3")
                              .arg(t.peerId)
                              .arg(display)
                              .arg(textureId);
}

QCoro::Task<> TextureModel::GpuTexture::destroy(bool closeSession, Teardown t) {
    if (destroying || !supportsGpuTexture || textureId == -1 || !sessionId || !t.registry) co_return;
    destroying = true;
    if (closeSession) {
        tellTheCore(t, "gpu", &PlatformFFI::registerGpuTexture, *sessionId, display);
        co_await t.clock->sleepFor(kDestroyPauseMs);
    }
    // Freed by textureId; registeredId and output stay only for the log line.
    t.registry->unregisterGpuTexture(textureId);
    textureId = -1;
    destroying = false;
    qDebug().noquote() << QStringLiteral("destroy gpu texture: peerId: %1 display:%2, textureId:%3, output:%4")
                              .arg(t.peerId)
                              .arg(display)
                              .arg(registeredId ? QString::number(*registeredId) : QStringLiteral("null"))
                              .arg(output ? QString::number(*output) : QStringLiteral("null"));
}

// ---- the model ----

TextureModel::Control& TextureModel::ensureControl(int display) {
    auto it = controls.find(display);
    // Made on demand with both ids -1 and the pixel-buffer texture chosen.
    if (it == controls.end()) it = controls.emplace(display, std::make_unique<Control>()).first;
    return *it->second;
}

void TextureModel::setRgbaTextureId(int display, qint64 id) {
    Control& c = ensureControl(display);
    c.rgbaTextureId = id;
    c.apply();
    Q_EMIT changed(display);
}

void TextureModel::setGpuTextureId(int display, qint64 id) {
    Control& c = ensureControl(display);
    c.gpuTextureId = id;
    c.apply();
    Q_EMIT changed(display);
}

void TextureModel::setTextureType(int display, bool isGpuTexture) {
    const QString flag = isGpuTexture ? QStringLiteral("true") : QStringLiteral("false");
    qDebug().noquote() << QStringLiteral("setTextureType: display=%1, isGpuTexture=%2").arg(display).arg(flag);
    Control& c = ensureControl(display);
    c.isGpuTexture = isGpuTexture;
    c.apply();
    Q_EMIT changed(display);
    // Unless the peer supports multi-UI sessions, the choice is also copied to the session's
    // current display when that differs. E.g. setTextureType(1, true) with current display 0
    // switches displays 1 and 0 to GPU.
    if (!_parent || _parent->ffiModel->pi.isSupportMultiUiSession) return;
    const auto* state = CurrentDisplayState::find(_parent->context().registry(), _parent->id);
    if (!state) return;
    const int current = state->value();
    if (current == display) return;
    qDebug().noquote() << QStringLiteral("setTextureType: currentDisplay=%1, isGpuTexture=%2").arg(current).arg(flag);
    Control& other = ensureControl(current);
    other.isGpuTexture = isGpuTexture;
    other.apply();
    Q_EMIT changed(current);
}

void TextureModel::tryCreateTexture(int i) {
    QPointer<FFI> ffi = _parent;
    if (!ffi) return;
    // The entry is stored before create runs, so repeated calls create a display's textures only
    // once, even while the first create is still waiting.
    if (!pixelbufferTextures.count(i)) {
        auto t = std::make_shared<PixelbufferTexture>();
        pixelbufferTextures[i] = t;
        spawn(t->create(i, ffi->sessionId, ffi), QStringLiteral("create a pixelbuffer texture"));
    }
    if (!gpuTextures.count(i)) {
        auto t = std::make_shared<GpuTexture>();
        try {
            // A failed support query counts as no GPU support.
            t->supportsGpuTexture = ffi->context().core().mainHasGpuTextureRender();
        } catch (...) {
            t->supportsGpuTexture = false;
        }
        gpuTextures[i] = t;
        spawn(t->create(i, ffi->sessionId, ffi), QStringLiteral("create a gpu texture"));
    }
}

void TextureModel::tryRemoveTexture(int i) {
    // The control goes even without a bundle; a later setter recreates it through ensureControl
    // with default ids.
    controls.erase(i);
    if (!_parent) return;
    const Teardown teardown = Teardown::of(*_parent);
    // The texture object lives on in the task until its destruction ends.
    if (auto it = pixelbufferTextures.find(i); it != pixelbufferTextures.end()) {
        std::shared_ptr<PixelbufferTexture> t = it->second;
        // Erased before the destroy task starts, so tryCreateTexture can make a new texture for
        // this display at once.
        pixelbufferTextures.erase(it);
        // The texture and Teardown are passed as parameters, not captures: a coroutine copies
        // by-value parameters into its frame, while a lambda's captures die with the temporary
        // lambda.
        spawn([](std::shared_ptr<PixelbufferTexture> t, Teardown teardown) -> QCoro::Task<> {
            co_await t->destroy(true, teardown);
        }(t, teardown), QStringLiteral("destroy a pixelbuffer texture"));
    }
    if (auto it = gpuTextures.find(i); it != gpuTextures.end()) {
        std::shared_ptr<GpuTexture> t = it->second;
        gpuTextures.erase(it);
        spawn([](std::shared_ptr<GpuTexture> t, Teardown teardown) -> QCoro::Task<> {
            co_await t->destroy(true, teardown);
        }(t, teardown), QStringLiteral("destroy a gpu texture"));
    }
}

void TextureModel::updateCurrentDisplay(int display) {
    if (!_parent) return;
    const PeerInfo& pi = _parent->ffiModel->pi;
    if (display == -1) {
        // -1 creates textures for every current display and removes none. With display 2 of 3, it
        // creates for 2 and removes 0 and 1.
        const int count = int(pi.getCurDisplays().size());
        for (int i = 0; i < count; ++i) tryCreateTexture(i);
        return;
    }
    tryCreateTexture(display);
    const int count = int(pi.displays.size());
    for (int i = 0; i < count; ++i)
        if (i != display) tryRemoveTexture(i);
}

QCoro::Task<> TextureModel::onRemotePageDispose(bool closeSession) {
    if (!_parent) co_return;
    // Everything is taken before the first pause: the bundle, and this model with it, may be gone
    // when it ends. The maps keep their entries; the textures outlive this model if need be.
    const Teardown teardown = Teardown::of(*_parent);
    // The maps keep their entries. Only copies of the shared pointers are taken, before the first
    // await, so the loops never touch the model after a pause.
    std::vector<std::shared_ptr<PixelbufferTexture>> pixelbuffers;
    for (auto& [i, t] : pixelbufferTextures) pixelbuffers.push_back(t);
    std::vector<std::shared_ptr<GpuTexture>> gpus;
    for (auto& [i, t] : gpuTextures) gpus.push_back(t);
    // One after the other: with closeSession, each texture pauses 100 ms, so three textures take
    // about 300 ms.
    for (auto& t : pixelbuffers) co_await t->destroy(closeSession, teardown);
    for (auto& t : gpus) co_await t->destroy(closeSession, teardown);
}
