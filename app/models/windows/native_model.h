#pragma once
// PlatformFFI: a window's one link to the core library. `init` opens the library, creates the
// window's bridge, opens the global event stream and introduces the window to the core; then
// global events (JSON maps) go to the named handlers, or to the fallback callback when none
// takes them. One per window: ctx.get<PlatformFFI>().

#include "bridge/kestrine.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QByteArrayView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLibrary;
class WindowContext;

class PlatformFFI : public QObject {
    Q_OBJECT
public:
    // A handler of global events; it gets the whole event map.
    using EventHandler = std::function<QCoro::Task<>(QJsonObject)>;

    explicit PlatformFFI(WindowContext& ctx);
    ~PlatformFFI() override;

    // Opens the core and starts the link. Fails only when the library cannot be opened; every
    // later failure is logged ("initialize failed: ...") and leaves what was done.
    QCoro::Task<> init(QString appType);

    // The window's bridge. Throws BridgeError before init created it.
    Kestrine& ffiBind();
    bool hasBind() const { return _ffiBind != nullptr; }

    // True when added; false when the tag is already registered for the name (the first stays).
    bool registerEventHandler(const QString& name, const QString& tag, EventHandler handler);
    // A handler that only the core's own global event stream reaches (events that carry native
    // addresses of the core's process): tryHandle never runs it.
    bool registerCoreEventHandler(const QString& name, const QString& tag, EventHandler handler);
    // Runs the handlers registered for the event's "name", in order, each awaited; true when
    // at least one ran.
    QCoro::Task<bool> tryHandle(QJsonObject event);
    // The fallback for events no handler takes; the last call wins (an empty function clears it).
    QCoro::Task<> setEventCallback(EventHandler callback);
    // Reads one item of the global event stream (JSON text) and dispatches it; text that is not
    // a JSON object is logged and dropped.
    QCoro::Task<> handleGlobalEvent(QString text);

    QString translate(const QString& name, const QString& locale);
    void registerPixelbufferTexture(const QUuid& sessionId, qint64 display, qint64 pointer);
    void registerGpuTexture(const QUuid& sessionId, qint64 display, qint64 pointer);
    // Exists for other platforms: completes with false on the next turn.
    QCoro::Task<bool> invokeMethod(QString method, QVariant arguments = {});
    static int getWindowsTargetBuildNumber();

    // Frames: the byte size of the display's current frame (0: none), a view of it in the core's
    // memory (no copy; valid until nextRgba), and its release.
    qint64 getRgbaSize(const QUuid& sessionId, int display);
    std::optional<QByteArrayView> getRgba(const QUuid& sessionId, int display, qint64 size);
    void nextRgba(const QUuid& sessionId, int display);

    QString appType() const { return _appType; }
    QString documentsDir() const { return _documentsDir; }
    QString homeDir() const { return _homeDir; }

    // Where the documents folder comes from (tests replace it before init).
    std::function<QString()> documentsDirProvider;

    // The Windows build number read by the last init in this process (a process-wide value).
    static int windowsBuildNumber();

private:
    void openGlobalEventStream();

    WindowContext& _ctx;
    QString _documentsDir;
    QString _homeDir;
    struct Registered {
        QString tag;
        EventHandler handler;
        bool coreOnly = false;
    };
    bool addHandler(const QString& name, Registered registered);
    QCoro::Task<bool> runHandlers(QJsonObject event, bool fromCore);
    std::map<QString, std::vector<Registered>> _handlerRegistry;
    std::unique_ptr<Kestrine> _ffiBind;
    QString _appType;
    EventHandler _fallbackCallback;
    kestrine_get_rgba_fn _rgbaAccessor = nullptr;
    CoreStream<QString> _globalStream;
};

// Fetches a display's frame for an RGBA notice and always releases it: a zero size or a missing
// frame goes straight to nextRgba; otherwise `decode` gets the view, and nextRgba follows also
// when decoding fails (the failure is passed on).
void fetchRgbaFrame(PlatformFFI& ffi, const QUuid& sessionId, int display,
                    const std::function<void(QByteArrayView frame)>& decode);
