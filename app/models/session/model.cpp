/*
 * Builds the session bundle with its models and its lazily made dialog manager, and tears it down
 * on close. The constructor gives most models a weak link to the bundle; PeerTabModel gets the
 * window context and ElevationModel gets nothing. The address book's toast signal is routed to the
 * bundle's dialogs. close marks the bundle closed, stores the canvas state if a frame is shown,
 * drops the image and clears the cursor, FFI, canvas and input models. It then optionally closes
 * the core session, checking after each await that the bundle still exists.
 */
#include "models/session/model.h"

#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "models/session/bundle_dialogs.h"
#include "foundation/window_context.h"
#include "models/addressbook/ab_model.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_file_model.h"
#include "models/files/file_model.h"
#include "models/addressbook/group_model.h"
#include "models/input/input_model.h"
#include "models/addressbook/peer_tab_model.h"
#include "models/cm/server_model.h"
#include "models/account/user_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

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
    peerTabModel = std::make_unique<PeerTabModel>(&ctx);
    abModel = std::make_unique<AbModel>(self);
    // What the address books tell the user (a failed password-hash update) is a toast over the
    // bundle's window.
    QObject::connect(abModel.get(), &AbModel::toast, this, [this](const QString& text, bool error) {
        // Only a std::exception from showing the toast is caught and logged here.
        try {
            dialogManager().showToast(text, error);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Failed to show a toast: " + QString::fromUtf8(e.what());
        }
    });
    groupModel = std::make_unique<GroupModel>(self);
    qualityMonitorModel = std::make_unique<QualityMonitorModel>(self);
    recordingModel = std::make_unique<RecordingModel>(self);
    inputModel = std::make_unique<InputModel>(self);
    elevationModel = std::make_unique<ElevationModel>();
    cmFileModel = std::make_unique<CmFileModel>(self);
    textureModel = std::make_unique<TextureModel>(self);
}

FFI::~FFI() = default;

BundleDialogs& FFI::dialogManager() {
    // The first call makes the manager and later calls reuse it; hasDialogManager lets callers
    // check without making one.
    if (!_dialogManager) _dialogManager = BundleDialogs::make(_ctx);
    return *_dialogManager;
}

// ---- Closing ----

QCoro::Task<> setCanvasConfig(WindowContext* ctxRaw, QUuid sessionId, double xCursor, double yCursor, double xCanvas,
                              double yCanvas, double scale, int currentDisplay) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    // Sent as one compact JSON object holding the six values.
    const QJsonObject canvas{{QStringLiteral("xCursor"), xCursor},   {QStringLiteral("yCursor"), yCursor},
                             {QStringLiteral("xCanvas"), xCanvas},   {QStringLiteral("yCanvas"), yCanvas},
                             {QStringLiteral("scale"), scale},       {QStringLiteral("currentDisplay"), currentDisplay}};
    co_await ctx->core().sessionSetUiOption(sessionId,
                                                 QString::fromUtf8(QJsonDocument(canvas).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> FFI::close(bool closeSession) {
    QPointer<FFI> self(this);
    QPointer<WindowContext> ctx(&_ctx);
    // closed is set before any await, so stream items that arrive during the close are dropped.
    closed = true;
    chatModel->close();
    if (imageModel->image().has_value()) {
        // The cursor is stored relative to the display origin: a cursor at x 1930 with origin 1920
        // stores 10.
        co_await setCanvasConfig(ctx, sessionId, cursorModel->x - cursorModel->displayOriginX,
                                 cursorModel->y - cursorModel->displayOriginY, canvasModel->x, canvasModel->y,
                                 canvasModel->scale, ffiModel->pi.currentDisplay);
        if (!self) co_return;
    }
    co_await imageModel->update(std::nullopt);
    if (!self) co_return;
    cursorModel->clear();
    ffiModel->clear();
    canvasModel->clear();
    inputModel->resetModifiers();
    // Without closeSession, or once the window is gone, the core session stays open.
    if (closeSession && ctx) {
        co_await ctx->core().sessionClose(sessionId);
        if (!self) co_return;
    }
    qDebug().noquote() << QStringLiteral("model ") + id + QStringLiteral(" closed");
    // id is emptied last, after every await has finished.
    id.clear();
}
