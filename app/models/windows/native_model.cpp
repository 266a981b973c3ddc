/*
 * Connects one window to the core library. init resolves the frame accessor, builds the window's
 * bridge and makes it the context's core, then installs the process-wide translator and opens the
 * global event stream, and finally introduces the device to the core in awaited steps. Each stream
 * item is parsed and passed to the handlers registered under its "name", or to the fallback
 * callback when none ran. Frames are read as views into the core's memory through the raw accessor
 * and released with nextRgba.
 */
#include "models/windows/native_model.h"

#include "bridge/core_library.h"
#include "bridge/kestrine_impl.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "bridge/native_info.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLibrary>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <atomic>

namespace {

// Shared by every PlatformFFI in the process; each init overwrites it, so the last init's reading
// wins.
std::atomic<int> gWindowsBuildNumber{0};

// The returned lookup holds only the library's address, so the QLibrary must outlive every bridge
// built from it.
KestrineWire::Lookup lookupIn(QLibrary& lib) {
    QLibrary* l = &lib;
    return [l](const char* name) { return reinterpret_cast<void*>(l->resolve(name)); };
}

// The process-wide translator calls the core's translate through a bridge of its own, so it
// never depends on a window that may close.
void installCoreTranslator(QLibrary& lib) {
    // Keyed by library address, so calling init on a second window with the same opened core
    // reuses the first bridge instead of creating another one.
    static QHash<QLibrary*, Kestrine*> bridges;  // one per opened core, kept for the process
    Kestrine* bridge = bridges.value(&lib);
    if (!bridge) {
        const int* instance = new int(0);  // the translator's own instance token
        bridge = KestrineImpl::create(lookupIn(lib), instance).release();
        bridges.insert(&lib, bridge);
    }
    // Any exception from the core is turned into the untranslated name, so a failing core shows
    // keys rather than breaking the caller.
    setCoreTranslator([bridge](const QString& name, const QString& locale) {
        try {
            return bridge->translate(name, locale);
        } catch (...) {
            return name;
        }
    });
}

}  // namespace

PlatformFFI::PlatformFFI(WindowContext& ctx) : _ctx(ctx) { documentsDirProvider = &native::documentsDirectory; }

// The context's core is cleared only while it still points at this object's bridge, so a core that
// another owner installed later is left alone.
PlatformFFI::~PlatformFFI() {
    if (_ffiBind && _ctx.hasCore() && &_ctx.core() == _ffiBind.get()) _ctx.setCore(nullptr);
}

int PlatformFFI::windowsBuildNumber() { return gWindowsBuildNumber.load(); }

int PlatformFFI::getWindowsTargetBuildNumber() { return native::windowsBuildNumber(); }

Kestrine& PlatformFFI::ffiBind() {
    if (!_ffiBind) throw BridgeError(QStringLiteral("Bad state: the core link of this window is not initialised"));
    return *_ffiBind;
}

