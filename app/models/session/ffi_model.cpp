// FfiModel: peer information and displays, permissions and the session state events.
#include "models/session/ffi_model.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/bundle_dialogs.h"
#include "models/cm/chat_model.h"
#include "models/windows/common_core.h"
#include "models/files/file_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A malformed text gives the null QUuid.
QUuid uuidOf(const QString& text) { return QUuid::fromString(text); }

QString jsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A JSON value as the text the core sends ("2", "true", "abc"); whole numbers in the 64-bit range
// as integers, others (1e300) as decimals, which no integer reader takes.
QString textOf(const QJsonValue& v) {
    // Strings are returned as they are. Null, arrays, objects and absent values all give the empty
    // text, which every reader below treats as missing.
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole double such as 2.0 gives "2", and 2.5 gives "2.5". Only values that convert
        // exactly take the integer form.
        if (const std::optional<qint64> whole = checked::toInt<qint64>(d, checked::Rounding::Exact)) return QString::number(*whole);
        return QString::number(d, 'g', 17);
    }
    return QString();
}

// A decimal of an event (a number or its text); none when it is missing or not finite.
std::optional<double> finiteOf(const QJsonValue& v) {
    bool ok = false;
    // Reading through the text lets a string "12.5" and a number 12.5 count alike.
    const double n = textOf(v).toDouble(&ok);
    return ok ? checked::finite(n) : std::nullopt;
}

