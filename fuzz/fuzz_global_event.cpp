// Global event dispatch by name: event texts from the core's global stream, read by the window's
// link (PlatformFFI::handleGlobalEvent) and passed to the named handlers or, when none takes
// them, to the model bundle's fallback (the incoming-client events of ServerModel). The window
// is a connection-manager window on a scripted core.
//
// Input: event texts, one per line; each input starts from a fresh window.
//
// Checks: every text is read or refused with a log line, never a crash; the named handler runs
// exactly for events of its name; the client list stays consistent (unique ids, one tab each).
#include "fuzz_support.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/desktop_tab_controller.h"
#include "models/model.h"
#include "models/native_model.h"
#include "models/server_model.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <qcoro/qcorotask.h>

namespace {

const QString kNamed = QStringLiteral("fuzz_named");

struct Window {
    Window() {
        ctx.desktopType = DesktopType::cm;
        core.script(QStringLiteral("option_synced"), false);
        ctx.setCore(&core);
        platform = std::make_shared<PlatformFFI>(ctx);
        ctx.setPlatform(platform);
        platform->registerEventHandler(kNamed, QStringLiteral("fuzz"), [this](QJsonObject) -> QCoro::Task<> {
            ++namedRuns;
            co_return;
        });
        ffi = std::make_unique<FFI>(ctx);
        QCoro::waitFor(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()));
    }
    ~Window() {
        ffi.reset();
        QCoreApplication::processEvents();
    }

    ScriptedKestrine core;
    WindowContext ctx;
    std::shared_ptr<PlatformFFI> platform;
    std::unique_ptr<FFI> ffi;
    int namedRuns = 0;
};

void checkClients(ServerModel& server) {
    QSet<qint64> ids;
    for (const Client& c : server.clients()) {
        fuzz::check(!ids.contains(c.id), QStringLiteral("client %1 listed twice").arg(c.id));
        ids.insert(c.id);
    }
    fuzz::check(server.tabController().length() == server.clients().size(),
                QStringLiteral("%1 tabs for %2 clients").arg(server.tabController().length()).arg(server.clients().size()));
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
        const int before = window.namedRuns;
        QCoro::waitFor(window.platform->handleGlobalEvent(QString::fromUtf8(line)));
        QCoreApplication::processEvents();
        fuzz::check(window.namedRuns == before + (isNamed(line) ? 1 : 0),
                    QStringLiteral("the named handler ran %1 times for: %2").arg(window.namedRuns - before).arg(QString::fromUtf8(line)));
        checkClients(*window.ffi->serverModel);
    }
    return 0;
}
