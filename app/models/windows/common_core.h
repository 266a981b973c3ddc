#pragma once
// The common routines that talk to the core: options as booleans, the custom-client defaults,
// the fixed-option and whitelist tests, the service switch, the blocking test, HTTP headers,
// version comparison, the video refresh of a session and the window's global model bundle.
//
// Each takes the window's context; every core call goes through that window's bridge.
// Asynchronous routines take the context as a pointer and stop quietly when the window went away
// while they waited.

#include "foundation/common.h"
#include "foundation/observable.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class Kestrine;
class PeerInfo;
class WindowContext;

// ---- Custom client and its defaults ----

// The core's `is_custom_client`, asked once per window and kept.
bool isCustomClient(WindowContext& ctx);
OptionDefaults optionDefaults(WindowContext& ctx);
QString defaultOptionYes(WindowContext& ctx);
QString defaultOptionNo(WindowContext& ctx);
QString defaultOptionLang(WindowContext& ctx);
QString defaultOptionTheme(WindowContext& ctx);
QString defaultOptionWhitelist(WindowContext& ctx);
QString defaultOptionApproveMode(WindowContext& ctx);
QString defaultOptionAccessMode(WindowContext& ctx);
// The writing rule with this window's defaults.
QString bool2option(WindowContext& ctx, const QString& key, bool on);

// ---- Boolean options ----

QCoro::Task<bool> mainGetBoolOption(WindowContext* ctx, QString key);
bool mainGetBoolOptionSync(WindowContext& ctx, const QString& key);
bool mainGetLocalBoolOptionSync(WindowContext& ctx, const QString& key);
QCoro::Task<> mainSetBoolOption(WindowContext* ctx, QString key, bool on);
QCoro::Task<> mainSetLocalBoolOption(WindowContext* ctx, QString key, bool on);
bool isOptionFixed(WindowContext& ctx, const QString& key);
// The core option "whitelist" is neither empty nor ",".
bool whitelistNotEmpty(WindowContext& ctx);

// ---- Service and permissions ----

// Stores "stop-service" as the negation of `start` without waiting for the core.
void start_service(WindowContext* ctx, bool start);
QCoro::Task<bool> callMainCheckSuperUserPermission(WindowContext* ctx);

// ---- Blocking test ----

inline constexpr qint64 kBlockingTestMs = 120;
using BlockingTest = std::function<QCoro::Task<bool>()>;

// True when the window's content may be blocked: access mode "view", or no access mode and
// remote changes of the configuration not allowed.
QCoro::Task<bool> canBeBlocked(WindowContext* ctx);
// Runs `test` (when given), then asks the core for the last mouse time 120 ms (on the window's
// clock) after noting the time, and sets the flag to whether the mouse moved within 120 ms.
QCoro::Task<> shouldBeBlocked(WindowContext* ctx, QPointer<Observable<bool>> flag, BlockingTest test = {});
// The decision of the last step: noted time minus the core's mouse time below 120.
bool mouseRecentlyUsed(qint64 notedEpochMs, double mouseTimeMs);

// ---- Texts, headers, versions ----

// {"Authorization": "Bearer " + local option "access_token"}.
QMap<QString, QString> getHttpHeaders(WindowContext& ctx);
// Negative, zero or positive as a is older than, equal to or newer than b (by the core's numbers).
qint64 versionCmp(WindowContext& ctx, const QString& a, const QString& b);

// ---- Tabs ----

// The label of a remote tab from the alias (or the peer id) and the stored peer record (JSON
// text of `main_get_peer_sync`): "label@hostname" unless the label already holds the host name.
// No record (an empty text) or one without its info keeps the plain label quietly; a record that
// cannot be read logs "Failed to get hostname:" and keeps the plain label too.
QString desktopTabLabelFromPeer(const QString& peerId, const QString& alias, const QString& peerJson);

// The label of a remote tab: the alias (or the peer id), with "@" and the stored host name when
// the label does not hold it already.
QString getDesktopTabLabel(WindowContext& ctx, const QString& peerId, const QString& alias);

// ---- Sessions ----

// Asks the peer for fresh video: every display when all are shown (current display -1), else the
// current one; one request after the other.
QCoro::Task<> sessionRefreshVideo(WindowContext* ctx, QUuid sessionId, int currentDisplay, int displayCount);
QCoro::Task<> sessionRefreshVideo(WindowContext* ctx, QUuid sessionId, const PeerInfo& pi);

// ---- The window's global bundle ----

// Creates the window's global FFI (once) and registers it permanently, without a tag.
FFI* initGlobalFFI(WindowContext& ctx);
// The window's global FFI, or null before initGlobalFFI.
FFI* globalFFI(WindowContext& ctx);
