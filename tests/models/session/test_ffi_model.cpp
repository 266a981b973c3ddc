// The session event dispatch, peer information and displays, permissions and the per-peer shared
// states, on a scripted core.
#include "await_task.h"
#include "log_capture.h"
#include "window_core_script.h"

#include "foundation/window_context.h"
#include "models/addressbook/ab_model.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_file_model.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/files/file_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/session/shared_states.h"
#include "ui/window_context_builder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>

namespace {

// The peer under whom every shared state, the bundle and the chat in these tests are registered.
const QString kPeer = QStringLiteral("123456789");

// Invalid JSON gives an empty object here, since the document is then null.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A window on a scripted core with one remote-desktop bundle whose peer states are registered.
struct Session {
    WindowCoreScript script;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    SharedStatesToken states;
    // Returned by the scripted toggle query, but only for the "privacy-mode" option.
    bool privacyToggle = false;
    // One entry per "session_set_size" call, holding every argument after the first.
    QList<QVariantList> setSizes;

    // The version goes straight into pi.version, so a test can present an old peer without sending
    // a peer_info event.
    explicit Session(const QString& version = QStringLiteral("1.3.0")) {
        ScriptedKestrine& k = script.kestrine;
        k.script("main_load_recent_peers", QVariant());
        k.script("is_support_multi_ui_session", false);
        k.script("peer_get_default_sessions_count", 1);
        k.script("session_get_option", QVariant());
        k.script("session_get_toggle_option_sync", [this](const QVariantList& a) -> QVariant {
            return a.value(1).toString() == QLatin1String("privacy-mode") ? privacyToggle : false;
        });
        // Packs up to three dot-separated parts in base 1000, with missing parts counting as 0:
        // "1.3.0" gives (1·1000 + 3)·1000 + 0 = 1003000, and "1.1.9" gives 1001009.
        k.script("version_to_number", [](const QVariantList& a) -> QVariant {
            const QStringList parts = a.value(0).toString().split('.');
            qint64 n = 0;
            for (int i = 0; i < 3; ++i) n = n * 1000 + parts.value(i).toLongLong();
            return n;
        });
        k.script("session_is_keyboard_mode_supported", true);
        k.script("session_get_keyboard_mode", QStringLiteral("map"));
        k.script("session_set_keyboard_mode", QVariant());
        // a.mid(1) drops the first argument, leaving display index, width and height as
        // peerInfoSizesEveryShownDisplay compares them.
        k.script("session_set_size", [this](const QVariantList& a) -> QVariant {
            setSizes << a.mid(1);
            return QVariant();
        });
        k.script("session_get_use_all_my_displays_for_the_remote_session", QVariant());
        k.script("session_switch_display", QVariant());
        k.script("session_switch_sides", QVariant());
        k.script("main_get_connect_status", QStringLiteral("{}"));
        // The core is set before buildWindowContext, and the peer's shared states and connection
        // type are registered before the bundle is built.
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ctx.desktopType = DesktopType::remote;
        // The token is kept so lateDisposalRemovesOnlyItsOwn can move it out and remove these
        // states itself.
        states = openPeerSharedStates(ctx, kPeer);
        ConnectionTypeState::init(ctx.registry(), kPeer);
        ffi = std::make_unique<FFI>(ctx);
        ffi->ffiModel->pi.version = version;
    }

    void dispatch(const QJsonObject& evt) {
        // Each call starts a fresh listener for this session id and peer, then runs its handler on
        // the single event to completion.
        auto handler = ffi->ffiModel->startEventListener(ffi->sessionIdText(), kPeer);
        testawait::run(handler(evt));
        // Delivers queued work the handler left behind. Some checks still need QTRY for results
        // that arrive later.
        QCoreApplication::processEvents();
    }
};

// "displays" and "features" are JSON text inside the event rather than nested arrays. features
// turns privacy_mode on, which peerInfoSizesEveryShownDisplay checks.
QString peerInfo(const char* displays, const char* current = "0") {
    const QJsonObject evt{{"name", "peer_info"}, {"version", "1.3.0"}, {"platform", "Windows"}, {"hostname", "h"},
                          {"username", "u"}, {"sas_enabled", "false"}, {"current_display", current},
                          {"displays", QString::fromLatin1(displays)},
                          {"features", QString::fromLatin1(QJsonDocument(QJsonObject{{"privacy_mode", 1}}).toJson())},
                          {"resolutions", "[]"}};
    return QString::fromUtf8(QJsonDocument(evt).toJson(QJsonDocument::Compact));
}

}  // namespace

class TestFfiModel : public QObject {
    Q_OBJECT