std::optional<int> parseInt(const QJsonValue& v) {
    bool ok = false;
    // Surrounding spaces are dropped: " 7 " reads as 7. A value of 7.5 or "true", or one beyond
    // the int range, gives none.
    const int n = textOf(v).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

FfiModel::FfiModel(QPointer<FFI> parent, const QString& sessionId_) : _parent(parent) {
    // The call to clear runs before the id is set; clear leaves sessionId untouched.
    clear();
    sessionId = sessionId_;
}

FfiModel::~FfiModel() = default;

FFI* FfiModel::parentBundle() const { return _parent.data(); }

WindowContext* FfiModel::context() const { return _parent ? &_parent->context() : nullptr; }

void FfiModel::clear() {
    pi.reset();
    if (reconnectTimer) {
        reconnectTimer->stop();
        // deleteLater defers destruction to the event loop, so clear may run from inside the
        // timer's own timeout.
        reconnectTimer->deleteLater();
        reconnectTimer = nullptr;
    }
    permissions().clear();
    if (waitForImageTimer) {
        waitForImageTimer->stop();
        waitForImageTimer->deleteLater();
        waitForImageTimer = nullptr;
    }
}

// ---- displays ----

bool FfiModel::isOriginalResolution() const {
    // In all-displays mode no single display is returned, so all three resolution checks below
    // answer false.
    const auto d = pi.tryGetDisplayIfNotAllDisplay();
    return d && d->width == d->originalWidth && d->height == d->originalHeight;
}

bool FfiModel::isOriginalResolutionSet() const {
    const auto d = pi.tryGetDisplayIfNotAllDisplay();
    // A side of -1 means the peer never reported its original size; handleSwitchDisplay stores -1
    // when the event lacks one.
    return d && d->originalWidth != -1 && d->originalHeight != -1;
}

bool FfiModel::isVirtualDisplayResolution() const {
    const auto d = pi.tryGetDisplayIfNotAllDisplay();
    // These are the displays whose original width and height are both reported as zero.
    return d && d->originalWidth == 0 && d->originalHeight == 0;
}

void FfiModel::setCurrentDisplayState(const QString& peerId, int display) {
    if (WindowContext* ctx = context()) CurrentDisplayState::setIfPresent(ctx->registry(), peerId, display);
}

void FfiModel::updateCurDisplay(const QString& sid, bool updateCursorPos) {
    const std::optional<QRectF> r = displaysRect();
    // Nothing happens when there is no rectangle, or when it is the same as the one already held;
    // no view update and no size request are made.
    if (!r || r == rect) return;
    // The cursor origin moves only for the first rectangle or when the top-left corner moved. A
    // pure resize leaves it alone.
    if (_parent && (!rect || r->left() != rect->left() || r->top() != rect->top()))
        _parent->cursorModel->updateDisplayOrigin(r->left(), r->top(), updateCursorPos);
    // The rectangle is stored before the view-style update and the size request, because both read
    // it.
    rect = r;
    if (_parent) spawn(_parent->canvasModel->updateViewStyle(updateCursorPos), QStringLiteral("update the view style"));
    _updateSessionWidthHeight(sid);
}

void FfiModel::_updateSessionWidthHeight(const QString& sid) {
    if (!rect) return;
    WindowContext* ctx = context();
    if (!ctx || !ctx->hasCore()) return;
    // An empty or negative rectangle is logged, and the core is asked for no size.
    if (rect->width() <= 0 || rect->height() <= 0) {
        qDebug().noquote() << QStringLiteral("invalid display size (%1,%2)").arg(rect->width()).arg(rect->height());
        return;
    }
    const QList<PeerDisplay> current = pi.getCurDisplays();
    // With one current display, the size sent is the whole rectangle, and an index of -1 is sent
    // as display 0. With several displays, each display's own size goes with its position in the
    // list, for example 0 and 1 for two displays.
    if (current.size() == 1) {
        const int display = pi.currentDisplay == -1 ? 0 : pi.currentDisplay;
        // These reads refuse a side that is not a whole number in range, and then no size is sent;
        // the labels name the refused value.
        const auto width = checked::readInt<qint64>(rect->width(), "the session width");
        const auto height = checked::readInt<qint64>(rect->height(), "the session height");
        if (!width || !height) return;
        spawn(ctx->core().sessionSetSize(uuidOf(sid), display, *width, *height), QStringLiteral("set the session size"));
        return;
    }
    for (int i = 0; i < current.size(); ++i)
        spawn(ctx->core().sessionSetSize(uuidOf(sid), i, current.at(i).width, current.at(i).height),
              QStringLiteral("set the session size"));
}

void FfiModel::switchToNewDisplay(int display, const QString& sid, const QString& peerId, bool updateCursorPos) {
    // The index -1 (all displays) is allowed. Any other index outside the list is logged and
    // changes nothing.
    if (display != -1 && !pi.isValidIndex(display)) {
        qDebug().noquote() << QStringLiteral("Failed to switch to display %1: the peer has %2 displays")
                                  .arg(display)
                                  .arg(pi.displays.size());
        return;
    }
    // The recording is told to close before the current display changes.
    if (_parent) spawn(_parent->recordingModel->onClose(), QStringLiteral("stop the recording"));
    pi.currentDisplay = display;
    updateCurDisplay(sid, updateCursorPos);
    setCurrentDisplayState(peerId, display);
    Q_EMIT changed();
}

void FfiModel::handleResolutions(const QString& text) {
    // A text that does not parse keeps the previous resolutions.
    if (auto list = parseResolutions(text)) pi.resolutions = *list;
}

QCoro::Task<> FfiModel::handlePeerInfo(QJsonObject evt, QString peerId, bool isCache) {
    // The model or its bundle can go away while a call is awaited. These guards are checked after
    // each await, and the parent is read again at the point where it is used.
    QPointer<FfiModel> self(this);
    QPointer<FFI> parent = _parent;
    WindowContext* ctx = context();
    if (!ctx) co_return;
    Kestrine& core = ctx->core();
    const QUuid sid = uuidOf(sessionId);
    if (parent) {
        parent->chatModel->voiceCallStatus.set(VoiceCallStatus::notStarted);
        spawn(parent->inputModel->updateKeyboardMode(), QStringLiteral("update the keyboard mode"));
    }
    QJsonObject cached = evt;
    // The cached copy drops "resolutions". A cached replay (isCache) skips handleResolutions
    // anyway, so the list is not carried over.
    cached.remove(QStringLiteral("resolutions"));
    cachedPeerData.peerInfo = cached;
    spawn(core.mainLoadRecentPeers(), QStringLiteral("load the recent peers"));
    // The arrival of peer information closes every open overlay dialog of the bundle.
    if (parent && parent->hasDialogManager()) parent->dialogManager().dismissAll();

    pi.version = textOf(evt.value(QLatin1String("version")));
    pi.isSupportMultiUiSession = core.isSupportMultiUiSession(pi.version);
    pi.username = textOf(evt.value(QLatin1String("username")));
    pi.hostname = textOf(evt.value(QLatin1String("hostname")));
    pi.platform = textOf(evt.value(QLatin1String("platform")));
    // Both the string "true" and a JSON true give "true" through textOf.
    pi.sasEnabled = textOf(evt.value(QLatin1String("sas_enabled"))) == QLatin1String("true");

    // A missing or unreadable current display counts as 0.
    const int d = parseInt(evt.value(QLatin1String("current_display"))).value_or(0);
    // The primary display is taken only the first time, while it is still -1.
    if (pi.primaryDisplay == -1) pi.primaryDisplay = d;
    // With more than one default session for this peer, each session keeps its own current display
    // instead of following the event.
    if (core.peerGetDefaultSessionsCount(peerId) <= 1) pi.currentDisplay = d;
    setCurrentDisplayState(peerId, pi.currentDisplay);

    if (isPeerAndroid()) {
        touch = true;
    } else {
        const std::optional<QString> mode = co_await core.sessionGetOption(sid, QStringLiteral("touch-mode"));
        if (!self) co_return;
        // An empty option turns touch mode off. Any other text, or no option at all, turns it on.
        // So "Y" gives touch, and "" does not.
        touch = !mode || !mode->isEmpty();
    }
    parent = _parent;
    if (!parent) co_return;

    // A file-transfer connection only starts its file panes. Displays, features, resolutions and
    // the other steps below apply only to default connections.
    if (parent->connType == ConnType::fileTransfer) {
        spawn(parent->fileModel->onReady(), QStringLiteral("start the file panes"));
    } else if (parent->connType == ConnType::defaultConn) {
        const QList<PeerDisplay> list = decodePeerDisplays(textOf(evt.value(QLatin1String("displays"))));
        pi.displays.assign(list);
        pi.displaysCount.set(static_cast<int>(list.size()));
        // An index of -1 also passes this test, so all-displays mode updates the rectangle.
        if (pi.currentDisplay < list.size()) updateCurDisplay(sessionId);
        // A peer with at least one display resets the reconnect delay to one second and starts
        // waiting for its first image.
        if (!list.isEmpty()) {
            reconnectSeconds = std::chrono::seconds(1);
            waitForFirstImage.set(true);
            isRefreshing = false;
        }
        const QJsonDocument features = QJsonDocument::fromJson(textOf(evt.value(QLatin1String("features"))).toUtf8());
        pi.features.privacyMode = features.isObject() && features.object().value(QLatin1String("privacy_mode")).toDouble() == 1;
        if (!isCache) handleResolutions(textOf(evt.value(QLatin1String("resolutions"))));
        parent->elevationModel->onPeerInfo(pi);
    }
    if (parent->connType == ConnType::defaultConn) {
        setViewOnly(peerId, core.sessionGetToggleOptionSync(sid, QStringLiteral("view-only")));
        const QString additions = textOf(evt.value(QLatin1String("platform_additions")));
        if (!additions.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(additions.toUtf8(), &error);
            // The additions are replaced wholesale here, whereas handlePlatformAdditions merges
            // them into what is held.
            if (doc.isObject()) pi.platformAdditions = doc.object().toVariantMap();
            else
                qDebug().noquote() << QStringLiteral("Failed to decode platformAdditions ") +
                                          (error.error != QJsonParseError::NoError ? error.errorString()
                                                                                    : QStringLiteral("not an object"));
        }
    }
    // isSet is raised before the keyboard check, so watchers of it react before changed is
    // emitted.
    pi.isSet.set(true);
    ctx->state().resetLastResolutionGroupValues(peerId);
    co_await checkDesktopKeyboardMode();
    if (!self) co_return;
    Q_EMIT changed();
    // Spreading over all local screens happens only for live peer information, never for a cached
    // replay.
    if (!isCache) co_await tryUseAllMyDisplaysForTheRemoteSession(peerId);
}

// With input source 2, the first supported mode of map and legacy is set, whatever the current
// mode is. Otherwise a supported current mode is kept, and a missing mode counts as legacy. Only
// when the current mode is unsupported is the first supported mode of map, translate and legacy
// set. If none of them is supported, nothing is set.
QCoro::Task<> FfiModel::checkDesktopKeyboardMode() {
    QPointer<FfiModel> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return;
    Kestrine& core = ctx->core();
    const QUuid sid = uuidOf(sessionId);
    auto supported = [&](const QString& mode) { return core.sessionIsKeyboardModeSupported(sid, mode); };
    QStringList order;
    if (ctx->state().getInputSource() == QLatin1String("Input source 2")) {
        order = {QStringLiteral("map"), QStringLiteral("legacy")};
    } else {
        const std::optional<QString> current = co_await core.sessionGetKeyboardMode(sid);
        if (!self) co_return;
        // The supported check runs after the await; the lambda captures core and sid by reference,
        // and both live in this frame.
        if (supported(current.value_or(QStringLiteral("legacy")))) co_return;
        order = {QStringLiteral("map"), QStringLiteral("translate"), QStringLiteral("legacy")};
    }
    for (const QString& mode : order) {
        if (supported(mode)) {
            co_await core.sessionSetKeyboardMode(sid, mode);
            // The input model read the mode when the peer information came; a mode chosen here
            // afterwards must reach it too, or keys travel the other way than the core expects.
            if (self && _parent) co_await _parent->inputModel->updateKeyboardMode();
            co_return;
        }
    }
}

QCoro::Task<> FfiModel::tryUseAllMyDisplaysForTheRemoteSession(QString peerId) {
    QPointer<FfiModel> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return;
    const QUuid sid = uuidOf(sessionId);
    // Four things must hold before anything is done: the session option is exactly "Y", the peer
    // supports multiple UI sessions, the peer has more than one display, and this computer has
    // more than one screen.
    if (ctx->core().sessionGetUseAllMyDisplaysForTheRemoteSession(sid).value_or(QString()) != QLatin1String("Y")) co_return;
    if (!pi.isSupportMultiUiSession || pi.displays.size() <= 1) co_return;
    const QList<QRectF> screens = co_await getScreenRectList(*ctx);
    if (!self || screens.size() <= 1) co_return;
    // The switch is not awaited. This window shows display 0 full screen on the first screen.
    spawn(ctx->core().sessionSwitchDisplay(sid, {0}), QStringLiteral("switch the display"));
    pi.currentDisplay = 0;
    setCurrentDisplayState(peerId, 0);
    co_await tryMoveToScreenAndSetFullscreen(*ctx, screens.first());
    if (!self) co_return;
    // Only as many displays as there are screens get a window. With 3 peer displays and 2 screens,
    // n is 2: display 1 opens on screen 1, and display 2 opens nowhere.
    const int n = std::min(static_cast<int>(pi.displays.size()), static_cast<int>(screens.size()));
    for (int i = 1; i < n; ++i)
        openMonitorInNewTabOrWindow(*ctx, i, peerId, static_cast<int>(pi.displays.size()), screens.at(i));
}

void FfiModel::handlePlatformAdditions(const QJsonObject& evt) {
    const QJsonValue value = evt.value(QLatin1String("platform_additions"));
    // An event without the key changes nothing, the cache included.
    if (value.isUndefined()) return;
    const QString text = textOf(value);
    const QStringList virtualKeys{QStringLiteral("kestrine_virtual_displays"), QStringLiteral("amyuni_virtual_displays")};
    if (!text.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isObject()) {
            qDebug().noquote() << QStringLiteral("Failed to decode platformAdditions not an object");
        } else {
            // New keys override the old ones, and keys that are held but not in the event stay. Of
            // the two virtual-display keys, only those present in the event survive. For example,
            // {a:1, kestrine_virtual_displays:…} followed by {b:2} gives {a:1, b:2}.
            const QVariantMap added = doc.object().toVariantMap();
            for (auto it = added.begin(); it != added.end(); ++it) pi.platformAdditions.insert(it.key(), it.value());
            for (const QString& key : virtualKeys)
                if (!added.contains(key)) pi.platformAdditions.remove(key);
        }
    } else {
        // An empty text removes only the two virtual-display keys and keeps every other addition.
        for (const QString& key : virtualKeys) pi.platformAdditions.remove(key);
    }
    // The cache holds the merged map as JSON text, the same text form the peer information event
    // carries. This also runs after a non-object text, which leaves the map unchanged.
    cachedPeerData.peerInfo.insert(QStringLiteral("platform_additions"),
                                   jsonText(QJsonObject::fromVariantMap(pi.platformAdditions)));
}

