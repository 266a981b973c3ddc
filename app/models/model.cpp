/*
 * Reads and writes the JSON form of remote window coordinates, builds a session's bundle of
 * sub-models, and tears that bundle down on close. A coordinate object that lacks any numeric
 * field or has an unknown scroll style is rejected whole. A list of coordinates drops bad entries
 * and keeps the rest. FFI builds its sub-models in its constructor and hands each one that takes a
 * parent a guarded pointer back to itself. close() saves the canvas, clears the models and can
 * also close the core session, checking after each wait that the FFI still exists.
 */
#include "models/model.h"

#include "bridge/kestrine.h"
#include "models/common_core.h"
#include "models/bundle_dialogs.h"
#include "foundation/window_context.h"
#include "models/ab_model.h"
#include "models/chat_model.h"
#include "models/cm_file_model.h"
#include "models/file_model.h"
#include "models/group_model.h"
#include "models/input_model.h"
#include "models/peer_tab_model.h"
#include "models/server_model.h"
#include "models/user_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

// ---- RemoteWindowCoords ----

namespace {
bool readNumber(const QJsonObject& o, const char* key, double& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a JSON number counts: a missing key, null, or a numeric string such as "12" fails and
    // leaves out unchanged.
    if (!v.isDouble()) return false;
    out = v.toDouble();
    return true;
}

bool readRect(const QJsonObject& o, QRectF& out) {
    double l = 0, t = 0, w = 0, h = 0;
    // All four of l, t, w and h must be numbers; otherwise the rectangle is left as it was and
    // false is returned.
    if (!readNumber(o, "l", l) || !readNumber(o, "t", t) || !readNumber(o, "w", w) || !readNumber(o, "h", h)) return false;
    out = QRectF(l, t, w, h);
    return true;
}

QJsonObject rectJson(const QRectF& r) {
    return QJsonObject{{QStringLiteral("l"), r.left()}, {QStringLiteral("t"), r.top()},
                       {QStringLiteral("w"), r.width()}, {QStringLiteral("h"), r.height()}};
}
}  // namespace

QJsonObject RemoteWindowCoords::toJson() const {
    // Width and height are nested under canvas.size and the offsets under cursor, which are the
    // same paths fromJson reads back; relativeOffset is not written.
    QJsonObject c{{QStringLiteral("x"), canvas.x},
                  {QStringLiteral("y"), canvas.y},
                  {QStringLiteral("scale"), canvas.scale},
                  {QStringLiteral("scrollX"), canvas.scrollX},
                  {QStringLiteral("scrollY"), canvas.scrollY},
                  {QStringLiteral("scrollStyle"), canvas.scrollStyle},
                  {QStringLiteral("size"), QJsonObject{{QStringLiteral("w"), canvas.width}, {QStringLiteral("h"), canvas.height}}}};
    return QJsonObject{{QStringLiteral("canvas"), c},
                       {QStringLiteral("cursor"),
                        QJsonObject{{QStringLiteral("offset_x"), cursorOffsetX}, {QStringLiteral("offset_y"), cursorOffsetY}}},
                       {QStringLiteral("windowRect"), rectJson(windowRect)},
                       {QStringLiteral("remoteRect"), rectJson(remoteRect)}};
}

std::optional<RemoteWindowCoords> RemoteWindowCoords::fromJson(const QJsonObject& json) {
    RemoteWindowCoords r;
    const QJsonObject c = json.value(QLatin1String("canvas")).toObject();
    const QJsonObject size = c.value(QLatin1String("size")).toObject();
    const QJsonObject cursor = json.value(QLatin1String("cursor")).toObject();
    const QString style = c.value(QLatin1String("scrollStyle")).toString();
    // A missing sub-object becomes an empty object through toObject, so its fields fail readNumber
    // and the whole entry is refused.
    if (!readNumber(c, "x", r.canvas.x) || !readNumber(c, "y", r.canvas.y) || !readNumber(c, "scale", r.canvas.scale) ||
        !readNumber(c, "scrollX", r.canvas.scrollX) || !readNumber(c, "scrollY", r.canvas.scrollY) ||
        !readNumber(size, "w", r.canvas.width) || !readNumber(size, "h", r.canvas.height) ||
        !readNumber(cursor, "offset_x", r.cursorOffsetX) || !readNumber(cursor, "offset_y", r.cursorOffsetY) ||
        !readRect(json.value(QLatin1String("windowRect")).toObject(), r.windowRect) ||
        !readRect(json.value(QLatin1String("remoteRect")).toObject(), r.remoteRect)) {
        qDebug().noquote() << "Failed to read remote window coordinates: missing or non-numeric field";
        return std::nullopt;
    }
    if (style != QLatin1String("scrollauto") && style != QLatin1String("scrollbar")) {
        qDebug().noquote() << "Failed to read remote window coordinates: unknown scroll style" << style;
        return std::nullopt;
    }
    r.canvas.scrollStyle = style;
    // relativeOffset is not part of the JSON, so every parsed entry starts at (0, 0).
    r.relativeOffset = QPointF(0, 0);
    return r;
}