QCoro::Task<> PlatformFFI::init(QString appType) {
    _appType = appType;
    // This call is outside the try block, so a failure to open the library propagates to the
    // caller of init, while every later failure is only logged.
    QLibrary& lib = corelib::open(_ctx.libraryDir);  // a failure here fails init
    qDebug().noquote() << QStringLiteral("initializing FFI ") + _appType;
    // Each co_await below may outlive this object; after it resumes, the guard is checked and the
    // coroutine stops before touching members.
    QPointer<PlatformFFI> self(this);
    try {
        _rgbaAccessor = reinterpret_cast<kestrine_get_rgba_fn>(lib.resolve(KESTRINE_RGBA_EXPORT));
        if (!_rgbaAccessor) throw BridgeError(QStringLiteral("Failed to lookup symbol '%1'").arg(QLatin1String(KESTRINE_RGBA_EXPORT)));
        try {
            _documentsDir = documentsDirProvider ? documentsDirProvider() : QString();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to get documents directory: ") + currentExceptionText();
        }
        // The context's core is set before the translator and the event stream, so that calls
        // through _ctx.core() made by them or by the frame methods reach this bridge.
        _ffiBind = KestrineImpl::create(lookupIn(lib), &_ctx);
        _ctx.setCore(_ffiBind.get());
        installCoreTranslator(lib);
        openGlobalEventStream();

        QString id = QStringLiteral("unknown");
        QString name = QStringLiteral("unknown");
        try {
            // The defaults stay "unknown" when reading the build number or the name throws; the
            // computer name also serves as the device id.
            gWindowsBuildNumber = getWindowsTargetBuildNumber();
            name = native::computerName();
            id = name;
        } catch (...) {
            qDebug().noquote() << QStringLiteral("get windows device info failed: ") + currentExceptionText();
        }
        qDebug().noquote() << QStringLiteral("_appType:%1,info1-id:%2,info2-name:%3,dir:%4").arg(_appType, id, name, _documentsDir);

        // Only a cm desktop runs cmInit, and it runs before the device id, name, home directory
        // and main init are sent, in that order.
        if (_ctx.desktopType == DesktopType::cm) {
            co_await _ffiBind->cmInit();
            if (!self) co_return;
        }
        co_await _ffiBind->mainDeviceId(id);
        if (!self) co_return;
        co_await _ffiBind->mainDeviceName(name);
        if (!self) co_return;
        co_await _ffiBind->mainSetHomeDir();
        if (!self) co_return;
        co_await _ffiBind->mainInit(_documentsDir);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("initialize failed: ") + currentExceptionText();
    }
}

void PlatformFFI::openGlobalEventStream() {
    QString type = _appType;
    // A remote window's stream type carries its window id, for example "remote,3"; a window
    // without an id becomes "remote,0".
    if (type == QLatin1String("remote")) type += QLatin1Char(',') + QString::number(_ctx.windowId.value_or(0));
    _globalStream = _ffiBind->startGlobalEventStream(type);
    // Each event in its own task, in arrival order; the tasks are not chained.
    _globalStream.listen([this](const QString& text) { spawn(handleGlobalEvent(text), QStringLiteral("handle a global event")); });
}

QCoro::Task<> PlatformFFI::handleGlobalEvent(QString text) {
    QPointer<PlatformFFI> self(this);
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Only the error and its offset are logged, never the event text; a non-object logs only
        // its byte size.
        if (error.error != QJsonParseError::NoError) throw BridgeError(error.errorString() + QStringLiteral(" at offset ") + QString::number(error.offset));
        if (!doc.isObject()) throw BridgeError(QStringLiteral("not a JSON object: a text of %1 bytes").arg(text.toUtf8().size()));
        const QJsonObject event = doc.object();
        const bool handled = co_await runHandlers(event, true);
        if (!self || handled) co_return;
        // The fallback is copied first, so a setEventCallback that runs while it is awaited does
        // not destroy the function being run.
        if (EventHandler fallback = _fallbackCallback) co_await fallback(event);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("json.decode fail(): ") + currentExceptionText();
    }
}

bool PlatformFFI::registerEventHandler(const QString& name, const QString& tag, EventHandler handler) {
    return addHandler(name, Registered{tag, std::move(handler), false});
}

bool PlatformFFI::registerCoreEventHandler(const QString& name, const QString& tag, EventHandler handler) {
    return addHandler(name, Registered{tag, std::move(handler), true});
}

bool PlatformFFI::addHandler(const QString& name, Registered registered) {
    qDebug().noquote() << QStringLiteral("registerEventHandler ") + name + QLatin1Char(' ') + registered.tag;
    // operator[] creates an empty list for a new name; a duplicate tag leaves the list unchanged
    // and returns false.
    std::vector<Registered>& handlers = _handlerRegistry[name];
    for (const Registered& r : handlers)
        if (r.tag == registered.tag) return false;
    handlers.push_back(std::move(registered));
    return true;
}

QCoro::Task<bool> PlatformFFI::tryHandle(QJsonObject event) { return runHandlers(std::move(event), false); }

