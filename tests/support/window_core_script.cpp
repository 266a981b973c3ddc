/*
 * Scripts the window-layer operations on the owned ScriptedKestrine so that they read and write
 * this object's public fields, which a test can set before or between calls. Getters read the
 * fields at call time. Setters update the in-memory maps or the input source and append a short
 * line to log, so a test can check both the stored value and the order of calls.
 */
#include "window_core_script.h"

WindowCoreScript::WindowCoreScript() {
    kestrine.script(QStringLiteral("get_local_ui_option"), [this](const QVariantList& a) -> QVariant {
        // A key that is missing answers an empty string.
        return localUi.value(a.value(0).toString());
    });
    kestrine.script(QStringLiteral("set_local_ui_option"), [this](const QVariantList& a) -> QVariant {
        // Only the key is logged, not the value being stored.
        log << QStringLiteral("setLocalUiOption %1").arg(a.value(0).toString());
        localUi.insert(a.value(0).toString(), a.value(1).toString());
        return {};
    });
    kestrine.script(QStringLiteral("main_get_peer_ui_option_sync"), [this](const QVariantList& a) -> QVariant {
        // The first argument picks the peer and the second the key; an unknown peer or key answers
        // an empty string.
        return peerUi.value(a.value(0).toString()).value(a.value(1).toString());
    });
    kestrine.script(QStringLiteral("main_set_peer_ui_option_sync"), [this](const QVariantList& a) -> QVariant {
        log << QStringLiteral("setPeerUiOption %1 %2").arg(a.value(0).toString(), a.value(1).toString());
        peerUi[a.value(0).toString()].insert(a.value(1).toString(), a.value(2).toString());
        return {};
    });
    // These getters ignore their arguments and answer the current field values.
    kestrine.script(QStringLiteral("main_get_env"), [this](const QVariantList&) -> QVariant { return restoreDisabled; });
    kestrine.script(QStringLiteral("is_incoming_only"), [this](const QVariantList&) -> QVariant { return incomingOnly; });
    kestrine.script(QStringLiteral("is_outgoing_only"), [this](const QVariantList&) -> QVariant { return outgoingOnly; });
    kestrine.script(QStringLiteral("main_get_app_name_sync"), [this](const QVariantList&) -> QVariant { return name; });
    kestrine.script(QStringLiteral("main_current_is_wayland"), [this](const QVariantList&) -> QVariant { return wayland; });
    kestrine.script(QStringLiteral("main_get_displays"), [this](const QVariantList&) -> QVariant { return displayText; });
    kestrine.script(QStringLiteral("main_get_input_source"), [this](const QVariantList&) -> QVariant {
        // Reads are logged too, so log shows when the source was fetched relative to the sets.
        log << QStringLiteral("getInputSource");
        return inputSource;
    });
    kestrine.script(QStringLiteral("main_set_input_source"), [this](const QVariantList& a) -> QVariant {
        log << QStringLiteral("setInputSource %1 %2").arg(a.value(0).toString(), a.value(1).toString());
        // The second argument becomes the current source; the first only appears in the log.
        inputSource = a.value(1).toString();
        return {};
    });
}