void FfiModel::handleSyncPeerInfo(const QJsonObject& evt, const QString& sid, const QString& peerId) {
    if (evt.contains(QLatin1String("displays"))) {
        const QString text = textOf(evt.value(QLatin1String("displays")));
        // The displays text is cached before decoding, so a text that does not decode is still
        // handed over as it came.
        cachedPeerData.peerInfo.insert(QStringLiteral("displays"), text);
        const QList<PeerDisplay> list = decodePeerDisplays(text);
        pi.displays.assign(list);
        pi.displaysCount.set(static_cast<int>(list.size()));
        // The rectangle is refreshed when the current display still exists, or when all displays
        // are shown.
        if (pi.currentDisplay == -1 || pi.isValidIndex(pi.currentDisplay)) {
            updateCurDisplay(sid);
        } else if (!list.isEmpty()) {
            // The current display was unplugged. The core is asked to show the primary display if
            // it still exists, and display 0 otherwise. Only with multiple UI sessions does this
            // model switch itself as well.
            QJsonObject box{{QStringLiteral("type"), QStringLiteral("custom-nook-nocancel-hasclose-info")},
                            {QStringLiteral("title"), QStringLiteral("Prompt")},
                            {QStringLiteral("text"), QStringLiteral("display_is_plugged_out_msg")},
                            {QStringLiteral("link"), QString()}};
            Q_EMIT plainMessageBoxRequested(sid, box);
            const int next = pi.isValidIndex(pi.primaryDisplay) ? pi.primaryDisplay : 0;
            if (WindowContext* ctx = context())
                spawn(ctx->core().sessionSwitchDisplay(uuidOf(sid), {next}), QStringLiteral("switch the display"));
            if (pi.isSupportMultiUiSession) switchToNewDisplay(next, sid, peerId);
        } else {
            QJsonObject box{{QStringLiteral("type"), QStringLiteral("nocancel-error")},
                            {QStringLiteral("title"), QStringLiteral("Prompt")},
                            {QStringLiteral("text"), QStringLiteral("No Displays")},
                            {QStringLiteral("link"), QString()}};
            Q_EMIT plainMessageBoxRequested(sid, box);
        }
    }
    // The scroll positions are read again and changed is emitted, whether or not the event carried
    // displays.
    if (_parent) spawn(_parent->canvasModel->tryUpdateScrollStyle(300), QStringLiteral("re-read the scroll positions"));
    Q_EMIT changed();
}

