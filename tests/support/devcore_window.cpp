/*
 * Runs test windows over the development core library. All live DevcoreWindow objects share one
 * state folder and a live-window count kept in this file. The first window resets the core onto a
 * fresh folder, and the last one to go deletes it. Each window builds its context and waits for
 * the platform link to start. Static helpers look up the library's control functions by name to
 * read and clear the call log, inject events, script answers or errors, and reload the peer
 * configuration.
 */
#include "devcore_window.h"

#include <QJsonArray>

#include "../../devcore/devcore_control.h"
#include "await_task.h"
#include "bridge/core_library.h"
#include "foundation/window_context.h"
#include "models/windows/native_model.h"
#include "test_env.h"
#include "ui/window_context_builder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QTest>
#include <stdexcept>

namespace {
// Number of DevcoreWindow objects alive; gState lives exactly while it is above zero.
int gAlive = 0;
std::unique_ptr<QTemporaryDir> gState;

// Looks the symbol up on every call and throws when the loaded library does not export it.
template <typename Fn>
Fn control(const char* name) {
    auto fn = reinterpret_cast<Fn>(DevcoreWindow::library().resolve(name));
    if (!fn) throw std::runtime_error(std::string("the development core lacks ") + name);
    return fn;
}
}  // namespace

QLibrary& DevcoreWindow::library() { return corelib::open(testenv::devcoreDir()); }

DevcoreWindow::DevcoreWindow(std::optional<DesktopType> type, std::optional<int> windowId)
    : DevcoreWindow(Options{type, windowId, {}, {}}) {}

DevcoreWindow::DevcoreWindow(const Options& options) : _ctx(std::make_unique<WindowContext>()) {
    // Post-increment: only the window that raises the count from 0 resets the core.
    if (gAlive++ == 0) {
        gState = testenv::freshDevcoreState();
        control<devcore_reset_fn>(DEVCORE_RESET)(gState->path().toUtf8().constData());
    }
    _ctx->libraryDir = testenv::devcoreDir();
    _ctx->desktopType = options.type;
    _ctx->windowId = options.windowId;
    _ctx->bootArgs = options.bootArgs;
    try {
        // beforeInit may install its own platform; buildWindowContext fills in the context only
        // when it has not.
        if (options.beforeInit) options.beforeInit(*_ctx);
        if (!_ctx->hasPlatform()) buildWindowContext(*_ctx);
        PlatformFFI& ffi = _ctx->platform();
        // Blocks the test, spinning the event loop, until init finishes or the await helper's time
        // limit throws.
        testawait::run(ffi.init(appTypeOf(options.type)));
        if (!ffi.hasBind()) throw std::runtime_error("the platform link did not start");
    } catch (...) {
        _ctx.reset();
        if (--gAlive == 0) gState.reset();
        throw;
    }
}

DevcoreWindow::~DevcoreWindow() {
    _ctx.reset();
    if (--gAlive == 0) gState.reset();
}

PlatformFFI& DevcoreWindow::ffi() { return _ctx->platform(); }

Kestrine& DevcoreWindow::core() { return ffi().ffiBind(); }

// Empty while no window is alive.
QString DevcoreWindow::stateDir() { return gState ? gState->path() : QString(); }

int DevcoreWindow::injectEvent(const QString& appType, const QString& eventJson) {
    return control<devcore_inject_event_fn>(DEVCORE_INJECT_EVENT)(appType.toUtf8().constData(), eventJson.toUtf8().constData());
}

QList<QJsonObject> DevcoreWindow::callLog() {
    char* text = control<devcore_call_log_fn>(DEVCORE_CALL_LOG)();
    // A null text reads as an empty log. The text is copied before the core's own free function
    // releases it.
    const QByteArray lines(text ? text : "");
    control<devcore_free_text_fn>(DEVCORE_FREE_TEXT)(text);
    QList<QJsonObject> out;
    for (const QByteArray& line : lines.split('\n'))
        if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

QStringList DevcoreWindow::calledOperations() {
    QStringList ops;
    for (const QJsonObject& call : callLog()) ops << call.value(QStringLiteral("op")).toString();
    return ops;
}

QList<bool> DevcoreWindow::keysSent() {
    QList<bool> downs;
    for (const QJsonObject& call : callLog()) {
        const QString op = call.value(QStringLiteral("op")).toString();
        const QJsonArray args = call.value(QStringLiteral("args")).toArray();
        // The down flag is argument 2 of session_input_key and argument 5 of
        // session_handle_ui_key_event. A missing argument reads as undefined, which gives false.
        if (op == QLatin1String("session_input_key")) downs << args.at(2).toBool();
        else if (op == QLatin1String("session_handle_ui_key_event")) downs << args.at(5).toBool();
    }
    return downs;
}

void DevcoreWindow::clearCallLog() { control<devcore_clear_call_log_fn>(DEVCORE_CLEAR_CALL_LOG)(); }

void DevcoreWindow::scriptAnswer(const char* operation, const char* jsonValue) {
    if (control<devcore_script_answer_fn>(DEVCORE_SCRIPT_ANSWER)(operation, jsonValue) != 0)
        throw std::runtime_error("the scripted answer is not JSON");
}

void DevcoreWindow::scriptError(const char* operation, const char* message) {
    control<devcore_script_error_fn>(DEVCORE_SCRIPT_ERROR)(operation, "EXECUTE_SYNC", message, nullptr);
}

void DevcoreWindow::configurePeer(const QJsonObject& peer) {
    QFile file(stateDir() + QStringLiteral("/devcore.json"));
    // QVERIFY records a failure and returns from this void helper, so a failed open or lookup
    // skips the reload.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"app_name", "Dev Remote"}, {"peer", peer}}).toJson());
    file.close();
    auto reload = reinterpret_cast<devcore_reload_fn>(library().resolve(DEVCORE_RELOAD));
    QVERIFY(reload);
    reload();
}
