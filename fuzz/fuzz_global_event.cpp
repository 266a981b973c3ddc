// Global event dispatch by name: event texts from the core's global stream, read by the window's
// link (PlatformFFI::handleGlobalEvent) and passed to the named handlers or, when none takes
// them, to the model bundle's fallback (the incoming-client events of ServerModel). The window
// is a connection-manager window on a scripted core.
//
// Input: event texts, one per line; a line "clients:<text>" is the core's client list
// (cm_get_clients_state) read by ServerModel::updateClientState, and a line "+<ms>" moves the
// window's manual clock on (the models' timers: the status tick, the auto-minimise).
//
// Set-up: the scripted core is built once per process; its call log is cleared after each input.
// Everything an event can change (the model bundle, the context's registry with the plugin
// state, the models' timers) belongs to the window, so each input gets a fresh window, built on
// scripted answers (no exception per build), and takes it down with its timers and deferred
// deletes: an input frees what it allocated. Left behind, those deletes made libFuzzer suspect a
// leak after every input and run a full leak scan, which cost far more than the window.
//
// Checks: every text is read or refused with a log line, never a crash; the named handler runs
// exactly for events of its name; the client list stays consistent (unique ids, one tab each).
#include "fuzz_support.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/cm/server_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <qcoro/qcorotask.h>

namespace {

const QString kNamed = QStringLiteral("fuzz_named");

// The core of every window: it answers only "option_synced" once the window is built, so the
// calls that events make fail like a refusing core's.
ScriptedKestrine& core() {
    static ScriptedKestrine* scripted = new ScriptedKestrine;
    return *scripted;
}

// While the window is built, the core also answers what the models ask then: an unscripted call
// throws, and unwinding under the sanitizers costs more than the rest of the build.
void scriptCore(bool building) {
    ScriptedKestrine& c = core();
    c.clearScripts();
    c.script(QStringLiteral("option_synced"), false);
    if (!building) return;
    for (const char* flag : {"is_disable_ab", "is_disable_account", "is_disable_group_panel"}) c.script(QLatin1String(flag), false);
    c.script(QStringLiteral("get_local_ui_option"), QString());
    c.script(QStringLiteral("main_get_local_option"), QString());
}

struct Window {
    Window() {
        scriptCore(true);
        ctx.desktopType = DesktopType::cm;
        ctx.setCore(&core());
        ctx.setClock(&clock);
        platform = std::make_shared<PlatformFFI>(ctx);
        ctx.setPlatform(platform);
        platform->registerEventHandler(kNamed, QStringLiteral("fuzz"), [this](QJsonObject) -> QCoro::Task<> {
            ++namedRuns;
            co_return;
        });
        ffi = std::make_unique<FFI>(ctx);
        QCoro::waitFor(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()));
        scriptCore(false);
    }
    ~Window() {
        ffi.reset();
        // Tasks the input left running end now; the timers their models stopped are deleted
        // later by Qt, which needs the deferred deletes sent outside an event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core().clearCalls();
    }

    WindowContext ctx;
    ManualClock clock;
    std::shared_ptr<PlatformFFI> platform;
    std::unique_ptr<FFI> ffi;
    int namedRuns = 0;
};

void checkClients(ServerModel& server) {
    QSet<qint64> ids;
    for (const Client& c : server.clients()) {
        if (ids.contains(c.id)) fuzz::fail(QStringLiteral("client %1 listed twice").arg(c.id));
        ids.insert(c.id);
    }
    if (server.tabController().length() != server.clients().size())
        fuzz::fail(QStringLiteral("%1 tabs for %2 clients").arg(server.tabController().length()).arg(server.clients().size()));
}

bool isNamed(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() && doc.object().value(QStringLiteral("name")).toVariant().toString() == kNamed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 16384) return -1;
    Window window;
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith("clients:")) {
            core().script(QStringLiteral("cm_get_clients_state"), QString::fromUtf8(line.mid(8)));
            QCoro::waitFor(window.ffi->serverModel->updateClientState());
            core().unscript(QStringLiteral("cm_get_clients_state"));
            checkClients(*window.ffi->serverModel);
            continue;
        }
        if (line.startsWith('+')) {
            window.clock.advance(std::clamp(line.mid(1).toLongLong(), 0LL, 60000LL));
            QCoreApplication::processEvents();
            checkClients(*window.ffi->serverModel);
            continue;
        }
        const int before = window.namedRuns;
        QCoro::waitFor(window.platform->handleGlobalEvent(QString::fromUtf8(line)));
        QCoreApplication::processEvents();
        const int runs = window.namedRuns - before;
        if (runs != (isNamed(line) ? 1 : 0))
            fuzz::fail(QStringLiteral("the named handler ran %1 times for: %2").arg(runs).arg(QString::fromUtf8(line)));
        checkClients(*window.ffi->serverModel);
    }
    return 0;
}