void FfiModel::handleSwitchDisplay(const QJsonObject& evt, const QString& sid, const QString& peerId) {
    const std::optional<int> parsed = parseInt(evt.value(QLatin1String("display")));
    if (!parsed) {
        qDebug().noquote() << "Failed to switch display: no display index in the event";
        return;
    }
    const int d = *parsed;
    // An index outside the display list changes nothing, the current display included.
    if (!pi.isValidIndex(d)) {
        qDebug().noquote() << QStringLiteral("Failed to switch display: index %1 is outside the %2 displays")
                                  .arg(d)
                                  .arg(pi.displays.size());
        return;
    }
    // In all-displays mode (-1) every index is taken. Otherwise, with several default sessions for
    // this peer, an event for another display belongs to another session window and is ignored.
    if (pi.currentDisplay != -1) {
        WindowContext* ctx = context();
        if (ctx && ctx->core().peerGetDefaultSessionsCount(peerId) > 1 && d != pi.currentDisplay) return;
        // Without multiple UI sessions, the current display follows the event.
        if (!pi.isSupportMultiUiSession) pi.currentDisplay = d;
    }
    PeerDisplay display;
    display.x = finiteOf(evt.value(QLatin1String("x"))).value_or(0);
    display.y = finiteOf(evt.value(QLatin1String("y"))).value_or(0);
    // When the event lacks a side or has an unreadable one, 1080 and 720 are the fallbacks given
    // to PeerDisplay::sideOr.
    display.width = PeerDisplay::sideOr(parseInt(evt.value(QLatin1String("width"))), "the peer's display width", 1080);
    display.height = PeerDisplay::sideOr(parseInt(evt.value(QLatin1String("height"))), "the peer's display height", 720);
    // Only a value that reads as 1, whether 1 or "1", marks the cursor as embedded.
    display.cursorEmbedded = parseInt(evt.value(QLatin1String("cursor_embedded"))) == 1;
    // A missing original size is stored as -1, which isOriginalResolutionSet reads as not set.
    display.originalWidth = parseInt(evt.value(QLatin1String("original_width"))).value_or(-1);
    display.originalHeight = parseInt(evt.value(QLatin1String("original_height"))).value_or(-1);
    // The scale is carried over from the display that this one replaces.
    display.scale = pi.scaleOfDisplay(d);
    pi.displays.replace(d, display);
    // The rectangle and resolutions are updated only for the display this window shows; every
    // display's entry in the list is replaced.
    const bool single = !pi.isSupportMultiUiSession || d == pi.currentDisplay;
    if (single) updateCurDisplay(sid);
    if (!pi.isSupportMultiUiSession) setCurrentDisplayState(peerId, d);
    if (_parent) _parent->recordingModel->onSwitchDisplay();
    if (single) handleResolutions(textOf(evt.value(QLatin1String("resolutions"))));
    Q_EMIT changed();
}

