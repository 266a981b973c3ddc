#pragma once
// A test window whose PlatformFFI is initialised on the real development core through the real
// bridge. The first DevcoreWindow alive starts the core over with a fresh state folder (also set
// as KESTRINE_DEVCORE_DIR); windows made while it lives join it, so a test can open several
// windows over one core.
//
//   DevcoreWindow w;                               // a main window
//   DevcoreWindow remote(DesktopType::remote, 3);  // its global stream is "remote,3"
//   co_await / testawait::run(w.core().mainGetOption("key"));
//   w.injectEvent("main", R"({"name":"theme","dark":"true"})");

#include "bridge/kestrine.h"
#include "foundation/consts.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class PlatformFFI;
class QLibrary;
class WindowContext;

class DevcoreWindow {
public:
    struct Options {
        std::optional<DesktopType> type = DesktopType::main;
        std::optional<int> windowId;
        QStringList bootArgs;
        // Runs on the fresh context before the platform link starts (set a clock, fakes ...).
        std::function<void(WindowContext&)> beforeInit;
    };

    explicit DevcoreWindow(std::optional<DesktopType> type = DesktopType::main, std::optional<int> windowId = {});
    explicit DevcoreWindow(const Options& options);
    ~DevcoreWindow();
    DevcoreWindow(const DevcoreWindow&) = delete;
    DevcoreWindow& operator=(const DevcoreWindow&) = delete;

    WindowContext& ctx() { return *_ctx; }
    PlatformFFI& ffi();
    Kestrine& core();  // the window's bridge

    // The core's state folder of this test.
    static QString stateDir();
    static QLibrary& library();

    // Posts an event to every global stream of the application type; the number of streams.
    static int injectEvent(const QString& appType, const QString& eventJson);
    // The call log: one object per call, {"op": ..., "args": [...]}.
    static QList<QJsonObject> callLog();
    // The operations of the call log, in call order.
    static QStringList calledOperations();
    // The keys sent to the peer, named or raw, in call order: true for a key down, false for an up.
    static QList<bool> keysSent();
    // Writes devcore.json with the app name "Dev Remote" and this simulated peer, and reloads it.
    static void configurePeer(const QJsonObject& peer);
    static void clearCallLog();
    // Makes an operation answer the JSON value from now on.
    static void scriptAnswer(const char* operation, const char* jsonValue);
    // Makes an operation fail from now on (a synchronous one raises, an asynchronous one fails).
    static void scriptError(const char* operation, const char* message);

private:
    std::unique_ptr<WindowContext> _ctx;
};
