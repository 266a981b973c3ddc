#pragma once
// Message boxes: the standard way to tell the user something about a session or an action. A box
// is described by a type word (hyphen-joined words such as "error", "nocancel-error",
// "custom-nook-nocancel-hasclose"), a title, a text and an optional link. The type word alone
// decides the icon, its colour, the buttons and whether OK closes the session tab.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ClockTimer;
class DialogButton;
class OverlayDialogManager;
class WindowContext;

// The tag under which a window's tab page registers its DesktopTabController in the window's
// instance registry; closeConnection finds it there.

using ReconnectAction = std::function<void(OverlayDialogManager& dialogManager, const QString& sessionId, bool forceRelay)>;

struct MsgBoxOptions {
    std::optional<bool> hasCancel;
    ReconnectAction reconnect;
    std::optional<int> reconnectTimeout;  // whole seconds
};

// Replaces every open dialog of the manager with the message box; returns once it is shown.
void msgBox(const QString& sessionId, const QString& type, const QString& title, const QString& text,
            const QString& link, OverlayDialogManager& dialogManager, const MsgBoxOptions& options = {});

// A titled box under an automatic tag, beside the other dialogs; Escape closes it.
void msgBoxCommon(OverlayDialogManager& dialogManager, const QString& title, QWidget* content,
                  const QList<QWidget*>& buttons);

// The body: icon, translated title (21) and the text with its links.
QWidget* msgboxContent(const QString& type, const QString& title, const QString& text);

// One piece of a message text: plain text or a web link (shown as found, opened without the
// trailing . , ; ! ?).
struct DialogContentSpan {
    QString text;
    bool isLink = false;
    QString target;
    bool operator==(const DialogContentSpan&) const = default;
};
QList<DialogContentSpan> dialogContentSpans(const QString& text);

// Selectable text of size 15; links in blue, underlined, opened in the browser when clicked.
QWidget* createDialogContent(const QString& text);

// The icon's name for a type word ("cancel", "check", "hourglass", "shield", "info"), or empty.
QString msgboxIconName(const QString& type);
QWidget* msgboxIcon(const QString& type);
QColor msgboxColor(const QString& type);

// Translation of a message text: "Failed…: …" piece by piece, a leading "…_tip" key apart from
// the rest, anything else whole.
QString translateText(const QString& text);

// Closes a session tab of the context's window: the one of `id`, or the selected one.
void closeConnection(WindowContext* context, const std::optional<QString>& id = std::nullopt);

// The Reconnect button with a count-down of whole seconds on the window's clock. It can be
// pressed at any count; reaching 0 does nothing by itself.
class ReconnectCountDownButton : public QWidget {
    Q_OBJECT
public:
    ReconnectCountDownButton(int seconds, std::function<void()> onPressed, WindowContext* context = nullptr,
                             QWidget* parent = nullptr);
    int countdownSeconds() const { return _countdownSeconds; }
    DialogButton* button() const { return _button; }
    void setOnPressed(std::function<void()> onPressed);

private:
    void refreshLabel();
    int _countdownSeconds;
    DialogButton* _button;
    ClockTimer* _timer;
};