void FfiModel::handleFollowCurrentDisplay(const QJsonObject& evt, const QString& sid, const QString& peerId) {
    // An event without an index only notifies watchers.
    if (!evt.contains(QLatin1String("display_idx"))) {
        Q_EMIT changed();
        return;
    }
    // A window showing all displays never follows the peer's current display.
    if (pi.currentDisplay == -1) return;
    const std::optional<int> d = parseInt(evt.value(QLatin1String("display_idx")));
    if (!d || !pi.isValidIndex(*d)) {
        qDebug().noquote() << QStringLiteral("Failed to follow the current display: index %1 is outside the %2 displays")
                                  .arg(textOf(evt.value(QLatin1String("display_idx"))))
                                  .arg(pi.displays.size());
        return;
    }
    pi.currentDisplay = *d;
    setCurrentDisplayState(peerId, *d);
    if (WindowContext* ctx = context())
        spawn(ctx->core().sessionSwitchDisplay(uuidOf(sid), {*d}), QStringLiteral("switch the display"));
    Q_EMIT changed();
}

// ---- permissions and state events ----

void FfiModel::updatePermission(const QJsonObject& evt, const QString& peerId) {
    for (auto it = evt.begin(); it != evt.end(); ++it) {
        // Keys missing from the event keep their held values. Only the string "true" grants a
        // permission; any other value, a JSON boolean included, stores false.
        if (it.key() == QLatin1String("name") || it.key().isEmpty()) continue;
        permissions().insert(it.key(), it.value().toString() == QLatin1String("true"));
    }
    WindowContext* ctx = context();
    // The keyboard-enabled state is kept only for default connections.
    if (ctx && _parent && _parent->connType == ConnType::defaultConn)
        KeyboardEnabledState::setIfPresent(ctx->registry(), peerId, keyboard());
    QStringList entries;
    for (auto it = permissions().cbegin(); it != permissions().cend(); ++it)
        entries << it.key() + QStringLiteral(": ") + (it.value() ? QStringLiteral("true") : QStringLiteral("false"));
    qDebug().noquote() << QStringLiteral("updatePermission: {") + entries.join(QStringLiteral(", ")) + QStringLiteral("}");
    Q_EMIT changed();
}

