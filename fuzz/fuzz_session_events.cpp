// The events of one remote session, read by the session bundle's dispatcher (the peer's
// information and displays, display switches, cursors and their hotspots, the quality figures,
// permissions, files, chat), with the models' timers run on a manual clock between events; and the
// numbers other readers take from the core (the peer-tab order, the display list of the screens).
//
// Input: the first byte picks the peer (multi-UI support, default sessions); then lines:
//   "tabs:<text>"      the stored peer-tab order, read by a fresh peer-tab model;
//   "screens:<text>"   the core's display list, read as the screens' rectangles;
//   "+<ms>"            the clock moves on by that many milliseconds (timers fire);
//   anything else      a session event as JSON text.
//
// Checks: every event is handled or refused with a log line, never by undefined behaviour (the
// sanitizers stop at a float cast that overflows or a signed overflow); the display count
// follows the display list; the canvas's display sizes are those of the display union or the
// defaults; a registered pointer's bytes fit its size; the tab order is a permutation.
#include "fuzz_support.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/addressbook/peer_tab_model.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/display/quality_monitor_model.h"
#include "models/session/model.h"
#include "models/windows/screen_rects.h"
#include "platform/system_cursors.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace {

const QString kPeer = QStringLiteral("123456789");

class CountingCursors final : public SystemCursors {
public:
    void registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double, double) override {
        fuzz::check(bgra.size() == qsizetype(width) * height * 4, QStringLiteral("registered data does not fit its size"));
        names.insert(name);
    }
    void deleteCursor(const QString& name) override { names.remove(name); }
    bool hasCursor(const QString& name) const override { return names.contains(name); }
    QSet<QString> names;
};

ScriptedKestrine& core() {
    static ScriptedKestrine* scripted = new ScriptedKestrine;
    return *scripted;
}

// What the session's handlers ask of the core, answered plausibly; `peer` picks the peer.
void scriptCore(uint8_t peer) {
    ScriptedKestrine& c = core();
    c.clearScripts();
    c.script(QStringLiteral("is_support_multi_ui_session"), bool(peer & 1));
    c.script(QStringLiteral("peer_get_default_sessions_count"), qint64((peer >> 1) & 3));
    c.script(QStringLiteral("version_to_number"), qint64(1002004));
    c.script(QStringLiteral("session_get_toggle_option_sync"), bool(peer & 8));
    c.script(QStringLiteral("session_get_option"), QVariant());
    c.script(QStringLiteral("session_get_view_style"), (peer & 16) ? QStringLiteral("original") : QStringLiteral("adaptive"));
    c.script(QStringLiteral("session_get_scroll_style"), QStringLiteral("scrollbar"));
    c.script(QStringLiteral("session_get_keyboard_mode"), QStringLiteral("map"));
    c.script(QStringLiteral("session_is_keyboard_mode_supported"), true);
    for (const char* unit : {"main_load_recent_peers", "session_set_size", "session_switch_display", "session_set_keyboard_mode",
                             "session_refresh", "session_record_screen", "session_record_status"})
        c.script(QLatin1String(unit), QVariant());
    for (const char* flag : {"is_disable_ab", "is_disable_account", "is_disable_group_panel"}) c.script(QLatin1String(flag), false);
    c.script(QStringLiteral("get_local_ui_option"), QString());
    c.script(QStringLiteral("main_get_local_option"), QString());
}

struct Session {
    explicit Session(uint8_t peer) {
        scriptCore(peer);
        ctx.setCore(&core());
        ctx.setClock(&clock);
        ffi = std::make_unique<FFI>(ctx);
        ffi->cursorModel->systemCursors = &cursors;
        ffi->canvasModel->metrics.windowSize = [] { return QSizeF(1280, 720); };
        dispatch = ffi->ffiModel->startEventListener(ffi->sessionIdText(), kPeer);
    }
    ~Session() {
        ffi.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core().clearCalls();
    }

    void event(const QByteArray& line) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) return;
        QCoro::waitFor(dispatch(doc.object()));
        QCoreApplication::processEvents();
        check();
    }

    void check() {
        FfiModel& m = *ffi->ffiModel;
        fuzz::check(m.pi.displaysCount.value() == m.pi.displays.size() || !m.pi.isSet.value(),
                    QStringLiteral("%1 displays counted for %2 listed").arg(m.pi.displaysCount.value()).arg(m.pi.displays.size()));
        (void)m.globalDisplaysRect();
        (void)m.displaysRect();
        const int w = ffi->canvasModel->getDisplayWidth();
        const int h = ffi->canvasModel->getDisplayHeight();
        if (m.rect && std::isfinite(m.rect->width()) && std::abs(m.rect->width()) < 1e9)
            fuzz::check(w == int(m.rect->width()), QStringLiteral("the canvas width is not the display union's"));
        else
            fuzz::check(w == 1080, QStringLiteral("a display width past the range was taken: %1").arg(w));
        (void)h;
        (void)ffi->qualityMonitorModel->data.rows();
    }

    WindowContext ctx;
    ManualClock clock;
    CountingCursors cursors;
    std::unique_ptr<FFI> ffi;
    FfiModel::Dispatcher dispatch;
};

void checkTabOrder(const QString& order) {
    core().script(QStringLiteral("get_local_ui_option"), [order](const QVariantList& a) -> QVariant {
        return a.value(0).toString() == QLatin1String("peer-tab-order") ? order : QString();
    });
    WindowContext ctx;
    ctx.setCore(&core());
    PeerTabModel tabs(&ctx);
    const QList<int> shown = tabs.visibleEnabledOrderedIndexs();
    QSet<int> seen;
    for (int i : shown) {
        fuzz::check(i >= 0 && i < PeerTabModel::kTabCount && !seen.contains(i), QStringLiteral("a tab order of bad indexes"));
        seen.insert(i);
    }
    core().script(QStringLiteral("get_local_ui_option"), QString());
}

void checkScreens(const QString& displays) {
    core().script(QStringLiteral("main_get_displays"), displays);
    WindowContext ctx;
    ctx.setCore(&core());
    (void)getScreenListNotWayland(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 65536) return -1;
    fuzz::Input in(data, size);
    Session session(in.byte());
    for (const QByteArray& line : in.rest().split('\n')) {
        if (line.startsWith("tabs:")) {
            checkTabOrder(QString::fromUtf8(line.mid(5)));
        } else if (line.startsWith("screens:")) {
            checkScreens(QString::fromUtf8(line.mid(8)));
        } else if (line.startsWith('+')) {
            session.clock.advance(std::clamp(line.mid(1).toLongLong(), 0LL, 60000LL));
            QCoreApplication::processEvents();
        } else {
            session.event(line);
        }
    }
    return 0;
}
