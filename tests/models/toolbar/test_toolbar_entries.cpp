// The toolbar's entry builders over the peer and permission cases: which entries, in which order,
// enabled or not, and what choosing one asks of the core.
#include "await_task.h"
#include "log_capture.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "models/toolbar/toolbar_entries.h"

#include <QtTest>

namespace {

// One peer id is used for the FFI and for every builder call. State registered under it is
// therefore what the entries read.
const QString kPeer = QStringLiteral("123456789");

// Records each dialog request as one line in log, so tests can compare which dialogs were asked
// for and in what order. clipboardText returns whatever a test puts in clipboard.
struct FakeDialogs : ToolbarDialogs {
    QStringList log;
    std::optional<QString> clipboard;
    std::function<void()> lastOnClosed;
    void showRequestElevation(const QString&) override { log << "elevation"; }
    void showSetOSAccount(const QString&) override { log << "os account"; }
    void showSetOSPassword(const QString&, bool login, std::optional<QString> password, std::function<void()> onClosed) override {
        // Logs only whether a password was passed, never its value. The onClosed callback is kept
        // so a test can close the dialog later.
        log << QStringLiteral("os password login=%1 password=%2").arg(login).arg(password ? "given" : "none");
        lastOnClosed = std::move(onClosed);
    }
    void showAudit() override { log << "audit"; }
    void showRestartRemoteDevice(const QString&, const QString&) override { log << "restart"; }
    void showConfirmSwitchSides(const QString&, const QString&) override { log << "switch sides"; }
    void showCustomImageQuality(const QString&, const QString&) override { log << "custom quality"; }
    // A message box is logged as type|title|text, which privacyModeNeedsTheFirstDisplay compares
    // exactly.
    void msgBox(const QString& type, const QString& title, const QString& text, const QString&) override { log << type + "|" + title + "|" + text; }
    void connect(const QString& peerId, const ConnectOptions& o) override {
        log << QStringLiteral("connect %1 file=%2 tcp=%3").arg(peerId).arg(o.isFileTransfer).arg(o.isTcpTunneling);
    }
    std::optional<QString> clipboardText() override { return clipboard; }
};

// A session of a scripted core whose options live in the fixture.
struct Session {
    // The scripted core and the context are declared before ffi, so they are built first and
    // destroyed last.
    ScriptedKestrine k;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    // Held shared because the builders take the dialogs as a shared_ptr.
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // toggles, userDefaults, options and the optionals below back the scripted answers. Tests
    // change these fields, and the core's replies follow at call time.
    QHash<QString, bool> toggles;
    QHash<QString, QString> userDefaults;
    QHash<QString, QString> options;
    std::optional<QString> reverseWheel, individualWindows, viewStyle, imageQuality;
    // By default every alternative codec is reported false.
    QString audit, alternatives = R"({"vp8":false,"av1":false,"h264":false,"h265":false})";
    qint64 sessions = 1;
    bool fileClipboard = false, multiUi = false;

    Session() {
        // The core is set on the context before the FFI is made, so the bundle is built against
        // the scripted core.
        ctx.setCore(&k);
        ffi = std::make_unique<FFI>(ctx);
        ffi->id = kPeer;
        // Each of three dotted parts counts 1000 times the next, so "1.2.4" gives 1002004. Missing
        // parts, and the empty version, give 0.
        k.script("version_to_number", [](const QVariantList& a) -> QVariant {
            const QStringList parts = a[0].toString().split('.');
            qint64 n = 0;
            for (int i = 0; i < 3; ++i) n = n * 1000 + (i < parts.size() ? parts[i].toLongLong() : 0);
            return n;
        });
        // The option name is the call's second argument. A toggle never set reads as false.
        k.script("session_get_toggle_option_sync", [this](const QVariantList& a) -> QVariant { return toggles.value(a[1].toString()); });
        k.script("session_toggle_option", [this](const QVariantList& a) -> QVariant {
            // Toggling flips the stored value, so the getter above sees the change straight away.
            toggles[a[1].toString()] = !toggles.value(a[1].toString());
            return {};
        });
        k.script("main_get_user_default_option", [this](const QVariantList& a) -> QVariant { return userDefaults.value(a[0].toString()); });
        // An absent stored value answers with an invalid QVariant, which differs from an empty
        // text. keyboardToggles relies on that difference.
        k.script("session_get_reverse_mouse_wheel_sync", [this](const QVariantList&) -> QVariant { return reverseWheel ? QVariant(*reverseWheel) : QVariant(); });
        k.script("session_set_reverse_mouse_wheel", QVariant());
        k.script("session_get_audit_server_sync", [this](const QVariantList&) -> QVariant { return audit; });
        k.script("peer_get_default_sessions_count", [this](const QVariantList&) -> QVariant { return sessions; });
        k.script("main_has_file_clipboard", [this](const QVariantList&) -> QVariant { return fileClipboard; });
        k.script("session_is_multi_ui_session", [this](const QVariantList&) -> QVariant { return multiUi; });
        k.script("session_get_option", [this](const QVariantList& a) -> QVariant {
            // An option not in the map also answers with an invalid QVariant.
            return options.contains(a[1].toString()) ? QVariant(options.value(a[1].toString())) : QVariant();
        });
        k.script("session_get_view_style", [this](const QVariantList&) -> QVariant { return viewStyle ? QVariant(*viewStyle) : QVariant(); });
        k.script("session_get_image_quality", [this](const QVariantList&) -> QVariant { return imageQuality ? QVariant(*imageQuality) : QVariant(); });
        k.script("session_alternative_codecs", [this](const QVariantList&) -> QVariant { return alternatives; });
        k.script("session_get_displays_as_individual_windows", [this](const QVariantList&) -> QVariant {
            return individualWindows ? QVariant(*individualWindows) : QVariant();
        });
        // These operations are answered with null and only recorded, so tests can read their
        // arguments through calls().
        for (const char* op : {"session_ctrl_alt_del", "session_lock_screen", "session_input_string", "session_input_os_password",
                               "session_set_view_style", "session_set_image_quality", "session_peer_option", "session_change_prefer_codec",
                               "session_toggle_privacy_mode", "session_toggle_virtual_display", "session_set_displays_as_individual_windows",
                               "session_refresh"}) {
            k.script(op, QVariant());
        }
        // Every session starts as a Windows peer at version 1.2.4 with no platform additions.
        setPeer("Windows", "1.2.4");
    }