// Unlike updatePermission, this replaces the whole set, so keys absent from `p` are removed.
void FfiModel::setPermissions(const QMap<QString, bool>& p) {
    permissions().clear();
    for (auto it = p.cbegin(); it != p.cend(); ++it) permissions().insert(it.key(), it.value());
}

void FfiModel::setConnectionType(const QString& peerId, bool secure, bool direct) {
    // The cache is updated even when there is no context, so a handed-over tab keeps the
    // connection type.
    cachedPeerData.secure = secure;
    cachedPeerData.direct = direct;
    WindowContext* ctx = context();
    if (!ctx) return;
    if (ConnectionType* type = ConnectionTypeState::find(ctx->registry(), peerId)) {
        type->setSecure(secure);
        type->setDirect(direct);
    }
}

void FfiModel::updateBlockInputState(const QJsonObject& evt, const QString& peerId) {
    // Watchers are notified before the block-input state is set. Only the string "on" counts as
    // blocked.
    Q_EMIT changed();
    if (WindowContext* ctx = context())
        BlockInputState::setIfPresent(ctx->registry(), peerId,
                                      evt.value(QLatin1String("input_state")).toString() == QLatin1String("on"));
}

QCoro::Task<> FfiModel::updatePrivacyMode(QString sid, QString peerId) {
    QPointer<FfiModel> self(this);
    Q_EMIT changed();
    WindowContext* ctx = context();
    if (!ctx) co_return;
    // The context is watched separately from the model, because the registry is used after the
    // await.
    QPointer<WindowContext> guard(ctx);
    try {
        QString value;
        // With privacy mode off, the state becomes the empty text. With it on, the state is the
        // implementation key, or "privacy_mode_impl_mag" when the session has none.
        if (ctx->core().sessionGetToggleOptionSync(uuidOf(sid), QStringLiteral("privacy-mode"))) {
            const std::optional<QString> key =
                co_await ctx->core().sessionGetOption(uuidOf(sid), QStringLiteral("privacy-mode-impl-key"));
            if (!self || !guard) co_return;
            value = key.value_or(QStringLiteral("privacy_mode_impl_mag"));
        }
        PrivacyModeState::setIfPresent(ctx->registry(), peerId, value);
    } catch (...) {
        // Failures leave the state as it was.
    }
}

