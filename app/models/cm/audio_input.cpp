/*
 * Reads and stores the chosen sound input through the core. Voice-call requests go to the core's
 * voice-call input device for the connection-manager side or the session side. All other requests
 * go to the option "audio-input". The empty stored value and the translated default entry map onto
 * each other in both directions, so the chooser lists the default first and selects it when
 * nothing is stored.
 */
#include "models/cm/audio_input.h"

#include "bridge/kestrine.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"

#include <QPointer>
#include <stdexcept>

namespace AudioInput {

namespace {
const QString kAudioInputOption = QStringLiteral("audio-input");
}

QString getDefault() { return translate(QStringLiteral("System Sound")); }

QCoro::Task<QString> getAudioInput(WindowContext* ctxRaw, bool isCm, bool isVoiceCall) {
    QPointer<WindowContext> ctx(ctxRaw);
    // A context that is already gone fails the read with an exception instead of being
    // dereferenced.
    if (!ctx) throw std::runtime_error("the window is gone");
    if (isVoiceCall) co_return co_await ctx->core().getVoiceCallInputDevice(isCm);
    co_return co_await ctx->core().mainGetOption(kAudioInputOption);
}

QCoro::Task<QString> getValue(WindowContext* ctx, bool isCm, bool isVoiceCall) {
    const QString stored = co_await getAudioInput(ctx, isCm, isVoiceCall);
    co_return stored.isEmpty() ? getDefault() : stored;
}

QCoro::Task<AudioDevicesInfo> getDevicesInfo(WindowContext* ctxRaw, bool isCm, bool isVoiceCall) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) throw std::runtime_error("the window is gone");
    AudioDevicesInfo info;
    const CoreTextList inputs = co_await ctx->core().mainGetSoundInputs();
    info.devices = inputs.toStringList();
    // The default entry is put in front of the core's device names, so the list ["Mic"] becomes
    // [default, "Mic"].
    info.devices.prepend(getDefault());
    // If the window went away during the first await, the QPointer hands over null and
    // getAudioInput throws.
    info.current = co_await getValue(ctx, isCm, isVoiceCall);
    co_return info;
}

QCoro::Task<> setDevice(WindowContext* ctxRaw, QString device, bool isCm, bool isVoiceCall) {
    QPointer<WindowContext> ctx(ctxRaw);
    // A vanished window drops the choice without a word, unlike the reads, which throw.
    if (!ctx) co_return;
    // The inverse of getValue: choosing the default entry stores the empty text.
    if (device == getDefault()) device.clear();
    if (isVoiceCall) co_await ctx->core().setVoiceCallInputDevice(isCm, device);
    else co_await ctx->core().mainSetOption(kAudioInputOption, device);
}

}  // namespace AudioInput