    void setPeer(const QString& platform, const QString& version, QVariantMap additions = {}) {
        PeerInfo& pi = ffi->ffiModel->pi;
        pi.platform = platform;
        pi.version = version;
        pi.platformAdditions = additions;
    }
    void setDisplays(int count, int current) {
        QList<PeerDisplay> list;
        for (int i = 0; i < count; ++i) list << PeerDisplay{};
        // Both the display list and the observable count are set, because the builders may read
        // either.
        ffi->ffiModel->pi.displays.assign(list);
        ffi->ffiModel->pi.displaysCount.set(count);
        ffi->ffiModel->pi.currentDisplay = current;
    }
    // Turns each recorded call of op into its arguments from index 1 on, joined by commas. For
    // example, a virtual-display toggle with display 2 and true gives "2,true".
    QStringList calls(const char* op) const {
        QStringList out;
        for (const ScriptedCall& c : k.calls(op)) {
            QStringList args;
            for (int i = 1; i < c.args.size(); ++i) args << c.args[i].toString();
            out << args.join(',');
        }
        return out;
    }
};

template <typename Entry>
QString labelOf(const Entry& e) {
    // A text-menu label is its child's current text, so dynamic labels show their present value.
    // Dividers read as "---", and other entry types use label.
    if constexpr (std::is_same_v<Entry, TTextMenu>) return e.divider ? QStringLiteral("---") : e.child.current();
    else return e.label;
}

template <typename Entry>
QStringList labels(const QList<Entry>& entries) {
    QStringList out;
    for (const Entry& e : entries) out << labelOf(e);
    return out;
}

// An unknown label throws, which fails the test, instead of returning a reference to nothing.
template <typename Entry>
const Entry& entry(const QList<Entry>& entries, const QString& label) {
    for (const Entry& e : entries) {
        if (labelOf(e) == label) return e;
    }
    throw std::runtime_error(("no entry " + label).toStdString());
}

}  // namespace

class TestToolbarEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // osPasswordEditFlag is process-wide. It is cleared before each test so that one test's edit
    // does not skip typing in another.
    void init() { osPasswordEditFlag() = false; }

    void controls_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QVariantMap>("permissions");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<bool>("sas");
        QTest::addColumn<qint64>("sessions");
        QTest::addColumn<QString>("audit");
        QTest::addColumn<QStringList>("expected");
        const QVariantMap none;
        const QStringList tail{"---", "Restart remote device"};
        // With no permissions reported, everything counts as allowed.
        QTest::newRow("Windows without SAS, no keyboard permission reported")
            << "Windows" << "1.2.4" << none << false << false << qint64(1) << ""
            << QStringList{"Request Elevation", "OS Password", "Send clipboard keystrokes", "Transfer file", "TCP tunneling", "---",
                           "Restart remote device", "Insert Lock", "Block user input", "Switch Sides", "Refresh"};
        // keyboard false removes every entry that sends input or changes the peer's session. Only
        // transfer, tunnelling, restart and refresh remain.
        QTest::newRow("Windows, keyboard false")
            << "Windows" << "1.2.4" << QVariantMap{{"keyboard", false}} << false << false << qint64(1) << ""
            << QStringList{"Transfer file", "TCP tunneling", "---", "Restart remote device", "Refresh"};
        // View-only drops Insert Lock and Block user input but keeps OS Password. A non-empty
        // audit server adds Note.
        QTest::newRow("Linux, view-only, with audit server")
            << "Linux" << "1.2.4" << none << true << false << qint64(1) << "https://audit"
            << QStringList{"OS Password", "Send clipboard keystrokes", "Transfer file", "TCP tunneling", "Note", "---",
                           "Restart remote device", "Switch Sides", "Refresh"};
        // An empty version reads as 0. restart false removes Restart, and SAS brings Insert Ctrl +
        // Alt + Del.
        QTest::newRow("Mac with SAS, old version unknown")
            << "Mac OS" << "" << QVariantMap{{"restart", false}} << false << true << qint64(1) << ""
            << QStringList{"OS Password", "Send clipboard keystrokes", "Transfer file", "TCP tunneling", "---", "Insert Ctrl + Alt + Del",
                           "Insert Lock"};
        QTest::newRow("Android")
            << "Android" << "1.2.4" << none << false << false << qint64(1) << ""
            << QStringList{"OS Password", "Transfer file", "TCP tunneling", "---", "Insert Lock", "Refresh"};
        // Here Insert Ctrl + Alt + Del appears and Switch Sides does not, both below 1.2.0 and
        // with two sessions at 1.2.4, as in the next row.
        QTest::newRow("Linux below 1.2.0, two sessions to the peer, no block_input")
            << "Linux" << "1.1.9" << QVariantMap{{"block_input", false}} << false << false << qint64(2) << ""
            << QStringList{"OS Password", "Send clipboard keystrokes", "Transfer file", "TCP tunneling", "---", "Insert Ctrl + Alt + Del",
                           "Restart remote device", "Insert Lock", "Refresh"};
        QTest::newRow("Linux, two sessions")
            << "Linux" << "1.2.4" << none << false << false << qint64(2) << ""
            << QStringList{"OS Password", "Send clipboard keystrokes", "Transfer file", "TCP tunneling", "---", "Insert Ctrl + Alt + Del",
                           "Restart remote device", "Insert Lock", "Refresh"};
    }
    void controls() {
        QFETCH(QString, platform);
        QFETCH(QString, version);
        QFETCH(QVariantMap, permissions);
        QFETCH(bool, viewOnly);
        QFETCH(bool, sas);
        Session s;
        s.setPeer(platform, version);
        s.ffi->ffiModel->pi.sasEnabled = sas;
        s.ffi->ffiModel->viewOnly = viewOnly;
        // Permissions are written before the elevation model reads the peer info, and both happen
        // before the entries are built.
        for (auto it = permissions.cbegin(); it != permissions.cend(); ++it) s.ffi->ffiModel->permissions()[it.key()] = it.value().toBool();
        // The elevation model must have seen the peer info, or Request Elevation never appears.
        s.ffi->elevationModel->onPeerInfo(s.ffi->ffiModel->pi);
        QFETCH(qint64, sessions);
        QFETCH(QString, audit);
        s.sessions = sessions;
        s.audit = audit;
        const QList<TTextMenu> entries = toolbarControls(s.dialogs, kPeer, *s.ffi);
        QTEST(labels(entries), "expected");
        for (const TTextMenu& e : entries) {
            // Only OS Password carries a trailing edit action, and every listed entry is enabled.
            QCOMPARE(e.trailing.has_value(), labelOf(e) == "OS Password");
            QVERIFY(e.enabled());
        }
    }

    void elevationGoneOncePortableServiceRuns() {
        Session s;
        s.ffi->elevationModel->onPeerInfo(s.ffi->ffiModel->pi);
        QVERIFY(labels(toolbarControls(s.dialogs, kPeer, *s.ffi)).contains("Request Elevation"));
        // Once the portable service runs, the next build leaves Request Elevation out.
        s.ffi->elevationModel->portableServiceRunning = true;
        QVERIFY(!labels(toolbarControls(s.dialogs, kPeer, *s.ffi)).contains("Request Elevation"));
    }

    void controlActions() {
        Session s;
        s.setPeer("Linux", "1.2.4");
        const QList<TTextMenu> entries = toolbarControls(s.dialogs, kPeer, *s.ffi);
        entry(entries, "Insert Ctrl + Alt + Del").onPressed();
        entry(entries, "Insert Lock").onPressed();
        entry(entries, "Transfer file").onPressed();
        entry(entries, "TCP tunneling").onPressed();
        // With nothing on the clipboard the first press sends nothing. Only the second press
        // reaches the core, so exactly one input call is expected.
        entry(entries, "Send clipboard keystrokes").onPressed();  // nothing on the clipboard
        s.dialogs->clipboard = QStringLiteral("typed text");
        entry(entries, "Send clipboard keystrokes").onPressed();
        // The core calls may land after the press returns, so they are awaited with QTRY.
        QTRY_COMPARE(s.k.calls("session_ctrl_alt_del").size(), 1);
        QTRY_COMPARE(s.k.calls("session_lock_screen").size(), 1);
        QTRY_COMPARE(s.calls("session_input_string"), QStringList{"typed text"});
        // Transfer and tunnelling open new connections through the dialogs, not the core: first
        // file=1, then tcp=1.
        QCOMPARE(s.dialogs->log, (QStringList{"connect 123456789 file=1 tcp=0", "connect 123456789 file=0 tcp=1"}));
    }

    void blockInputLabelFlips() {
        Session s;
        // The block state is registered for this peer before the build, so the entry reads and
        // flips this observable.
        Observable<bool>* state = BlockInputState::create(s.ctx.registry(), kPeer);
        const QList<TTextMenu> entries = toolbarControls(s.dialogs, kPeer, *s.ffi);
        const TTextMenu& e = entry(entries, "Block user input");
        // The label is dynamic and follows the observable, so the same entry shows Block or
        // Unblock.
        QVERIFY(e.child.isDynamic());
        e.onPressed();
        QVERIFY(state->value());
        QCOMPARE(e.child.current(), QString("Unblock user input"));
        e.onPressed();
        QVERIFY(!state->value());
        QCOMPARE(e.child.current(), QString("Block user input"));
        // Each press flips the shared state and sends the matching option, block-input then
        // unblock-input.
        QTRY_COMPARE(s.calls("session_toggle_option"), (QStringList{"block-input", "unblock-input"}));
        // A later build reads the state again.
        state->set(true);
        // A fresh build reads the state as it now stands.
        QVERIFY(labels(toolbarControls(s.dialogs, kPeer, *s.ffi)).contains("Unblock user input"));
    }

    // The stored OS password is typed without a dialog and never logged; without one the dialog
    // asks for it; the edit icon's dialog makes the entry's next run only clear the flag.
    void osPassword() {
        Session s;
        const QList<TTextMenu> entries = toolbarControls(s.dialogs, kPeer, *s.ffi);
        const TTextMenu& e = entry(entries, "OS Password");
        LogCapture log;
        s.options["os-password"] = "hunter2-secret";
        // A stored password is typed straight in with no dialog. The log capture confirms that the
        // value is never printed.
        testawait::run(handleOsPasswordAction(s.ffi.get(), s.dialogs));
        QTRY_COMPARE(s.calls("session_input_os_password"), QStringList{"hunter2-secret"});
        QVERIFY(s.dialogs->log.isEmpty());
        QVERIFY(!log.lines().join('\n').contains("hunter2"));

        s.options.remove("os-password");
        testawait::run(handleOsPasswordAction(s.ffi.get(), s.dialogs));
        // With no stored password, the dialog is opened in login mode and is passed a password
        // argument.
        QCOMPARE(s.dialogs->log, QStringList{"os password login=1 password=given"});

        s.dialogs->log.clear();
        // The edit icon sets the flag and opens the dialog outside login mode, with no password.
        e.trailing->onPressed();
        QVERIFY(osPasswordEditFlag());
        QCOMPARE(s.dialogs->log, QStringList{"os password login=0 password=none"});
        s.options["os-password"] = "hunter2-secret";
        // While the flag is set, the action only clears it and types nothing, so the count stays
        // at 1.
        testawait::run(handleOsPasswordAction(s.ffi.get(), s.dialogs));
        QVERIFY(!osPasswordEditFlag());
        QCOMPARE(s.k.calls("session_input_os_password").size(), 1);  // skipped once
        // Closing the dialog leaves the flag clear.
        s.dialogs->lastOnClosed();
        QVERIFY(!osPasswordEditFlag());
    }

    void headlessPeerGetsOsAccount() {
        Session s;
        // A headless peer shows OS Account instead of OS Password, and both its press and its edit
        // icon open the account dialog.
        s.setPeer("Linux", "1.2.4", {{"headless", true}});
        const QList<TTextMenu> entries = toolbarControls(s.dialogs, kPeer, *s.ffi);
        const TTextMenu& e = entry(entries, "OS Account");
        e.onPressed();
        e.trailing->onPressed();
        QCOMPARE(s.dialogs->log, (QStringList{"os account", "os account"}));
    }

    void keyboardToggles_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<std::optional<QString>>("reverse");
        QTest::addColumn<QString>("userDefault");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("reverseOn");
        const QStringList common{"Reverse mouse wheel", "swap-left-right-mouse"};
        // On a Mac peer the swap-key entry comes first, ahead of the common entries.
        QTest::newRow("Mac: swap key offered") << "Mac OS" << false << std::optional<QString>("Y") << "" << (QStringList{"Swap control-command key"} + common) << true;
        // The reverse-wheel setting is resolved in order: a stored Y or N wins, and an absent or
        // empty stored value falls back to the user default. An empty default means off.
        QTest::newRow("no stored value: the user default") << "Windows" << false << std::optional<QString>() << "Y" << common << true;
        QTest::newRow("empty stored value: the user default") << "Windows" << false << std::optional<QString>("") << "Y" << common << true;
        QTest::newRow("empty user default: off") << "Windows" << false << std::optional<QString>() << "" << common << false;
        QTest::newRow("stored N wins over the default") << "Linux" << true << std::optional<QString>("N") << "Y" << common << false;
    }
    void keyboardToggles() {
        QFETCH(QString, platform);
        QFETCH(bool, viewOnly);
        QFETCH(std::optional<QString>, reverse);
        QFETCH(QString, userDefault);
        Session s;
        s.setPeer(platform, "1.2.4");
        s.ffi->ffiModel->viewOnly = viewOnly;
        s.reverseWheel = reverse;
        s.userDefaults["reverse_mouse_wheel"] = userDefault;
        // This entry's checked state comes from the toggle option of the same name.
        s.toggles["swap-left-right-mouse"] = true;
        const QList<TToggleMenu> t = toolbarKeyboardToggles(*s.ffi);
        QTEST(labels(t), "expected");
        QTEST(entry(t, "Reverse mouse wheel").checked(), "reverseOn");
        QVERIFY(entry(t, "swap-left-right-mouse").checked());
        // Every keyboard toggle is disabled when the session is view-only.
        for (const TToggleMenu& e : t) QCOMPARE(e.enabled(), !viewOnly);

        s.ffi->ffiModel->permissions()["keyboard"] = false;
        // Without the keyboard permission there are no keyboard toggles at all.
        QVERIFY(toolbarKeyboardToggles(*s.ffi).isEmpty());
    }

    void viewStyleAndQuality() {
        Session s;
        s.viewStyle = "adaptive";
        const QList<TRadioMenu> styles = testawait::run(toolbarViewStyle(s.ffi.get()));
        QCOMPARE(labels(styles), (QStringList{"Scale original", "Scale adaptive"}));
        // The selected style follows the core's stored view style.
        QVERIFY(!styles[0].selected() && styles[1].selected());
        styles[0].change(QStringLiteral("original"));
        // A change to nullopt is ignored, so only one set-style call reaches the core.
        styles[0].change(std::nullopt);
        QTRY_COMPARE(s.calls("session_set_view_style"), QStringList{"original"});

        // With no image quality reported, no radio is selected.
        s.imageQuality.reset();  // not reported: nothing selected
        const QList<TRadioMenu> q = testawait::run(toolbarImageQuality(kPeer, s.ffi.get(), s.dialogs));
        QCOMPARE(labels(q), (QStringList{"Good image quality", "Balanced", "Optimize reaction time", "Custom"}));
        for (const TRadioMenu& r : q) QVERIFY(!r.selected());
        q[1].change(q[1].value);
        // Choosing Custom both sets "custom" and opens the custom-quality dialog.
        q[3].change(q[3].value);
        QTRY_COMPARE(s.calls("session_set_image_quality"), (QStringList{"balanced", "custom"}));
        QCOMPARE(s.dialogs->log, QStringList{"custom quality"});
    }

    void codec_data() {
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("logged");
        // VP9 is always offered, and VP8, AV1, H264 and H265 appear only when reported true. Auto
        // comes first.
        QTest::newRow("vp8 and av1") << R"({"vp8":true,"av1":true,"h264":false,"h265":false})" << "vp9" << std::optional<QString>("VP9")
                                     << QStringList{"Auto", "VP8", "VP9", "AV1"} << false;
        // When the preference is auto, the Auto label names the running codec format.
        QTest::newRow("auto shows the running codec") << R"({"vp8":false,"av1":false,"h264":true,"h265":true})" << "auto"
                                                      << std::optional<QString>("VP9") << QStringList{"Auto (VP9)", "VP9", "H264", "H265"} << false;
        // With no alternative codec reported at all, there is no codec menu.
        QTest::newRow("all false") << R"({"vp8":false,"av1":false,"h264":false,"h265":false})" << "auto" << std::optional<QString>()
                                   << QStringList{} << false;
        QTest::newRow("all absent") << R"({})" << "auto" << std::optional<QString>() << QStringList{} << false;
        // A non-boolean value, or text that is not JSON, is logged with this prefix and gives no
        // menu.
        QTest::newRow("not a boolean") << R"({"vp8":true,"av1":"yes"})" << "auto" << std::optional<QString>() << QStringList{} << true;
        QTest::newRow("not JSON") << "vp8" << "auto" << std::optional<QString>() << QStringList{} << true;
    }
    void codec() {
        QFETCH(QString, available);
        QFETCH(QString, preference);
        QFETCH(std::optional<QString>, format);
        QFETCH(bool, logged);
        Session s;
        s.alternatives = available;
        s.options["codec-preference"] = preference;
        s.ffi->qualityMonitorModel->data.codecFormat = format;
        LogCapture log;
        const QList<TRadioMenu> radios = testawait::run(toolbarCodec(s.ffi.get()));
        QTEST(labels(radios), "expected");
        QCOMPARE(!log.linesStartingWith("Show Codec Preference err=").isEmpty(), logged);
        if (radios.isEmpty()) return;
        // Each radio's groupValue is the current preference. Choosing a radio stores
        // codec-preference as a peer option and then asks the core to change codec.
        QCOMPARE(radios.last().groupValue, preference);
        radios.last().change(radios.last().value);
        QTRY_COMPARE(s.k.calls("session_change_prefer_codec").size(), 1);
        QCOMPARE(s.calls("session_peer_option"), QStringList{"codec-preference," + radios.last().value});
    }

    void displayToggles_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<bool>("fileClipboard");
        QTest::addColumn<QVariantMap>("additions");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<QStringList>("expected");
        const QVariantMap none;
        // Below 1.2.4, file copy and paste is offered whatever this side reports.
        QTest::newRow("Windows 1.2.3: file copy whatever this side reports")
            << "Windows" << "1.2.3" << false << false << none << std::optional<QString>("VP9")
            << QStringList{"Show quality monitor", "Mute", "Enable file copy and paste", "Disable clipboard", "Lock after session end"};
        // From 1.2.4, file copy and paste needs this side's file clipboard and the peer's
        // has_file_clipboard, as this row and the next two show.
        QTest::newRow("1.2.4 without the peer's file clipboard")
            << "Windows" << "1.2.4" << false << true << none << std::optional<QString>("H264")
            << QStringList{"Show quality monitor", "Mute", "Disable clipboard", "Lock after session end"};
        // True color (4:4:4) appears only in this AV1 row.
        QTest::newRow("1.2.4 with file clipboard on both sides, AV1")
            << "Linux" << "1.2.4" << false << true << QVariantMap{{"has_file_clipboard", true}} << std::optional<QString>("AV1")
            << QStringList{"Show quality monitor", "Mute", "Enable file copy and paste", "Disable clipboard", "Lock after session end",
                           "True color (4:4:4)"};
        QTest::newRow("1.2.4 peer's file clipboard, not this side")
            << "Linux" << "1.2.4" << true << false << QVariantMap{{"has_file_clipboard", true}} << std::optional<QString>()
            << QStringList{"Show quality monitor", "Mute", "Disable clipboard", "Lock after session end"};
        // On Android the entry list also lacks Lock after session end.
        QTest::newRow("Android 1.2.3 VP9: no true colour")
            << "Android" << "1.2.3" << false << false << none << std::optional<QString>("VP9")
            << QStringList{"Show quality monitor", "Mute", "Disable clipboard"};
    }
    void displayToggles() {
        QFETCH(QString, platform);
        QFETCH(QString, version);
        QFETCH(bool, viewOnly);
        QFETCH(bool, fileClipboard);
        QFETCH(QVariantMap, additions);
        QFETCH(std::optional<QString>, format);
        Session s;
        s.setPeer(platform, version, additions);
        s.ffi->ffiModel->viewOnly = viewOnly;
        s.fileClipboard = fileClipboard;
        s.ffi->qualityMonitorModel->data.codecFormat = format;
        const QList<TToggleMenu> t = testawait::run(toolbarDisplayToggle(kPeer, s.ffi.get()));
        QTEST(labels(t), "expected");
    }

    void viewOnlyDisplayToggles() {
        Session s;
        s.setPeer("Windows", "1.2.3");
        s.ffi->ffiModel->viewOnly = true;
        const QList<TToggleMenu> t = testawait::run(toolbarDisplayToggle(kPeer, s.ffi.get()));
        // In view-only mode, Disable clipboard is forced on and locked, and so are file copy and
        // session-end locking. The quality monitor and Mute stay usable.
        QVERIFY(entry(t, "Disable clipboard").checked());
        QVERIFY(!entry(t, "Disable clipboard").enabled());
        QVERIFY(!entry(t, "Enable file copy and paste").enabled());
        QVERIFY(!entry(t, "Lock after session end").enabled());
        QVERIFY(entry(t, "Show quality monitor").enabled());
        QVERIFY(entry(t, "Mute").enabled());
        entry(t, "Mute").change(true);
        // Mute maps to the disable-audio option.
        QTRY_COMPARE(s.calls("session_toggle_option"), QStringList{"disable-audio"});
    }

    // "Show displays as individual windows" needs "show_monitors_toolbar" to be exactly "Y" and
    // is on only when the core's text is exactly "Y": an empty text is off.
    void yOnlyToggles_data() {
        // The user default show_monitors_toolbar must be exactly "Y", and privacy mode must be
        // off.
        QTest::addColumn<QString>("userDefault");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("present");  // -1 absent, else checked
        QTest::newRow("Y, stored Y") << "Y" << "" << std::optional<QString>("Y") << 1;
        QTest::newRow("Y, stored empty") << "Y" << "" << std::optional<QString>("") << 0;
        QTest::newRow("Y, stored absent") << "Y" << "" << std::optional<QString>() << 0;
        QTest::newRow("Y, stored y") << "Y" << "" << std::optional<QString>("y") << 0;
        QTest::newRow("default empty") << "" << "" << std::optional<QString>("Y") << -1;
        QTest::newRow("default true is not Y") << "true" << "" << std::optional<QString>("Y") << -1;
        QTest::newRow("privacy mode on") << "Y" << "privacy_mode_impl_mag" << std::optional<QString>("Y") << -1;
    }
    void yOnlyToggles() {
        QFETCH(QString, userDefault);
        QFETCH(QString, privacy);
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, present);
        Session s;
        // The other conditions are made to hold: multi-UI sessions are supported, there are two
        // displays, and the session is not on Wayland. Only the row's values then decide.
        s.ffi->ffiModel->pi.isSupportMultiUiSession = true;
        s.setDisplays(2, 0);
        s.k.script("main_current_is_wayland", false);
        s.userDefaults["show_monitors_toolbar"] = userDefault;
        s.individualWindows = stored;
        // A non-empty privacy-mode state for this peer hides the entry.
        PrivacyModeState::create(s.ctx.registry(), kPeer)->set(privacy);
        const QList<TToggleMenu> t = testawait::run(toolbarDisplayToggle(kPeer, s.ffi.get()));
        const QString label = "Show displays as individual windows";
        QCOMPARE(labels(t).contains(label), present >= 0);
        if (present < 0) return;
        QCOMPARE(entry(t, label).checked(), present == 1);
        // Flipping the entry writes "N" or "Y", the opposite of what it showed.
        entry(t, label).change(present != 1);
        QTRY_COMPARE(s.calls("session_set_displays_as_individual_windows"), QStringList{present == 1 ? "N" : "Y"});
    }

    void cursor_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QVariantMap>("additions");
        QTest::addColumn<int>("displays");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("viewStyle");
        QTest::addColumn<QStringList>("expected");
        const QVariantMap none;
        QTest::newRow("two displays")
            << "Windows" << none << 2 << 0 << "adaptive"
            << QStringList{"Show remote cursor", "Follow remote cursor", "Follow remote window focus", "Zoom cursor"};
        // With every display shown (current -1), the follow entries go.
        QTest::newRow("all displays: no following") << "Windows" << none << 2 << -1 << "adaptive" << QStringList{"Show remote cursor", "Zoom cursor"};
        // One display in the original style leaves only Show remote cursor.
        QTest::newRow("one display, original") << "Linux" << none << 1 << 0 << "original" << QStringList{"Show remote cursor"};
        // On a Wayland peer only Zoom cursor remains, and an Android peer gets no cursor entries.
        QTest::newRow("Wayland") << "Linux" << QVariantMap{{"is_wayland", true}} << 2 << 0 << "adaptive" << QStringList{"Zoom cursor"};
        QTest::newRow("Android") << "Android" << none << 2 << 0 << "adaptive" << QStringList{};
    }
    void cursor() {
        QFETCH(QString, platform);
        QFETCH(QVariantMap, additions);
        QFETCH(int, displays);
        QFETCH(int, current);
        QFETCH(QString, viewStyle);
        Session s;
        s.setPeer(platform, "1.2.4", additions);
        s.setDisplays(displays, current);
        s.viewStyle = viewStyle;
        const QList<TToggleMenu> t = testawait::run(toolbarCursor(kPeer, s.ffi.get()));
        QTEST(labels(t), "expected");
    }

    // Building the menu with follow on and the cursor hidden shows the cursor and locks its
    // entry; turning follow off then hides it again; all displays unlock it.
    void followRemoteCursor() {
        Session s;
        s.setDisplays(2, 0);
        s.viewStyle = "adaptive";
        Observable<bool>* shown = ShowRemoteCursorState::create(s.ctx.registry(), kPeer);
        Observable<bool>* lock = ShowRemoteCursorLockState::create(s.ctx.registry(), kPeer);
        // Follow is on while the cursor is hidden, so building the menu must show the cursor and
        // lock its entry.
        s.toggles["follow-remote-cursor"] = true;
        QList<TToggleMenu> t = testawait::run(toolbarCursor(kPeer, s.ffi.get()));
        QVERIFY(s.toggles.value("show-remote-cursor"));
        QVERIFY(shown->value());
        QVERIFY(lock->value());
        QVERIFY(entry(t, "Show remote cursor").enabled());  // the lock was read before this build set it
        // Turning follow off hides the cursor again and releases the lock.
        entry(t, "Follow remote cursor").change(false);
        QTRY_VERIFY(!s.toggles.value("follow-remote-cursor"));
        QTRY_VERIFY(!s.toggles.value("show-remote-cursor"));
        QTRY_VERIFY(!shown->value());
        QVERIFY(!lock->value());

        // Follow on from a menu built while the cursor was hidden also shows it.
        t = testawait::run(toolbarCursor(kPeer, s.ffi.get()));
        // The change handler shows the cursor and sets the lock even though this menu was built
        // while the cursor was hidden.
        entry(t, "Follow remote cursor").change(true);
        QTRY_VERIFY(s.toggles.value("show-remote-cursor"));
        QTRY_VERIFY(shown->value());
        QTRY_VERIFY(lock->value());
        t = testawait::run(toolbarCursor(kPeer, s.ffi.get()));
        QVERIFY(!entry(t, "Show remote cursor").enabled());

        // With every display shown, a build releases the lock, and Show remote cursor can be
        // turned off again.
        s.ffi->ffiModel->pi.currentDisplay = -1;
        t = testawait::run(toolbarCursor(kPeer, s.ffi.get()));
        QVERIFY(!lock->value());
        QVERIFY(entry(t, "Show remote cursor").enabled());
        entry(t, "Show remote cursor").change(false);
        QTRY_VERIFY(!s.toggles.value("show-remote-cursor"));
        QTRY_VERIFY(!shown->value());
    }

    void privacyMode_data() {
        QTest::addColumn<QVariant>("impls");  // invalid: not reported
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<bool>>("values");
        QTest::addColumn<QString>("call");  // what choosing the first entry asks of the core
        // Each implementation is a pair of key and tip. A single implementation is labelled
        // Privacy mode, and several are labelled by their tips.
        const QVariantList one{QVariantList{"privacy_mode_impl_mag", "privacy_mode_impl_mag_tip"}};
        const QVariantList two{one[0], QVariantList{"privacy_mode_impl_virtual_display", "privacy_mode_impl_virtual_display_tip"}};
        QTest::newRow("not reported: the legacy toggle") << QVariant() << "" << QStringList{"Privacy mode"} << QList<bool>{false} << "toggle privacy-mode";
        QTest::newRow("empty list") << QVariant(QVariantList{}) << "" << QStringList{} << QList<bool>{} << "";
        QTest::newRow("one, off: turns it on") << QVariant(one) << "" << QStringList{"Privacy mode"} << QList<bool>{false}
                                               << "privacy privacy_mode_impl_mag,true";
        QTest::newRow("one, on: turns it off") << QVariant(one) << "privacy_mode_impl_mag" << QStringList{"Privacy mode"} << QList<bool>{true}
                                               << "privacy privacy_mode_impl_mag,false";
        QTest::newRow("two") << QVariant(two) << "privacy_mode_impl_virtual_display"
                             << QStringList{"privacy_mode_impl_mag_tip", "privacy_mode_impl_virtual_display_tip"} << QList<bool>{false, true}
                             << "privacy privacy_mode_impl_mag,true";
    }
    void privacyMode() {
        QFETCH(QVariant, impls);
        QFETCH(QString, state);
        QFETCH(QList<bool>, values);
        QFETCH(QString, call);
        Session s;
        QVariantMap additions;
        if (impls.isValid()) additions["supported_privacy_mode_impl"] = impls;
        s.setPeer("Windows", "1.2.4", additions);
        // The shared last-toggle time must be at least 3500 s old on entry. The last line sets it
        // back an hour, so the next row starts the same way.
        const QDateTime before = togglePrivacyModeTime();
        QVERIFY(before.secsTo(QDateTime::currentDateTime()) >= 3500);
        const QList<TToggleMenu> t = toolbarPrivacyMode(state, *s.ffi, s.dialogs);
        QTEST(labels(t), "expected");
        QList<bool> checked;
        for (const TToggleMenu& e : t) checked << e.checked();
        QCOMPARE(checked, values);
        if (t.isEmpty()) return;
        t.first().change(true);
        QStringList calls;
        // The calls are collected before and after waiting for the core, because they may land
        // late. Duplicates are then removed, so a single call is expected.
        for (const QString& c : s.calls("session_toggle_option")) calls << "toggle " + c;
        QTRY_VERIFY(!s.k.calls("session_toggle_option").isEmpty() || !s.k.calls("session_toggle_privacy_mode").isEmpty());
        for (const QString& c : s.calls("session_toggle_option")) calls << "toggle " + c;
        for (const QString& c : s.calls("session_toggle_privacy_mode")) calls << "privacy " + c;
        calls.removeDuplicates();
        QCOMPARE(calls, QStringList{call});
        // Choosing an entry stamps the shared toggle time with the present moment.
        QVERIFY(togglePrivacyModeTime().secsTo(QDateTime::currentDateTime()) < 60);
        togglePrivacyModeTime() = QDateTime::currentDateTime().addSecs(-3600);
    }

    void privacyModeNeedsTheFirstDisplay() {
        Session s;
        s.setDisplays(2, 1);
        const QList<TToggleMenu> t = toolbarPrivacyMode(QString(), *s.ffi, s.dialogs);
        t.first().change(true);
        // Privacy mode needs display 1 (index 0) to be current. Otherwise an info box is shown and
        // nothing is sent.
        QCOMPARE(s.dialogs->log, QStringList{"custom-nook-nocancel-hasclose|info|Please switch to Display 1 first"});
        // Pending events are processed so that an empty call list really means no call was made.
        QCoreApplication::processEvents();
        QVERIFY(s.k.calls("session_toggle_option").isEmpty());
        s.ffi->ffiModel->viewOnly = true;
        // View-only disables the privacy entry.
        QVERIFY(!toolbarPrivacyMode(QString(), *s.ffi, s.dialogs).first().enabled());
    }

    void virtualDisplays() {
        Session s;
        // Displays 1 and 3 are reported as plugged in, and entries Virtual display 1 to 4 are
        // listed with those two checked.
        s.setPeer("Windows", "1.2.4", {{"is_installed", true}, {"idd_impl", "kestrine_idd"}, {"kestrine_virtual_displays", QVariantList{1, 3}}});
        QVERIFY(showVirtualDisplayMenu(*s.ffi));
        VirtualDisplayMenuChildren c = getVirtualDisplayMenuChildren(*s.ffi, kPeer);
        QCOMPARE(labels(c.displays), (QStringList{"Virtual display 1", "Virtual display 2", "Virtual display 3", "Virtual display 4"}));
        QList<bool> on;
        for (const TToggleMenu& t : c.displays) on << t.checked();
        QCOMPARE(on, (QList<bool>{true, false, true, false}));
        c.displays[1].change(true);
        c.plugOutAll->onPressed();
        // Plugging one in sends its number with true, and plugging out all sends -1 with false.
        QTRY_COMPARE(s.calls("session_toggle_virtual_display"), (QStringList{"2,true", "-1,false"}));

        // Privacy mode on disables every virtual-display control.
        PrivacyModeState::create(s.ctx.registry(), kPeer)->set("privacy_mode_impl_mag");
        c = getVirtualDisplayMenuChildren(*s.ffi, kPeer);
        for (const TToggleMenu& t : c.displays) QVERIFY(!t.enabled());
        QVERIFY(!c.plugOutAll->enabled());

        // The menu is shown only for a peer with is_installed set and on Windows.
        s.setPeer("Windows", "1.2.4", {{"is_installed", false}, {"idd_impl", "kestrine_idd"}});
        QVERIFY(!showVirtualDisplayMenu(*s.ffi));
        QVERIFY(getVirtualDisplayMenuChildren(*s.ffi, kPeer).isEmpty());
        s.setPeer("Linux", "1.2.4", {{"idd_impl", "kestrine_idd"}});
        QVERIFY(!showVirtualDisplayMenu(*s.ffi));
    }

    void amyuniCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("plugOut");
        // This idd_impl reports a display count instead of a list. Minus is missing at 0, plus is
        // missing at 4, and plug-out is enabled only when the count is above 0.
        QTest::newRow("none") << 0 << false << true << false;
        QTest::newRow("two") << 2 << true << true << true;
        QTest::newRow("four") << 4 << true << false << true;
    }
    void amyuniCount() {
        QFETCH(int, count);
        Session s;
        s.setPeer("Windows", "1.2.4", {{"is_installed", true}, {"idd_impl", "amyuni_idd"}, {"amyuni_virtual_displays", count}});
        const VirtualDisplayMenuChildren c = getVirtualDisplayMenuChildren(*s.ffi, kPeer);
        QVERIFY(c.displays.isEmpty());
        QCOMPARE(c.amyuni->count, count);
        QTEST(static_cast<bool>(c.amyuni->onMinus), "minus");
        QTEST(static_cast<bool>(c.amyuni->onPlus), "plus");
        QTEST(c.plugOutAll->enabled(), "plugOut");
        if (c.amyuni->onPlus) c.amyuni->onPlus();
        if (c.amyuni->onMinus) c.amyuni->onMinus();
        QStringList expected;
        // Plus sends display 0 with true and minus sends display 0 with false, each only where its
        // button exists.
        if (count != 4) expected << "0,true";
        if (count != 0) expected << "0,false";
        QTRY_COMPARE(s.calls("session_toggle_virtual_display"), expected);
    }
};

QTEST_GUILESS_MAIN(TestToolbarEntries)
#include "test_toolbar_entries.moc"