QList<RemoteWindowCoords> parseRemoteWindowCoordsList(const QString& text) {
    QList<RemoteWindowCoords> list;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error and valid JSON that is not an array both give an empty list; error.error is
    // non-zero only for the parse error, and it decides which reason is logged.
    if (!doc.isArray()) {
        qDebug().noquote() << "Failed to read remote window coords:" << (error.error ? error.errorString() : QStringLiteral("not a list"));
        return list;
    }
    for (const QJsonValue& item : doc.array()) {
        // Each array item is itself a JSON text held in a string, so it is parsed a second time. A
        // non-string item becomes the empty text, fails to parse and is skipped.
        const QJsonDocument one = QJsonDocument::fromJson(item.toString().toUtf8());
        const auto coords = one.isObject() ? RemoteWindowCoords::fromJson(one.object()) : std::nullopt;
        if (!coords) {
            qDebug().noquote() << "Failed to read remote window coords: bad entry" << item.toString();
            continue;
        }
        list << *coords;
    }
    return list;
}

// ---- FFI ----

FFI::FFI(WindowContext& ctx, std::optional<QUuid> sid)
    : sessionId(sid && !sid->isNull() ? *sid : QUuid::createUuid()), _ctx(ctx) {
    // The session id is set before any member is built; FfiModel copies it.
    QPointer<FFI> self(this);
    imageModel = std::make_unique<ImageModel>(self);
    ffiModel = std::make_unique<FfiModel>(self, sessionIdText());
    cursorModel = std::make_unique<CursorModel>(self);
    canvasModel = std::make_unique<CanvasModel>(self);
    serverModel = std::make_unique<ServerModel>(self);
    chatModel = std::make_unique<ChatModel>(self);
    fileModel = std::make_unique<FileModel>(self);
    userModel = std::make_unique<UserModel>(self);
    // PeerTabModel, AbModel, GroupModel, ElevationModel and CmFileModel are built without the
    // pointer back to this FFI.
    peerTabModel = std::make_unique<PeerTabModel>();
    abModel = std::make_unique<AbModel>();
    groupModel = std::make_unique<GroupModel>();
    qualityMonitorModel = std::make_unique<QualityMonitorModel>(self);
    recordingModel = std::make_unique<RecordingModel>(self);
    inputModel = std::make_unique<InputModel>(self);
    elevationModel = std::make_unique<ElevationModel>();
    cmFileModel = std::make_unique<CmFileModel>();
    textureModel = std::make_unique<TextureModel>(self);
}

FFI::~FFI() = default;

BundleDialogs& FFI::dialogManager() {
    // Built on first use from the window context and kept afterwards, so later calls return the
    // same object.
    if (!_dialogManager) _dialogManager = BundleDialogs::make(_ctx);
    return *_dialogManager;
}

// ---- Closing ----

QCoro::Task<> setCanvasConfig(WindowContext* ctxRaw, QUuid sessionId, double xCursor, double yCursor, double xCanvas,
                              double yCanvas, double scale, int currentDisplay) {
    // The raw pointer is wrapped so that a context that is already destroyed ends the task before
    // any core call.
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    // The six values are sent as one compact JSON text among the session's UI options. The caller
    // passes the cursor relative to the display origin: for example, a cursor x of 1500 with an
    // origin of 1280 gives 220.
    const QJsonObject canvas{{QStringLiteral("xCursor"), xCursor},   {QStringLiteral("yCursor"), yCursor},
                             {QStringLiteral("xCanvas"), xCanvas},   {QStringLiteral("yCanvas"), yCanvas},
                             {QStringLiteral("scale"), scale},       {QStringLiteral("currentDisplay"), currentDisplay}};
    co_await ctx->core().sessionSetUiOption(sessionId,
                                                 QString::fromUtf8(QJsonDocument(canvas).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> FFI::close(bool closeSession) {
    QPointer<FFI> self(this);
    QPointer<WindowContext> ctx(&_ctx);
    closed = true;
    chatModel->close();
    // The canvas is saved only while an image is shown, and before the cursor, ffi and canvas
    // models are cleared below, since it reads their current values.
    if (imageModel->image().has_value()) {
        co_await setCanvasConfig(ctx, sessionId, cursorModel->x - cursorModel->displayOriginX,
                                 cursorModel->y - cursorModel->displayOriginY, canvasModel->x, canvasModel->y,
                                 canvasModel->scale, ffiModel->pi.currentDisplay);
        // The FFI can be destroyed during any wait, so the guarded self is checked after each one
        // before members are touched again.
        if (!self) co_return;
    }
    co_await imageModel->update(std::nullopt);
    if (!self) co_return;
    cursorModel->clear();
    ffiModel->clear();
    canvasModel->clear();
    inputModel->resetModifiers();
    // The core session is closed only when requested and only while the window context still
    // exists.
    if (closeSession && ctx) {
        co_await ctx->core().sessionClose(sessionId);
        if (!self) co_return;
    }
    // Logged before the id is cleared, so the message names the model that closed.
    qDebug().noquote() << QStringLiteral("model ") + id + QStringLiteral(" closed");
    id.clear();
}