    // What the table's rows look at after their event.
    static QString probe(Session& s, const QString& what) {
        FFI& f = *s.ffi;
        InstanceRegistry& r = s.ctx.registry();
        // Pairs the model's flag with the peer's shared state, so a row sees both move together.
        if (what == "keyboard") return QString("%1/%2").arg(f.ffiModel->keyboard()).arg(KeyboardEnabledState::find(r, kPeer)->value());
        if (what == "permissions") return QStringList(f.ffiModel->permissions().keys()).join(',');
        if (what == "fingerprint") return FingerprintState::find(r, kPeer)->value();
        if (what == "blockInput") return QString::number(BlockInputState::find(r, kPeer)->value());
        if (what == "connection") {
            ConnectionType* t = ConnectionTypeState::find(r, kPeer);
            // For example "secure|_relay" when the event says secure "true" and direct "false".
            return t->secure.value() + "|" + t->direct.value();
        }
        if (what == "chat") {
            // Blocks until the chat model has taken every pending message, so the search below
            // sees them.
            QCoro::waitFor(f.chatModel->receivedAll());
            // The newest message of the newest thread, as "connection id:text".
            const QList<MessageKey> keys = f.chatModel->keys();
            for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
                const MessageBody* body = f.chatModel->thread(*key);
                if (body && !body->chatMessages.isEmpty())
                    return QString("%1:%2").arg(key->connId).arg(body->chatMessages.first().text);
            }
            return QString();
        }
        if (what == "voice") return QString::number(int(f.chatModel->voiceCallStatus.value()));
        if (what == "fileRefresh") return QString::number(f.fileModel->refreshCount);
        if (what == "quality") return f.qualityMonitorModel->data.speed.value_or(QString());
        // The count shows whether the event cached cursor data: cursor_data adds one entry,
        // cursor_id adds none.
        if (what == "cursorId") return f.cursorModel->id + "/" + QString::number(f.ffiModel->cachedPeerData.cursorDataList.size());
        if (what == "cursorPos") return QString("%1,%2/%3").arg(f.cursorModel->x).arg(f.cursorModel->y).arg(RemoteCursorMovedState::find(r, kPeer)->value());
        if (what == "elevation") return QString::number(f.elevationModel->portableServiceRunning);
        if (what == "serverElevation") return QString::number(f.serverModel->showElevation);
        if (what == "clipboard") return QGuiApplication::clipboard()->text();
        // Display count, current display index and whether peer info is set.
        if (what == "displays") return QString("%1 %2 %3").arg(f.ffiModel->pi.displays.size()).arg(f.ffiModel->pi.currentDisplay).arg(f.ffiModel->pi.isSet.value());
        if (what == "viewOnly") return QString::number(f.ffiModel->viewOnly);
        if (what == "privacy") return PrivacyModeState::find(r, kPeer)->value();
        if (what == "texture") return QString("%1/%2").arg(f.ffiModel->waitForFirstImage.value()).arg(f.ffiModel->isRefreshing);
        return "unknown probe " + what;
    }