QCoro::Task<bool> PlatformFFI::runHandlers(QJsonObject event, bool fromCore) {
    const QJsonValue name = event.value(QStringLiteral("name"));
    if (name.isUndefined() || name.isNull()) co_return false;
    // A non-string name is converted to text, so {"name": 5} looks up handlers under "5".
    auto it = _handlerRegistry.find(name.toVariant().toString());
    if (it == _handlerRegistry.end() || it->second.empty()) co_return false;
    // A copy: a handler that registers another one does not disturb this run.
    std::vector<Registered> handlers = it->second;
    // Events arriving through tryHandle drop the core-only handlers; when nothing else remains,
    // the result is false as if no handler existed.
    if (!fromCore) {
        const auto refused = std::erase_if(handlers, [](const Registered& r) { return r.coreOnly; });
        if (refused > 0)
            qDebug().noquote() << QStringLiteral("Failed to handle \"%1\": only the core's event stream reaches it")
                                      .arg(name.toVariant().toString());
        if (handlers.empty()) co_return false;
    }
    // Handlers run one after another; an exception from one skips the rest and propagates, and
    // handleGlobalEvent then logs it.
    for (const Registered& r : handlers) co_await r.handler(event);
    co_return true;
}

QCoro::Task<> PlatformFFI::setEventCallback(EventHandler callback) {
    _fallbackCallback = std::move(callback);
    co_return;
}

QString PlatformFFI::translate(const QString& name, const QString& locale) { return ffiBind().translate(name, locale); }

void PlatformFFI::registerPixelbufferTexture(const QUuid& sessionId, qint64 display, qint64 pointer) {
    _ctx.core().sessionRegisterPixelbufferTexture(sessionId, display, pointer);
}

void PlatformFFI::registerGpuTexture(const QUuid& sessionId, qint64 display, qint64 pointer) {
    _ctx.core().sessionRegisterGpuTexture(sessionId, display, pointer);
}

// Does nothing except wait one event-loop turn on a zero-length single-shot timer, so callers
// always get an asynchronous false.
QCoro::Task<bool> PlatformFFI::invokeMethod(QString method, QVariant arguments) {
    Q_UNUSED(method);
    Q_UNUSED(arguments);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await qCoro(timer).waitForTimeout();
    co_return false;
}

qint64 PlatformFFI::getRgbaSize(const QUuid& sessionId, int display) { return _ctx.core().sessionGetRgbaSize(sessionId, display); }

std::optional<QByteArrayView> PlatformFFI::getRgba(const QUuid& sessionId, int display, qint64 size) {
    if (!_rgbaAccessor || size < 0) return std::nullopt;
    // The accessor takes the id as text without braces; the QByteArray keeps it alive for the
    // duration of the call.
    const QByteArray id = sessionId.toString(QUuid::WithoutBraces).toUtf8();  // NUL-terminated, freed on every path
    const uint8_t* frame = _rgbaAccessor(id.constData(), display);
    if (!frame) return std::nullopt;
    // The view is not copied and its length is the caller's size, so it is valid only until
    // nextRgba for this display.
    return QByteArrayView(reinterpret_cast<const char*>(frame), size);
}

void PlatformFFI::nextRgba(const QUuid& sessionId, int display) { _ctx.core().sessionNextRgba(sessionId, display); }

// A zero or negative size, or a null frame, skips decode; the release then happens once at the
// end.
void fetchRgbaFrame(PlatformFFI& ffi, const QUuid& sessionId, int display, const std::function<void(QByteArrayView)>& decode) {
    // Released on every path, also when the size query or the decoding fails.
    try {
        const qint64 size = ffi.getRgbaSize(sessionId, display);
        if (size > 0) {
            if (const std::optional<QByteArrayView> frame = ffi.getRgba(sessionId, display, size)) decode(*frame);
        }
    } catch (...) {
        try {
            // An error from the release itself is swallowed here, so the rethrow passes on the
            // original failure.
            ffi.nextRgba(sessionId, display);
        } catch (...) {
        }
        throw;
    }
    ffi.nextRgba(sessionId, display);
}
