/*
 * Builds the session toolbar's trailing items from an FFI. These are the chat menu (text-chat
 * overlay and voice-call request), the voice-call item kind for a status, the connected call's
 * input-device menu, and the states of the recording and mobile-actions buttons. The menu actions
 * capture QPointers and test them when pressed, so an entry that outlives its session does
 * nothing. Calls to the core that return tasks are started through spawn with a description of the
 * action.
 */
#include "models/toolbar/session_buttons.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/audio_input.h"
#include "models/cm/chat_model.h"
#include "models/session/model.h"
#include "models/session/recording_model.h"

void toggleTextChat(FFI& ffi, std::optional<QPointF> buttonTopLeft) {
    // Without a chat model the press does nothing.
    if (!ffi.chatModel) return;
    std::optional<QPointF> position;
    // A button at (100, 40) places the chat at (100, 52).
    if (buttonTopLeft) position = *buttonTopLeft + QPointF(0, kChatWindowBelowButton);
    // The client-mode key is made current before the overlay is toggled, so the overlay shows this
    // peer's thread.
    ffi.chatModel->changeCurrentKey(MessageKey(ffi.id, ChatModel::clientModeID));
    ffi.chatModel->toggleChatOverlay(position);
}

ToolbarMenuEntries buildChatMenu(QPointer<FFI> ffi, std::function<std::optional<QPointF>()> buttonTopLeft) {
    ToolbarMenuEntries entries;
    TTextMenu text;
    text.child = translate(QStringLiteral("Text chat"));
    // The button's position is asked for at press time, not at build time; with no callback, the
    // chat gets no position.
    text.onPressed = [ffi, buttonTopLeft] {
        if (ffi) toggleTextChat(*ffi, buttonTopLeft ? buttonTopLeft() : std::nullopt);
    };
    entries << ToolbarMenuEntry::text(std::move(text), QStringLiteral("text_chat"));
    TTextMenu voice;
    voice.child = translate(QStringLiteral("Voice call"));
    voice.onPressed = [ffi] {
        if (ffi) spawn(ffi->context().core().sessionRequestVoiceCall(ffi->sessionId), QStringLiteral("request a voice call"));
    };
    entries << ToolbarMenuEntry::text(std::move(voice), QStringLiteral("voice_call"));
    return entries;
}

// notStarted and incoming fall through to None: the item shows nothing for them.
VoiceCallItem voiceCallItemOf(VoiceCallStatus status) {
    switch (status) {
    case VoiceCallStatus::waitingForResponse: return VoiceCallItem::Waiting;
    case VoiceCallStatus::connected: return VoiceCallItem::Menu;
    case VoiceCallStatus::notStarted:
    case VoiceCallStatus::incoming: break;
    }
    return VoiceCallItem::None;
}

void closeVoiceCall(FFI& ffi) {
    spawn(ffi.context().core().sessionCloseVoiceCall(ffi.sessionId), QStringLiteral("close the voice call"));
}

QCoro::Task<ToolbarMenuEntries> buildVoiceCallMenu(QPointer<FFI> ffi) {
    ToolbarMenuEntries entries;
    if (!ffi) co_return entries;
    // The window context is tracked on its own, because the device list and the radio handlers
    // need it after the await.
    QPointer<WindowContext> ctx(&ffi->context());
    const AudioDevicesInfo info = co_await AudioInput::getDevicesInfo(ctx, false, true);
    if (!ffi || !ctx) co_return entries;
    for (const QString& device : info.devices) {
        TRadioMenu radio{device, device, info.current, {}};
        // The handler holds only the context, so choosing a device does not depend on the session
        // still existing.
        radio.onChanged = [ctx](const QString& value) {
            if (ctx) spawn(AudioInput::setDevice(ctx, value, false, true), QStringLiteral("choose the voice-call device"));
        };
        entries << ToolbarMenuEntry::radio(std::move(radio), QStringLiteral("voice_call_device"));
    }
    // The divider and "End call" are added even when no input device is listed.
    entries << ToolbarMenuEntry::divider();
    TTextMenu end;
    end.child = translate(QStringLiteral("End call"));
    end.onPressed = [ffi] {
        if (ffi) closeVoiceCall(*ffi);
    };
    entries << ToolbarMenuEntry::text(std::move(end), QStringLiteral("end_call"));
    co_return entries;
}

RecordButtonState recordButtonOf(const FFI& ffi) {
    RecordButtonState state;
    // The default state is hidden; each early return keeps it hidden.
    if (!ffi.ffiModel || !ffi.recordingModel) return state;
    // A current display of -1 hides the button.
    if (ffi.ffiModel->pi.currentDisplay == -1) return state;
    const bool recording = ffi.recordingModel->recording;
    // A missing "recording" permission counts as granted. A recording in progress keeps the button
    // shown even when the permission is false.
    if (!recording && !ffi.ffiModel->permissions().value(QStringLiteral("recording"), true)) return state;
    state.shown = true;
    state.recording = recording;
    state.tooltip = recording ? QStringLiteral("Stop session recording") : QStringLiteral("Start session recording");
    return state;
}

// Only the exact platform text "Android" shows the button.
bool mobileActionsButtonShown(const FFI& ffi) { return ffi.ffiModel && ffi.ffiModel->pi.platform == QLatin1String("Android"); }