private Q_SLOTS:
    void eventTable_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        // "false" clears the model's keyboard flag and the shared state together.
        QTest::newRow("permission withheld") << R"({"name":"permission","keyboard":"false"})" << "keyboard" << "0/0";
        // A permission for another key leaves the keyboard at its default of on.
        QTest::newRow("permission other key keeps keyboard") << R"({"name":"permission","clipboard":"false"})" << "keyboard" << "1/1";
        // Neither the "name" key nor the empty key is taken as a permission, so only "audio"
        // remains.
        QTest::newRow("permission skips name and empty key") << R"({"name":"permission","":"true","audio":"true"})" << "permissions" << "audio";
        QTest::newRow("fingerprint") << R"({"name":"fingerprint","fingerprint":"ab:cd"})" << "fingerprint" << "ab:cd";
        QTest::newRow("fingerprint absent") << R"({"name":"fingerprint"})" << "fingerprint" << "";
        QTest::newRow("block input on") << R"({"name":"update_block_input_state","input_state":"on"})" << "blockInput" << "1";
        QTest::newRow("connection ready") << R"({"name":"connection_ready","secure":"true","direct":"false"})" << "connection" << "secure|_relay";
        // A client-mode message is filed under connection id -1.
        QTest::newRow("chat client mode") << R"({"name":"chat_client_mode","text":"hi"})" << "chat" << "-1:hi";
        // A message of a connection that the server model does not list is not filed.
        QTest::newRow("chat server mode unlisted client") << R"({"name":"chat_server_mode","id":"7","text":"yo"})" << "chat" << "";
        // An id that is not a number files nothing.
        QTest::newRow("chat server mode bad id") << R"({"name":"chat_server_mode","id":"x","text":"yo"})" << "chat" << "";
        QTest::newRow("voice call waiting") << R"({"name":"on_voice_call_waiting"})" << "voice" << "1";
        // Only the connection manager takes an incoming call; a session window keeps its state.
        QTest::newRow("voice call incoming in a session") << R"({"name":"on_voice_call_incoming"})" << "voice" << "0";
        // One finished job refreshes the file model exactly once.
        QTest::newRow("job done refreshes") << R"({"name":"job_done","id":"1"})" << "fileRefresh" << "1";
        QTest::newRow("quality") << R"({"name":"update_quality_status","speed":"3kb/s"})" << "quality" << "3kb/s";
        QTest::newRow("cursor data") << R"({"name":"cursor_data","id":"5"})" << "cursorId" << "5/1";
        QTest::newRow("cursor id") << R"({"name":"cursor_id","id":"6"})" << "cursorId" << "6/0";
        // x arrives as text and y as a number; both are read, and the moved state is set.
        QTest::newRow("cursor position") << R"({"name":"cursor_position","x":"10","y":20})" << "cursorPos" << "10,20/1";
        QTest::newRow("portable service") << R"({"name":"portable_service_running","running":"true"})" << "elevation" << "1";
        QTest::newRow("show elevation") << R"({"name":"show_elevation","show":"true"})" << "serverElevation" << "1";
        // Surrounding spaces are kept, so the content is not trimmed.
        QTest::newRow("clipboard") << R"({"name":"clipboard","content":"  copied  "})" << "clipboard" << "  copied  ";
        // Two displays with current display "1" give count 2, index 1 and isSet 1.
        QTest::newRow("peer info") << peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":1024}])", "1") << "displays" << "2 1 1";
        // A name outside the table leaves peer info untouched.
        QTest::newRow("unknown name") << R"({"name":"no_such_event"})" << "displays" << "0 0 0";
        QTest::newRow("view only") << R"({"name":"sync_peer_option","k":"view-only","v":true})" << "viewOnly" << "1";
        // Only a JSON bool counts; the string "true" is ignored.
        QTest::newRow("view only not a bool") << R"({"name":"sync_peer_option","k":"view-only","v":"true"})" << "viewOnly" << "0";
        // "Y" sets both waitForFirstImage and isRefreshing. eventTable clears the first
        // beforehand, so its 1 comes from this event.
        QTest::newRow("use texture render") << R"({"name":"use_texture_render","v":"Y"})" << "texture" << "1/1";
    }
    void eventTable() {
        QFETCH(QString, event);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        Session s;
        // Cleared so that the texture row shows the event turning it back on.
        s.ffi->ffiModel->waitForFirstImage.set(false);
        // Chat rows look for their message under this id.
        s.ffi->id = kPeer;  // the session's peer, under whom its chat is filed
        s.dispatch(QJsonDocument::fromJson(event.toUtf8()).object());
        // QTRY because some handlers finish through the event loop after dispatch returns.
        QTRY_COMPARE(TestFfiModel::probe(s, probe), expected);
    }

    void viewOnlyIgnoredForOldPeers() {
        // "1.1.9" packs to 1001009 with the scripted conversion above.
        Session s(QStringLiteral("1.1.9"));
        s.dispatch(json(R"({"name":"sync_peer_option","k":"view-only","v":true})"));
        QCOMPARE(s.ffi->ffiModel->viewOnly, false);
        // The remote cursor is not shown for an old peer's view-only option either.
        QCOMPARE(ShowRemoteCursorState::find(s.ctx.registry(), kPeer)->value(), false);
    }

    void privacyModeDefaultsToMag() {
        Session s;
        s.privacyToggle = true;
        // The event names no implementation; with the toggle on, the state falls back to the mag
        // one.
        s.dispatch(json(R"({"name":"update_privacy_mode"})"));
        QTRY_COMPARE(PrivacyModeState::find(s.ctx.registry(), kPeer)->value(), QString("privacy_mode_impl_mag"));
    }

    void globalModelsTakeTheirEvents() {
        Session s;
        // A second bundle on the same context becomes the global one, which takes
        // connection-manager file events.
        auto global = std::make_shared<FFI>(s.ctx);
        s.ctx.setGlobalFfi(global);
        // The inner JSON text carries connId 4, which names the job table checked below.
        s.dispatch(QJsonObject{{"name", "cm_file_transfer_log"}, {"create_dir", R"({"connId":4,"id":1,"path":"/a"})"}});
        QVERIFY(global->cmFileModel->jobTable(4));
        // The session's own bundle gets nothing from this event.
        QVERIFY(!s.ffi->cmFileModel->jobTable(4));
        // Outside the main window the address-book hash is ignored, and without "hash" everywhere.
        // The address book answers by saving its cache (it holds no book here).
        ScriptedKestrine& k = s.script.kestrine;
        k.script("main_get_local_option", QString());
        k.script("main_save_ab", QVariant());
        s.dispatch(json(R"({"name":"sync_peer_hash_password_to_personal_ab","id":"p","hash":"h"})"));
        // A fixed wait, since an absent save cannot be awaited; it gives any queued save a chance
        // to show before the count is checked.
        QTest::qWait(20);
        QCOMPARE(k.callCount("main_save_ab"), 0);
        s.ctx.desktopType = DesktopType::main;
        // In the main window, but with no hash: still no save.
        s.dispatch(json(R"({"name":"sync_peer_hash_password_to_personal_ab","id":"p"})"));
        QTest::qWait(20);
        QCOMPARE(k.callCount("main_save_ab"), 0);
        s.dispatch(json(R"({"name":"sync_peer_hash_password_to_personal_ab","id":"p","hash":"h"})"));
        // In the main window with a hash, exactly one save follows.
        QTRY_COMPARE(k.callCount("main_save_ab"), 1);
    }

    void everyNameOfTheTableIsKnown() {
        const QStringList names = FfiModel::handledEventNames();
        // The table lists 46 names, starts with "msgbox" and ends with "use_texture_render".
        QCOMPARE(names.size(), 46);
        QCOMPARE(names.first(), QString("msgbox"));
        QCOMPARE(names.last(), QString("use_texture_render"));
        // A set as large as the list means no name appears twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }

    void displayIndexOutOfRangeChangesNothing_data() {
        QTest::addColumn<QString>("event");
        // With two displays, valid indices are only 0 and 1. These rows give 5, -3, none and 9.
        QTest::newRow("switch_display past the end") << R"({"name":"switch_display","display":"5","x":"0","y":"0","width":"800","height":"600"})";
        QTest::newRow("switch_display negative") << R"({"name":"switch_display","display":"-3","width":"800","height":"600"})";
        QTest::newRow("switch_display no index") << R"({"name":"switch_display","width":"800"})";
        QTest::newRow("follow_current_display past the end") << R"({"name":"follow_current_display","display_idx":"9"})";
    }
    void displayIndexOutOfRangeChangesNothing() {
        QFETCH(QString, event);
        Session s;
        // Sets up two displays with display 0 current, the state each row must leave unchanged.
        s.dispatch(QJsonDocument::fromJson(peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":1024}])").toUtf8()).object());
        QTRY_VERIFY(s.ffi->ffiModel->pi.isSet.value());
        const QList<PeerDisplay> before = s.ffi->ffiModel->pi.displays.items();
        s.dispatch(QJsonDocument::fromJson(event.toUtf8()).object());
        QCOMPARE(s.ffi->ffiModel->pi.displays.items(), before);
        QCOMPARE(s.ffi->ffiModel->pi.currentDisplay, 0);
        QCOMPARE(CurrentDisplayState::find(s.ctx.registry(), kPeer)->value(), 0);
        // The direct switch refuses the index too.
        s.ffi->ffiModel->switchToNewDisplay(2, s.ffi->sessionIdText(), kPeer);
        QCOMPARE(s.ffi->ffiModel->pi.currentDisplay, 0);
        // A valid index is taken, and the peer's shared current display follows it.
        s.ffi->ffiModel->switchToNewDisplay(1, s.ffi->sessionIdText(), kPeer);
        QCOMPARE(s.ffi->ffiModel->pi.currentDisplay, 1);
        QCOMPARE(CurrentDisplayState::find(s.ctx.registry(), kPeer)->value(), 1);
    }

    void peerInfoSizesEveryShownDisplay() {
        Session s;
        // Current display "-1" is sent with scales 150 and 80.
        s.dispatch(QJsonDocument::fromJson(peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080,"scale":150},{"x":1920,"y":0,"width":1280,"height":1024,"scale":80}])", "-1").toUtf8()).object());
        QTRY_VERIFY(s.ffi->ffiModel->pi.isSet.value());
        QCOMPARE(s.ffi->ffiModel->pi.displays.at(0).scale, 1.5);
        // A scale of 80 reads as 1.0, not 0.8.
        QCOMPARE(s.ffi->ffiModel->pi.displays.at(1).scale, 1.0);
        QCOMPARE(s.ffi->ffiModel->pi.primaryDisplay, -1);
        // The union spans x from 0 to 1920 + 1280 = 3200 and height up to 1080.
        QCOMPARE(s.ffi->ffiModel->rect, std::optional<QRectF>(QRectF(0, 0, 3200, 1080)));
        // One size call per display, each carrying index, width and height.
        QCOMPARE(s.setSizes, (QList<QVariantList>{{qint64(0), qint64(1920), qint64(1080)}, {qint64(1), qint64(1280), qint64(1024)}}));
        QCOMPARE(s.ffi->ffiModel->pi.features.privacyMode, true);
    }

    // Each display's size is divided by its whole scale (2880x1620 at 150 % covers 1920x1080),
    // never by the scale rounded down to a whole number.
    void globalRectDividesByTheWholeScale() {
        Session s;
        s.dispatch(QJsonDocument::fromJson(peerInfo(R"([{"x":0,"y":0,"width":2880,"height":1620,"scale":150},{"x":1920,"y":0,"width":2400,"height":1350,"scale":125}])").toUtf8()).object());
        QTRY_VERIFY(s.ffi->ffiModel->pi.isSet.value());
        // The second display gives 2400 / 1.25 = 1920 by 1350 / 1.25 = 1080 and starts at x 1920,
        // so the union is 3840 × 1080.
        QCOMPARE(s.ffi->ffiModel->globalDisplaysRect(), std::optional<QRectF>(QRectF(0, 0, 1920 + 1920, 1080)));
    }

    // A display size of 0 or below is refused where the peer's displays are read: the display
    // keeps its place in the list (the peer's display indices count it) with the default size,
    // the log says why, and the rest of the peer's information is taken as it came.
    void displaySizesNotAboveZeroAreRefused_data() {
        QTest::addColumn<QString>("event");  // after a "peer_info" of a 1920x1080 and a 1280x1024 display
        QTest::addColumn<QSize>("second");   // the second display's size then
        QTest::addColumn<QString>("logged");
        // The refused width takes 1080, as the expected size shows, while the valid height 1024 is
        // kept.
        QTest::newRow("peer_info, width 0")
            << peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":0,"height":1024}])")
            << QSize(1080, 1024) << "Failed to read the peer's display width: 0 is not above 0";
        // The refused height takes 720, and the width 1280 is kept.
        QTest::newRow("peer_info, height -5")
            << peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":-5}])")
            << QSize(1280, 720) << "Failed to read the peer's display height: -5 is not above 0";
        // 1 × 1 is above zero, so it is taken and nothing is logged.
        QTest::newRow("peer_info, 1 x 1")
            << peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1,"height":1}])") << QSize(1, 1) << "";
        // Both sides are refused, giving 1080 × 720. The row checks only the height line.
        QTest::newRow("sync_peer_info, 0 x 0")
            << QString::fromUtf8(QJsonDocument(QJsonObject{{"name", "sync_peer_info"},
                                                           {"displays", R"([{"width":1920,"height":1080},{"x":1920,"width":0,"height":0}])"}})
                                     .toJson(QJsonDocument::Compact))
            << QSize(1080, 720) << "Failed to read the peer's display height: 0 is not above 0";
        // The switch's width is refused, while its height of 600 is taken.
        QTest::newRow("switch_display, width -5")
            << R"({"name":"switch_display","display":"1","x":"1920","y":"0","width":"-5","height":"600"})" << QSize(1080, 600)
            << "Failed to read the peer's display width: -5 is not above 0";
    }
    void displaySizesNotAboveZeroAreRefused() {
        QFETCH(QString, event);
        QFETCH(QSize, second);
        QFETCH(QString, logged);
        Session s;
        // This 1920x1080 and 1280x1024 pair is the starting point that every row replaces or
        // updates.
        s.dispatch(QJsonDocument::fromJson(peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":1024}])").toUtf8()).object());
        QTRY_VERIFY(s.ffi->ffiModel->pi.isSet.value());
        LogCapture log;
        s.dispatch(QJsonDocument::fromJson(event.toUtf8()).object());
        const PeerInfo& pi = s.ffi->ffiModel->pi;
        QCOMPARE(pi.displays.size(), 2);
        QCOMPARE(QSize(pi.displays.at(0).width, pi.displays.at(0).height), QSize(1920, 1080));
        QCOMPARE(QSize(pi.displays.at(1).width, pi.displays.at(1).height), second);
        // The second display keeps its x of 1920 even when its size is refused.
        QCOMPARE(pi.displays.at(1).x, 1920.0);
        if (!logged.isEmpty()) QVERIFY2(!log.linesStartingWith(logged).isEmpty(), qPrintable(log.lines().join('\n')));
        // The hostname from the first peer_info is still there, so the rest of the information was
        // kept.
        QCOMPARE(pi.hostname, QString("h"));
        QVERIFY(pi.isSet.value());
        // Every size sent to the core has a width and a height above zero.
        for (const QVariantList& size : s.setSizes) QVERIFY(size.value(1).toLongLong() > 0 && size.value(2).toLongLong() > 0);
    }

    // Numbers from the peer past every range (a sanitizer build stops at a cast that does not
    // fit): each is refused with a log line or left out, and the session keeps a sane state.
    void hugeNumbersFromThePeerAreRefused_data() {
        QTest::addColumn<QString>("displays");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("logged");
        const QString plain = R"([{"x":0,"y":0,"width":1920,"height":1080},{"x":1920,"y":0,"width":1280,"height":1024}])";
        // An index of 1e300 is refused with a log line.
        QTest::newRow("follow a display past the range") << plain << R"({"name":"follow_current_display","display_idx":1e300})"
                                                         << "Failed to follow the current display";
        QTest::newRow("switch to a display past the range") << plain << R"({"name":"switch_display","display":"1e300"})"
                                                            << "Failed to switch display";
        // No log line is required here; the finite-coordinate check below must still hold.
        QTest::newRow("switch with coordinates past the range")
            << plain << R"({"name":"switch_display","display":"0","x":"1e308","y":"NaN","width":"800","height":"600"})" << "";
        // The union of these two displays is wider than any int, so reading its width logs a
        // failure.
        QTest::newRow("a union wider than any int")
            << R"([{"x":-1e300,"y":0,"width":1920,"height":1080},{"x":1e300,"y":0,"width":1920,"height":1080,"scale":1e308}])"
            << R"({"name":"follow_current_display","display_idx":0})" << "Failed to read the display width";
    }
    void hugeNumbersFromThePeerAreRefused() {
        QFETCH(QString, displays);
        QFETCH(QString, event);
        QFETCH(QString, logged);
        LogCapture log;
        Session s;
        // Current display "-1" is sent; the next line sets it to 0 before the row's event.
        s.dispatch(QJsonDocument::fromJson(peerInfo(displays.toUtf8().constData(), "-1").toUtf8()).object());
        QTRY_VERIFY(s.ffi->ffiModel->pi.isSet.value());
        s.ffi->ffiModel->pi.currentDisplay = 0;
        s.dispatch(QJsonDocument::fromJson(event.toUtf8()).object());
        (void)s.ffi->ffiModel->globalDisplaysRect();
        const int w = s.ffi->canvasModel->getDisplayWidth();
        // The canvas width must come out as a usable non-negative number.
        QVERIFY(w >= 0);
        if (!logged.isEmpty()) QVERIFY2(!log.linesStartingWith(logged).isEmpty(), qPrintable(log.lines().join('\n')));
        // After the row's event the current index must still point at a listed display.
        QVERIFY(s.ffi->ffiModel->pi.isValidIndex(s.ffi->ffiModel->pi.currentDisplay));
        for (const PeerDisplay& d : s.ffi->ffiModel->pi.displays.items()) QVERIFY(std::isfinite(d.x) && std::isfinite(d.y));
        for (const QVariantList& size : s.setSizes) QVERIFY(size.value(1).toLongLong() >= 0);
    }

    // With keys from the view ("Input source 2") the session picks "map"; the input model must
    // follow the core's mode even though it first read the mode before the choice was made.
    void inputModelFollowsTheChosenKeyboardMode() {
        Session s;
        s.script.inputSource = QStringLiteral("Input source 2");
        QString mode;
        // Answers null until the mode is set, then the set value, so the input model's first read
        // sees no mode.
        s.script.kestrine.script("session_get_keyboard_mode", [&mode](const QVariantList&) -> QVariant {
            return mode.isEmpty() ? QVariant() : QVariant(mode);
        });
        s.script.kestrine.script("session_set_keyboard_mode", [&mode](const QVariantList& a) -> QVariant {
            mode = a.value(1).toString();
            return QVariant();
        });
        s.dispatch(QJsonDocument::fromJson(peerInfo(R"([{"x":0,"y":0,"width":1920,"height":1080}])").toUtf8()).object());
        // The session chose "map" and passed it to the core.
        QTRY_COMPARE(mode, QStringLiteral("map"));
        // The input model then takes the core's mode, read after the choice.
        QTRY_COMPARE(s.ffi->inputModel->keyboardMode, QStringLiteral("map"));
    }

    void resolutionsSortLargestFirst() {
        // The 0-width entry is dropped, and entries sort by width then height, largest first, so
        // 1920x1200 comes before 1920x1080.
        const auto list = parseResolutions(R"({"resolutions":[{"width":1920,"height":1080},{"width":1280,"height":720},{"width":0,"height":5},{"width":1920,"height":1200}]})");
        QVERIFY(list);
        QCOMPARE(*list, (QList<Resolution>{{1920, 1200}, {1920, 1080}, {1280, 720}}));
        // Text that is not JSON gives an empty optional rather than an empty list.
        QVERIFY(!parseResolutions("not json"));
    }

    void twoBundlesHaveDistinctSessionIds() {
        Session s;
        // Two bundles on one context each get their own random (version 4) UUID.
        FFI a(s.ctx), b(s.ctx);
        QVERIFY(a.sessionId != b.sessionId);
        QCOMPARE(a.sessionId.version(), QUuid::Random);
        // Each model carries its own bundle's id in text form.
        QCOMPARE(a.ffiModel->sessionId, a.sessionIdText());
        QCOMPARE(b.ffiModel->sessionId, b.sessionIdText());
    }

    // A repeated request for a peer whose tab is open leaves the live session's states alone.
    void repeatedRequestKeepsTheLiveStates() {
        Session s;
        // An open tab keyed by the peer marks a live session for that peer.
        DesktopTabController tabs(DesktopTabType::remoteScreen, &s.ctx);
        s.ctx.setTabController(&tabs);
        TabInfo tab;
        tab.key = kPeer;
        tab.label = kPeer;
        tabs.add(tab);
        InstanceRegistry& r = s.ctx.registry();
        BlockInputState::find(r, kPeer)->set(true);
        CurrentDisplayState::find(r, kPeer)->set(1);
        FingerprintState::find(r, kPeer)->set("ab");
        Observable<bool>* block = BlockInputState::find(r, kPeer);

        SharedStatesToken second = openPeerSharedStates(s.ctx, kPeer);
        // The peer's tab is open, so the second open registers nothing and returns an empty token.
        QVERIFY(second.isEmpty());
        // Same object, not a replacement, so anything observing it is kept.
        QCOMPARE(BlockInputState::find(r, kPeer), block);
        QCOMPARE(block->value(), true);
        QCOMPARE(CurrentDisplayState::find(r, kPeer)->value(), 1);
        QCOMPARE(FingerprintState::find(r, kPeer)->value(), QString("ab"));
        // The page that was built for nothing goes: it removes nothing.
        QCOMPARE(second.removeFrom(r), 0);
        QVERIFY(BlockInputState::find(r, kPeer));
        // tabs is destroyed before s, so the context is cleared of the pointer first.
        s.ctx.setTabController(nullptr);
    }

    // Removal goes by identity: the late disposal of an old page never removes a newer page's
    // states or bundle.
    void lateDisposalRemovesOnlyItsOwn() {
        Session s;
        InstanceRegistry& r = s.ctx.registry();
        auto oldBundle = std::make_shared<FFI>(s.ctx);
        // The old page's bundle and its state token stand in the registry first.
        r.putShared<FFI>(kPeer, oldBundle);
        SharedStatesToken oldStates = std::move(s.states);

        // The old tab closed; a new one for the same peer opened before the old page was gone.
        auto newBundle = std::make_shared<FFI>(s.ctx);
        // The new bundle replaces the old one under the same peer key.
        r.putShared<FFI>(kPeer, newBundle);
        SharedStatesToken newStates = openPeerSharedStates(s.ctx, kPeer);
        BlockInputState::find(r, kPeer)->set(true);

        // The old bundle no longer stands under the key, so nothing is removed.
        QVERIFY(!r.removeIfSame(kPeer, oldBundle));
        // The old token's states were replaced by the new open, so removing through it removes
        // nothing.
        QCOMPARE(oldStates.removeFrom(r), 0);
        QCOMPARE(r.find<FFI>(kPeer), newBundle.get());
        QCOMPARE(BlockInputState::find(r, kPeer)->value(), true);

        QVERIFY(r.removeIfSame(kPeer, newBundle));
        // The new token removes 10 entries, including the peer's zoom-cursor option.
        QCOMPARE(newStates.removeFrom(r), 10);
        QVERIFY(!BlockInputState::find(r, kPeer));
        QVERIFY(!PeerBoolOption::find(r, kZoomCursorOption, kPeer));
    }

    void initResetsButPrivacyModeAndConnectionTypeStay() {
        Session s;
        InstanceRegistry& r = s.ctx.registry();
        PrivacyModeState::find(r, kPeer)->set("impl");
        UnreadChatCountState::find(r, kPeer)->set(3);
        KeyboardEnabledState::find(r, kPeer)->set(false);
        ConnectionTypeState::find(r, kPeer)->setSecure(false);
        // Reset runs in the same order a session uses: shared states first, then the connection
        // type.
        initSharedStates(r, kPeer);
        ConnectionTypeState::init(r, kPeer);
        QCOMPARE(PrivacyModeState::find(r, kPeer)->value(), QString("impl"));
        // The unread count returns to 0 and the keyboard to enabled, while the privacy mode set
        // above stays.
        QCOMPARE(UnreadChatCountState::find(r, kPeer)->value(), 0);
        QCOMPARE(KeyboardEnabledState::find(r, kPeer)->value(), true);
        // The secure flag set to false survives the connection type's init, which still reports it
        // as not valid.
        QCOMPARE(ConnectionTypeState::find(r, kPeer)->secure.value(), QString("insecure"));
        QVERIFY(!ConnectionTypeState::find(r, kPeer)->isValid());
        removeSharedStates(r, kPeer);
        // The second removal finds nothing registered and changes nothing.
        removeSharedStates(r, kPeer);  // nothing registered: nothing happens
        QVERIFY(!PrivacyModeState::find(r, kPeer));
        // The connection type is left, because removeSharedStates does not cover it.
        QVERIFY(ConnectionTypeState::find(r, kPeer));
    }

    void recordingNeedsASingleDisplay() {
        Session s;
        s.script.kestrine.script("session_record_status", QVariant());
        s.script.kestrine.script("session_record_screen", QVariant());
        // -1 means no single display is current, so the toggle refuses before asking the core
        // anything.
        s.ffi->ffiModel->pi.currentDisplay = -1;
        testawait::run(s.ffi->recordingModel->toggle());
        QCOMPARE(s.ffi->recordingModel->recording, false);
        QCOMPARE(s.script.kestrine.callCount("session_record_status"), 0);
    }

    // The model checks the peer's permission itself: a denied recording never starts, and one
    // that runs can still be stopped after the peer withdrew it.
    void recordingFollowsThePeersPermission() {
        Session s;
        s.script.kestrine.script("session_record_status", QVariant());
        s.script.kestrine.script("session_record_screen", QVariant());
        s.script.kestrine.script("session_refresh", QVariant());
        // Every version converts to 1 here.
        s.script.kestrine.script("version_to_number", QVariant(qint64(1)));
        s.ffi->ffiModel->pi.currentDisplay = 0;
        // With permission denied, the toggle does not start and the core is never asked.
        s.ffi->ffiModel->permissions().insert("recording", false);
        testawait::run(s.ffi->recordingModel->toggle());
        QCOMPARE(s.ffi->recordingModel->recording, false);
        QCOMPARE(s.script.kestrine.callCount("session_record_status"), 0);

        s.ffi->ffiModel->permissions().insert("recording", true);
        testawait::run(s.ffi->recordingModel->toggle());
        QCOMPARE(s.ffi->recordingModel->recording, true);
        // Withdrawing permission while recording still lets the toggle stop it. The last status
        // call passes false.
        s.ffi->ffiModel->permissions().insert("recording", false);
        testawait::run(s.ffi->recordingModel->toggle());
        QCOMPARE(s.ffi->recordingModel->recording, false);
        QCOMPARE(s.script.kestrine.calls("session_record_status").last().args.value(1).toBool(), false);
    }

    void elevationFollowsThePeer_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("sas");
        QTest::addColumn<bool>("canElevate");
        // Only Windows without SAS can elevate, across these three rows.
        QTest::newRow("windows") << "Windows" << false << true;
        QTest::newRow("windows with sas") << "Windows" << true << false;
        QTest::newRow("linux") << "Linux" << false << false;
    }
    void elevationFollowsThePeer() {
        QFETCH(QString, platform);
        QFETCH(bool, sas);
        QFETCH(bool, canElevate);
        PeerInfo pi;
        pi.platform = platform;
        pi.sasEnabled = sas;
        ElevationModel m;
        m.portableServiceRunning = true;
        m.onPeerInfo(pi);
        QCOMPARE(m.canElevate, canElevate);
        // Each row's peer info clears the running flag that was set before it.
        QCOMPARE(m.portableServiceRunning, false);
    }
};

QTEST_MAIN(TestFfiModel)
#include "test_ffi_model.moc"
