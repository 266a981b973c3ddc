#pragma once
// What the connection-manager window does for a client card: the click guard that every card
// button passes, the actions behind the buttons, the switch of one permission, the layout of the
// client page beside the side page, the tab selection and the window's closing.
//
// The click guard notes the click with the core, waits 120 ms and acts only when the core's
// last recorded click lies more than 120 ms before the moment of this click: a click made
// through the remote connection is not acted on. The local option
// "allow-remote-cm-modification" lifts the guard.

#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;
class ServerModel;
class WindowControl;
struct Client;

namespace cm {

inline constexpr qint64 kClickGuardMs = 120;
inline constexpr int kPageWidth = 300;
inline constexpr int kMaxShortfall = 50;

// The local option "allow-remote-cm-modification" (on only when "Y").
bool allowRemoteCMModification(WindowContext& ctx);
// The click guard: true when the action of a click on the card of connId may run.
QCoro::Task<bool> checkClickTime(WindowContext* ctx, qint64 connId);

// The control of the connection-manager window, or null.
WindowControl* windowControlOf(WindowContext& ctx);
// The global server model of the window, or null.
ServerModel* serverModelOf(WindowContext& ctx);

// Card actions, each through the click guard; true when it acted.
// Accept (and with elevate also "cm_elevate_portable"), then minimise the window.
QCoro::Task<bool> accept(WindowContext* ctx, qint64 connId, bool elevate);
// Elevate an admitted client, then minimise.
QCoro::Task<bool> elevate(WindowContext* ctx, qint64 connId);
// "Cancelar" of a waiting client and "Disconnect" of an admitted one.
QCoro::Task<bool> closeConnection(WindowContext* ctx, qint64 connId);
QCoro::Task<bool> handleIncomingVoiceCall(WindowContext* ctx, qint64 connId, bool accept);
QCoro::Task<bool> closeVoiceCall(WindowContext* ctx, qint64 connId);
QCoro::Task<bool> switchBack(WindowContext* ctx, qint64 connId);
// "Close" of a disconnected client: the window closes when the core then holds no client.
QCoro::Task<bool> removeDisconnected(WindowContext* ctx, qint64 connId);
// Asks the core to switch the permission to the opposite of what the model shows, and shows the
// new state only once the core took it; a refused switch leaves the switch as it was and the
// server model tells the client's card why (`permissionRefused`).
QCoro::Task<bool> switchPermission(WindowContext* ctx, qint64 connId, QString name);

// Width of the client page and of the side page for an available width; the side page is
// absent (0) up to 300.
struct Layout {
    int pageWidth = kPageWidth;
    int sideWidth = 0;
};
Layout layoutFor(int width);

// The tab controller's selection callback: the client's chat thread becomes current, its unread
// messages open the chat page, and the window title follows the client.
void onTabSelected(WindowContext& ctx, const QString& key);

// The window's close request: ends every connection and closes the global bundle, then lets the
// window close.
QCoro::Task<> onWindowClose(WindowContext* ctx);

// The card title: "Suporte Pallisant" for a client named "web" (any case), else the name.
QString cardTitle(const Client& client);
// True for the product's web support client.
bool isWebSupportClient(const Client& client);

}  // namespace cm