QCoro::Task<> FfiModel::_handleSyncPeerOption(QJsonObject evt, QString peerId) {
    const QString k = evt.value(QLatin1String("k")).toString();
    if (k == QLatin1String("view-only")) {
        const QJsonValue v = evt.value(QLatin1String("v"));
        // Only a real JSON boolean is taken; a string "true" is logged and ignored.
        if (!v.isBool()) {
            qDebug().noquote() << "Failed to sync the peer option view-only: the value is not a bool";
            co_return;
        }
        setViewOnly(peerId, v.toBool());
    } else if (k == QLatin1String("keyboard_mode")) {
        // Other option keys are ignored.
        if (_parent) co_await _parent->inputModel->updateKeyboardMode();
    } else if (k == QLatin1String("input_source")) {
        if (WindowContext* ctx = context()) ctx->state().getInputSource(true);
    }
}

void FfiModel::setViewOnly(const QString& peerId, bool value) {
    WindowContext* ctx = context();
    if (!ctx) return;
    // Peers older than 1.2.0 change nothing here: neither the cursor state nor viewOnly.
    if (versionCmp(*ctx, pi.version, QStringLiteral("1.2.0")) < 0) return;
    // View-only always shows the remote cursor. Otherwise the session's own "show-remote-cursor"
    // toggle decides.
    const bool show = value ? true
                            : ctx->core().sessionGetToggleOptionSync(uuidOf(sessionId), QStringLiteral("show-remote-cursor"));
    ShowRemoteCursorState::setIfPresent(ctx->registry(), peerId, show);
    // changed is emitted only when the value actually changed.
    if (value != viewOnly) {
        viewOnly = value;
        Q_EMIT changed();
    }
}

void FfiModel::_handlePortableServiceRunning(const QJsonObject& evt) {
    if (!_parent) return;
    // Both the string "true" and a JSON true mark the portable service as running.
    _parent->elevationModel->portableServiceRunning =
        textOf(evt.value(QLatin1String("running"))) == QLatin1String("true");
}

void FfiModel::_handleUseTextureRender(const QJsonObject& evt, const QString& sid) {
    if (!_parent) return;
    // Only the string "Y" turns texture rendering on. Either way the page waits for a fresh first
    // image, and a success box tells the user so.
    _parent->imageModel->setUseTextureRender(evt.value(QLatin1String("v")).toString() == QLatin1String("Y"));
    waitForFirstImage.set(true);
    isRefreshing = true;
    Q_EMIT messageBoxRequested(sid, QJsonObject{{QStringLiteral("type"), QStringLiteral("success")},
                                                {QStringLiteral("title"), QStringLiteral("Successful")},
                                                {QStringLiteral("text"), QStringLiteral("Connected, waiting for image...")},
                                                {QStringLiteral("link"), QString()}});
}

// ---- message boxes ----

void FfiModel::handleMsgBox(const QJsonObject& evt, const QString& sid) {
    if (!_parent) return;
    // The log line carries only the type and title; the whole event is passed on to the box.
    qDebug().noquote() << QStringLiteral("[Session] msgbox ") + evt.value(QLatin1String("type")).toString() +
                              QStringLiteral(": ") + evt.value(QLatin1String("title")).toString();
    Q_EMIT messageBoxRequested(sid, evt);
}

void FfiModel::cancelMsgBox(const QJsonObject& evt, const QString& sid) {
    if (!_parent || !_parent->hasDialogManager()) return;
    // The dialog tag is the session id and the event's tag joined by a dash, so session "abc" with
    // tag "x" dismisses "abc-x".
    _parent->dialogManager().dismissByTag(sid + QStringLiteral("-") + evt.value(QLatin1String("tag")).toString());
}
