#pragma once
// The per-session model bundle `FFI` and the session models it holds. One bundle exists for every
// open outgoing session tab and one more per window as the window's global bundle (no session of
// its own). The bundle owns its session id and one instance of every model; member models that
// need the bundle hold a weak link (QPointer) and do nothing once it is gone.
//

#include "bridge/core_stream.h"
#include "bridge/event_to_ui.h"
#include "foundation/consts.h"
#include "foundation/observable.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/session/ffi_model.h"
#include "models/display/image_model.h"
#include "models/display/quality_monitor_model.h"
#include "models/session/recording_model.h"
#include "models/display/remote_window_coords.h"
#include "models/display/texture_model.h"

#include <QByteArrayView>
#include <QImage>
#include <QMap>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class WindowContext;
class ServerModel;
class ChatModel;
class FileModel;
class AbModel;
class GroupModel;
class UserModel;
class PeerTabModel;
class InputModel;
class CmFileModel;
class BundleDialogs;

// Stores the session's view state as its UI-only value "canvas".
QCoro::Task<> setCanvasConfig(WindowContext* ctx, QUuid sessionId, double xCursor, double yCursor, double xCanvas,
                              double yCanvas, double scale, int currentDisplay);

// The options of FFI::start.
struct FfiStartOptions {
    bool isFileTransfer = false;
    bool isPortForward = false;
    bool isRdp = false;
    std::optional<QString> switchUuid;
    std::optional<bool> forceRelay;
    std::optional<int> tabWindowId;  // the window a moved tab came from
    std::optional<int> display;
    std::optional<QList<int>> displays;
};

// The bundle.
class FFI : public QObject {
    Q_OBJECT
public:
    // With no session id a fresh version-4 id is made.
    explicit FFI(WindowContext& ctx, std::optional<QUuid> sessionId = std::nullopt);
    ~FFI() override;

    WindowContext& context() const { return _ctx; }

    QString id;                        // peer id; emptied by close()
    ConnType connType = ConnType::defaultConn;
    bool closed = false;
    QString lastNote;
    const QUuid sessionId;
    QString sessionIdText() const { return sessionId.toString(QUuid::WithoutBraces); }

    // Tagged overlay dialogs of this bundle (its session, or for a global bundle its window);
    // made on first use and kept for the bundle's life.
    BundleDialogs& dialogManager();
    bool hasDialogManager() const { return _dialogManager != nullptr; }

    std::unique_ptr<ImageModel> imageModel;
    std::unique_ptr<FfiModel> ffiModel;
    std::unique_ptr<CursorModel> cursorModel;
    std::unique_ptr<CanvasModel> canvasModel;
    std::unique_ptr<ServerModel> serverModel;
    std::unique_ptr<ChatModel> chatModel;
    std::unique_ptr<FileModel> fileModel;
    std::unique_ptr<UserModel> userModel;
    std::unique_ptr<PeerTabModel> peerTabModel;
    std::unique_ptr<AbModel> abModel;
    std::unique_ptr<GroupModel> groupModel;
    std::unique_ptr<QualityMonitorModel> qualityMonitorModel;
    std::unique_ptr<RecordingModel> recordingModel;
    std::unique_ptr<InputModel> inputModel;
    std::unique_ptr<ElevationModel> elevationModel;
    std::unique_ptr<CmFileModel> cmFileModel;
    std::unique_ptr<TextureModel> textureModel;

    // Marks the bundle closed, clears its models, stores the canvas state when a frame was shown
    // and, with closeSession, closes the core session.
    QCoro::Task<> close(bool closeSession = true);

    // Registers the session with the core, opens its stream and routes each item (events to the
    // dispatcher, frames to the image model, texture notices to the texture model). Returns
    // without waiting; at most once per bundle.
    void start(const QString& id, std::optional<bool> isSharedPassword = std::nullopt,
               std::optional<QString> password = std::nullopt, const FfiStartOptions& options = {});
    bool isStreaming() const { return _stream.isValid() && !_stream.isEnded(); }
    // Stream items handled so far (events, frames and notices that were not dropped).
    int handledItems() const { return _handledItems; }
    // The handling of one RGBA notice of `display`: fetch the frame (no copy), the first-frame
    // bookkeeping, and the image model, which copies it once and releases it exactly once.
    QCoro::Task<> onRgbaNotice(int display);
    bool gpuTextureAvailable = false;

    void login(const QString& osUsername, const QString& osPassword, const QUuid& sessionId, const QString& password,
               bool remember);
    void send2FA(const QUuid& sessionId, const QString& code, bool trustThisDevice);
    // Completes with false on this platform.
    QCoro::Task<bool> invokeMethod(QString method, QVariant arguments = {});
    // First-frame bookkeeping: closes the waiting dialog and runs the first-image callbacks once.
    QCoro::Task<> onEvent2UIRgba();

Q_SIGNALS:
    void streamEnded();

private:
    void onStreamItem(const EventToUI& item);
    static QCoro::Task<> handleItem(QPointer<FFI> self, EventToUI item);
    static QCoro::Task<> requestCachedData(QPointer<FFI> self);

    WindowContext& _ctx;
    std::unique_ptr<BundleDialogs> _dialogManager;
    CoreStream<EventToUI> _stream;
    FfiModel::Dispatcher _eventHandler;
    std::optional<int> _tabWindowId;
    std::optional<int> _display;
    bool _cachedDataRequested = false;
    bool _started = false;
    int _handledItems = 0;
};

// Sets the cursor model's display origin to the top left of the current displays (or 0, 0).
void initializeCursorAndCanvas(FFI& ffi);
// Dismisses the session's waiting-for-image dialog.
void clearWaitingForImage(BundleDialogs& dialogManager, const QString& sessionId);
