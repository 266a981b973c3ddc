#pragma once
// The per-session model bundle `FFI` and the session models it holds. One bundle exists for every
// open outgoing session tab and one more per window as the window's global bundle (no session of
// its own). The bundle owns its session id and one instance of every model; member models that
// need the bundle hold a weak link (QPointer) and do nothing once it is gone.
//
// The models here carry what the window shell reads today; the session subsystem completes them.

#include "foundation/consts.h"
#include "foundation/observable.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUuid>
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

// One display of the peer.
// (Named PeerDisplay: the X11 headers that Qt pulls in on Linux declare a global `Display`.)
struct PeerDisplay {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PeerDisplay&) const = default;
};

// The peer information of a session.
class PeerInfo {
public:
    // -1 while all displays are shown.
    int currentDisplay = 0;
    ObservableList<PeerDisplay> displays;
    QString username;  // the remote user's name
};

// Session state and event dispatch.
class FfiModel : public QObject {
    Q_OBJECT
public:
    FfiModel(QPointer<FFI> parent, const QString& sessionId);
    QString sessionId;
    PeerInfo pi;
    std::optional<QRect> rect;  // the current display's rectangle, when known
    bool waitForImageDialogShow = false;
    bool waitForFirstImage = true;

    // Makes the display the session's current one (right after the core switched it).
    void switchToNewDisplay(int display, const QString& sessionId, const QString& peerId, bool updateCursorPos = true);
    void clear();

    // Makes this model's event dispatcher the window's fallback for global events (the last one
    // installed wins).
    QCoro::Task<> updateEventListener(QString sessionId, QString peerId);
    // The dispatcher: hands the events of the bundle's models to them; false for other events.
    bool handleEvent(const QJsonObject& evt);

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};

// The current RGBA frame of a session.
class ImageModel : public QObject {
    Q_OBJECT
public:
    explicit ImageModel(QPointer<FFI> parent);
    const std::optional<QImage>& image() const { return _image; }
    // Sets (or with none, drops) the current frame.
    QCoro::Task<> update(std::optional<QImage> image);
    // Called with the peer id when the first frame arrives, in registration order.
    QList<std::function<void(const QString&)>> callbacksOnFirstImage;

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
    std::optional<QImage> _image;
};

// The remote cursor.
class CursorModel : public QObject {
    Q_OBJECT
public:
    explicit CursorModel(QPointer<FFI> parent);
    QString peerId;
    double x = 0;
    double y = 0;
    double displayOriginX = 0;
    double displayOriginY = 0;
    void updateDisplayOrigin(double x, double y, bool updateCursorPos = true);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};

// Scale and offsets of the session view.
class CanvasModel : public QObject {
    Q_OBJECT
public:
    explicit CanvasModel(QPointer<FFI> parent);
    QString peerId;
    double x = 0;
    double y = 0;
    double scale = 1.0;
    void clear();

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
};

class QualityMonitorModel : public QObject {
    Q_OBJECT
public:
    explicit QualityMonitorModel(QPointer<FFI> parent) : _parent(parent) {}
private:
    QPointer<FFI> _parent;
};

class RecordingModel : public QObject {
    Q_OBJECT
public:
    explicit RecordingModel(QPointer<FFI> parent) : _parent(parent) {}
private:
    QPointer<FFI> _parent;
};

class ElevationModel : public QObject {
    Q_OBJECT
public:
    ElevationModel() = default;
};

class TextureModel : public QObject {
    Q_OBJECT
public:
    explicit TextureModel(QPointer<FFI> parent) : _parent(parent) {}
    int currentDisplay = 0;
private:
    QPointer<FFI> _parent;
};

// The coordinates of one remote-desktop window as another window sees them.
struct RemoteWindowCoords {
    struct Canvas {
        double x = 0, y = 0, scale = 1, scrollX = 0, scrollY = 0;
        QString scrollStyle = QStringLiteral("scrollauto");
        double width = 0, height = 0;
    } canvas;
    double cursorOffsetX = 0, cursorOffsetY = 0;
    QRectF windowRect;
    QRectF remoteRect;
    QPointF relativeOffset;

    QJsonObject toJson() const;
    // Reads the JSON object form; none when a part is missing or not a number.
    static std::optional<RemoteWindowCoords> fromJson(const QJsonObject& json);
};

// Stores the session's view state as its UI-only value "canvas".
QCoro::Task<> setCanvasConfig(WindowContext* ctx, QUuid sessionId, double xCursor, double yCursor, double xCanvas,
                              double yCanvas, double scale, int currentDisplay);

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

private:
    WindowContext& _ctx;
    std::unique_ptr<BundleDialogs> _dialogManager;
};
