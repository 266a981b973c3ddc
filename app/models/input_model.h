#pragma once
// Keyboard, mouse and touch input of a session.

#include "models/key_event.h"
#include "models/to_release_keys.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class KeyboardLockState;

class InputModel : public QObject {
    Q_OBJECT
public:
    explicit InputModel(QPointer<FFI> parent) : _parent(parent) {}

    // ---- keyboard ----
    // The session's keyboard mode as last read from the core ("legacy", "map", "translate"); the
    // empty text until the first read, which sends keys the named way.
    QString keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    ToReleaseKeys toReleaseKeys;

    bool keyboardPerm() const;
    bool isViewOnly() const;
    // The peer's platform ("Windows", "Linux", "Mac OS", "Android"); none once the session is gone.
    std::optional<QString> peerPlatform() const;

    // Every key event of the focused remote view; always handled, so the key reaches nothing else.
    bool handleRawKeyEvent(const KeyEvent& event);
    // The named-key path ("legacy", "translate" and no mode).
    void legacyKeyboardMode(const KeyEvent& event);
    void sendRawKey(const KeyEvent& event, std::optional<bool> down = std::nullopt, std::optional<bool> press = std::nullopt);
    void inputKey(const QString& name, std::optional<bool> down = std::nullopt, std::optional<bool> press = std::nullopt);
    // The raw-code path ("map").
    void mapKeyboardMode(const KeyEvent& event);
    void inputRawKey(const QString& name, int platformCode, int positionCode, bool down);
    // A key tap by HID usage through the raw-code path.
    QCoro::Task<> tapHidKey(quint32 usage);
    // Re-reads the session's keyboard mode ("legacy" when the core has none).
    QCoro::Task<> updateKeyboardMode();
    // Clears the modifier flags.
    void resetModifiers() { shift = ctrl = alt = command = false; }
    // The remote view gained (true) or lost (false) keyboard focus; a disposed page reports false.
    // Held keys are released first, so that none stays down on the peer.
    void enterOrLeave(bool enter);
    // Where the keyboard's lock keys are read (the window host's service unless a test sets one).
    void setKeyboardLockState(const KeyboardLockState* locks) { _locks = locks; }
    // Stops a pending fling step (the wheel and trackpad half).
    void cancelFling() {}
    // A mouse move was handled since the last enterOrLeave.
    bool movedSinceEnter = false;

    // The mobile peer's navigation keys (sent to the peer by the input subsystem; announced here).
    void onMobileBack() { Q_EMIT mobileAction(QStringLiteral("back")); }
    void onMobileHome() { Q_EMIT mobileAction(QStringLiteral("home")); }
    void onMobileApps() { Q_EMIT mobileAction(QStringLiteral("apps")); }

Q_SIGNALS:
    void changed();
    void mobileAction(const QString& which);

private:
    bool inputSourceIsUi() const;
    int lockModes() const;

    QPointer<FFI> _parent;
    const KeyboardLockState* _locks = nullptr;
    // Non-modifier keys that are down, by physical key (else logical key), released with the
    // modifiers when the focus changes.
    QHash<quint64, KeyEvent> _heldKeys;
};
