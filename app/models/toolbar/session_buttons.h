#pragma once
// The small items at the end of a session toolbar, without widgets: the chat menu, the
// voice-call item, the recording button and the mobile-actions button (the close button needs
// no model: it closes the peer's tab). Each follows its model; the ui rebuilds the item when the
// model notifies.

#include "models/toolbar/toolbar_menu_entry.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
enum class VoiceCallStatus;

// The chat window opens 12 pixels below the chat button's top-left corner.
inline constexpr double kChatWindowBelowButton = 12;

// "Text chat": makes the peer's client-side thread current (creating it) and shows the chat
// window at `buttonTopLeft` moved 12 down (no position when the button is not laid out), or hides
// it when shown.
void toggleTextChat(FFI& ffi, std::optional<QPointF> buttonTopLeft);
// The chat menu: "Text chat", "Voice call".
ToolbarMenuEntries buildChatMenu(QPointer<FFI> ffi, std::function<std::optional<QPointF>()> buttonTopLeft);

// What the voice-call item shows for a status.
enum class VoiceCallItem { None, Waiting, Menu };
VoiceCallItem voiceCallItemOf(VoiceCallStatus status);
// Withdraws a request or ends the call.
void closeVoiceCall(FFI& ffi);
// The connected call's menu: one radio per input device ("System Sound" first; label elided by
// the ui), a divider, "End call". The devices are read from the core.
QCoro::Task<ToolbarMenuEntries> buildVoiceCallMenu(QPointer<FFI> ffi);

// The recording button.
struct RecordButtonState {
    bool shown = false;
    bool recording = false;
    QString tooltip;  // untranslated key
};
RecordButtonState recordButtonOf(const FFI& ffi);

// The mobile-actions button is shown for Android peers only.
bool mobileActionsButtonShown(const FFI& ffi);
