/*
 * Gives the window-scoped helpers that send option reads and writes, service control, the blocking
 * test, tab labels and video refreshes through the window's core bridge. The custom-client answer
 * is asked of the core once and cached in the window's registry, and every default getter and
 * context-taking bool2option reads it from there. shouldBeBlocked chains an optional test, a
 * request for a mouse-time check and a clock-scheduled read that finishes in finishBlockingTest.
 * Several asynchronous helpers hold the context in a QPointer and return when the window is gone
 * after an await.
 */
#include "models/windows/common_core.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The core's answer to `is_custom_client`, kept per window in its registry.
const QString kCustomClientTag = QStringLiteral("common.customClient");

}  // namespace

// ---- Custom client ----

bool isCustomClient(WindowContext& ctx) {
    // A cached answer means no core call; the first call per window asks the core and stores the
    // result.
    if (const bool* known = ctx.registry().find<bool>(kCustomClientTag)) return *known;
    const bool custom = ctx.core().isCustomClient();
    ctx.registry().put(kCustomClientTag, std::make_unique<bool>(custom), /*permanent=*/true);
    return custom;
}

// Each getter rebuilds the whole defaults set from the cached flag and picks one field.
OptionDefaults optionDefaults(WindowContext& ctx) { return OptionDefaults::of(isCustomClient(ctx)); }
QString defaultOptionYes(WindowContext& ctx) { return optionDefaults(ctx).yes; }
QString defaultOptionNo(WindowContext& ctx) { return optionDefaults(ctx).no; }
QString defaultOptionLang(WindowContext& ctx) { return optionDefaults(ctx).lang; }
QString defaultOptionTheme(WindowContext& ctx) { return optionDefaults(ctx).theme; }
QString defaultOptionWhitelist(WindowContext& ctx) { return optionDefaults(ctx).whitelist; }
QString defaultOptionApproveMode(WindowContext& ctx) { return optionDefaults(ctx).approveMode; }
QString defaultOptionAccessMode(WindowContext& ctx) { return optionDefaults(ctx).accessMode; }

QString bool2option(WindowContext& ctx, const QString& key, bool on) {
    // Only the two prefixed kinds depend on the build; other keys never ask the core.
    if (optionKind(key) == OptionKind::other) return bool2option(key, on, false);
    return bool2option(key, on, isCustomClient(ctx));
}

// ---- Boolean options ----

QCoro::Task<bool> mainGetBoolOption(WindowContext* ctx, QString key) {
    if (!ctx) co_return false;
    const QString value = co_await ctx->core().mainGetOption(key);
    co_return option2bool(key, value);
}

bool mainGetBoolOptionSync(WindowContext& ctx, const QString& key) {
    return option2bool(key, ctx.core().mainGetOptionSync(key));
}

bool mainGetLocalBoolOptionSync(WindowContext& ctx, const QString& key) {
    return option2bool(key, ctx.core().mainGetLocalOption(key));
}

QCoro::Task<> mainSetBoolOption(WindowContext* ctx, QString key, bool on) {
    if (!ctx) co_return;
    // The text form is computed with this window's defaults before the write.
    const QString value = bool2option(*ctx, key, on);
    co_await ctx->core().mainSetOption(key, value);
}

QCoro::Task<> mainSetLocalBoolOption(WindowContext* ctx, QString key, bool on) {
    if (!ctx) co_return;
    const QString value = bool2option(*ctx, key, on);
    co_await ctx->core().mainSetLocalOption(key, value);
}

bool isOptionFixed(WindowContext& ctx, const QString& key) { return ctx.core().mainIsOptionFixed(key); }

bool whitelistNotEmpty(WindowContext& ctx) {
    const QString value = ctx.core().mainGetOptionSync(QStringLiteral("whitelist"));
    // A lone "," counts as an empty whitelist, just like an empty text.
    return !value.isEmpty() && value != QLatin1String(",");
}

// ---- Service and permissions ----

void start_service(WindowContext* ctx, bool start) {
    // For example, start true stores "stop-service" as false; the write runs detached.
    spawn(mainSetBoolOption(ctx, QStringLiteral("stop-service"), !start),
          start ? QStringLiteral("start the service") : QStringLiteral("stop the service"));
}

QCoro::Task<bool> callMainCheckSuperUserPermission(WindowContext* ctx) {
    if (!ctx) co_return false;
    co_return co_await ctx->core().mainCheckSuperUserPermission();
}

// ---- Blocking test ----

QCoro::Task<bool> canBeBlocked(WindowContext* ctxRaw) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return false;
    const QString accessMode = co_await ctx->core().mainGetOption(QStringLiteral("access-mode"));
    // The window is checked again because it may have closed during the first await.
    if (!ctx) co_return false;
    const QString allowRemote =
        co_await ctx->core().mainGetOption(QStringLiteral("allow-remote-config-modification"));
    // "view" blocks whatever the second option says, any other non-empty mode never blocks, and
    // only an empty mode falls through to the remote-config option.
    if (accessMode == QLatin1String("view")) co_return true;
    if (!accessMode.isEmpty()) co_return false;
    co_return !option2bool(QStringLiteral("allow-remote-config-modification"), allowRemote);
}

bool mouseRecentlyUsed(qint64 notedEpochMs, double mouseTimeMs) {
    // For example, noted 1000 and mouse time 950 give a diff of 50, which is below 120, so the
    // result is true.
    const double diff = static_cast<double>(notedEpochMs) - mouseTimeMs;
    // A value that is not a number fails the comparison: not blocked.
    return diff < static_cast<double>(kBlockingTestMs);
}

namespace {
QCoro::Task<> finishBlockingTest(QPointer<WindowContext> ctx, QPointer<Observable<bool>> flag, qint64 noted) {
    // The QPointers are taken by value so they outlive the scheduled delay.
    if (!ctx || !flag) co_return;
    const double mouseTime = co_await ctx->core().mainGetMouseTime();
    // Only the flag is checked after the await, since the context is not used again.
    if (!flag) co_return;
    flag->set(mouseRecentlyUsed(noted, mouseTime));
}
}  // namespace

QCoro::Task<> shouldBeBlocked(WindowContext* ctxRaw, QPointer<Observable<bool>> flag, BlockingTest test) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx || !flag) co_return;
    if (test) {
        const bool can = co_await test();
        if (!flag) co_return;
        // A failed test clears the flag and skips the mouse check entirely.
        if (!can) {
            flag->set(false);
            co_return;
        }
    }
    if (!ctx) co_return;
    // The time is noted before the check request, so the later comparison is against the moment
    // the test began.
    const qint64 noted = ctx->clock()->epochMs();
    co_await ctx->core().mainCheckMouseTime();
    if (!ctx || !flag) co_return;
    ctx->clock()->schedule(kBlockingTestMs, flag.data(), [ctx, flag, noted] {
        // The timer callback cannot await, so the final read runs detached.
        spawn(finishBlockingTest(ctx, flag, noted), QStringLiteral("read the mouse time"));
    });
}

// ---- Texts, headers, versions ----

QMap<QString, QString> getHttpHeaders(WindowContext& ctx) {
    // The token is read on every call; an empty token still gives "Bearer ".
    return {{QStringLiteral("Authorization"),
             QStringLiteral("Bearer ") + ctx.core().mainGetLocalOption(QStringLiteral("access_token"))}};
}

qint64 versionCmp(WindowContext& ctx, const QString& a, const QString& b) {
    Kestrine& core = ctx.core();
    // Only the sign of the difference is meaningful for ordering.
    return core.versionToNumber(a) - core.versionToNumber(b);
}

// ---- Sessions ----

QCoro::Task<> sessionRefreshVideo(WindowContext* ctxRaw, QUuid sessionId, int currentDisplay, int displayCount) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    // -1 means all displays are shown; any other value refreshes just that display.
    if (currentDisplay != -1) {
        co_await ctx->core().sessionRefresh(sessionId, currentDisplay);
        co_return;
    }
    // Requests run one after another. For example, displayCount 3 refreshes 0, 1 and 2; a count of
    // 0 sends nothing.
    for (int i = 0; i < displayCount; ++i) {
        if (!ctx) co_return;
        co_await ctx->core().sessionRefresh(sessionId, i);
    }
}

QCoro::Task<> sessionRefreshVideo(WindowContext* ctx, QUuid sessionId, const PeerInfo& pi) {
    // Read the peer information now; it may change while the requests are under way.
    return sessionRefreshVideo(ctx, sessionId, pi.currentDisplay, static_cast<int>(pi.displays.size()));
}

// ---- The window's global bundle ----

FFI* initGlobalFFI(WindowContext& ctx) {
    // Returning an existing bundle keeps it to one per window.
    if (FFI* existing = globalFFI(ctx)) return existing;
    qDebug().noquote() << "_globalFFI init";
    auto ffi = std::make_shared<FFI>(ctx);
    FFI* raw = ffi.get();
    // Ownership moves into the context; the raw pointer returned stays owned there.
    ctx.setGlobalFfi(std::move(ffi));
    qDebug().noquote() << "_globalFFI init end";
    return raw;
}

FFI* globalFFI(WindowContext& ctx) { return ctx.findGlobalFfi(); }

// ---- Tab labels ----

QString desktopTabLabelFromPeer(const QString& peerId, const QString& alias, const QString& peerJson) {
    const QString label = alias.isEmpty() ? peerId : alias;
    if (peerJson.trimmed().isEmpty()) return label;  // a peer the core has no record of: not an error
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(peerJson.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug().noquote() << "Failed to get hostname:"
                           << (err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("no peer record"));
        return label;
    }
    const QJsonValue info = doc.object().value(QLatin1String("info"));
    if (!info.isObject()) {
        // A record without its info yet is no fault; one whose info is something else is.
        if (!info.isUndefined() && !info.isNull()) qDebug().noquote() << "Failed to get hostname: the peer record's info is not a map";
        return label;
    }
    const QJsonValue host = info.toObject().value(QLatin1String("hostname"));
    if (!host.isString()) {
        if (!host.isUndefined() && !host.isNull()) qDebug().noquote() << "Failed to get hostname: hostname is not a text";
        return label;
    }
    const QString hostname = host.toString();
    // The check ignores case: the label "Office-PC" with host "office-pc" stays as it is, while
    // "123" with host "pc" becomes "123@pc".
    if (!hostname.isEmpty() && !label.toLower().contains(hostname.toLower())) return label + QLatin1Char('@') + hostname;
    return label;
}


QString getDesktopTabLabel(WindowContext& ctx, const QString& peerId, const QString& alias) {
    QString record;
    try {
        record = ctx.core().mainGetPeerSync(peerId);
    } catch (...) {
        qDebug().noquote() << "Failed to get hostname:" << currentExceptionText();
        return alias.isEmpty() ? peerId : alias;
    }
    return desktopTabLabelFromPeer(peerId, alias, record);
}
