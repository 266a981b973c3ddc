// The toolbar's menus as entry lists over peer cases: the display menu's order and conditions,
// the monitor menu with one and three displays (multi-UI support, scaled displays, pressing a
// button), the keyboard and control menus (modes, input sources, view mode, layout type, mobile
// actions, permissions), the voice-call item's states and the recording and mobile-actions
// buttons.
#include "await_task.h"
#include "log_capture.h"
#include "toolbar_session.h"

#include "models/cm/chat_model.h"
#include "models/toolbar/display_menu.h"
#include "models/toolbar/keyboard_menu.h"
#include "models/toolbar/monitor_menu.h"
#include "models/session/recording_model.h"
#include "models/toolbar/session_buttons.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

// The session as the display menu's builders read it.
struct MenuSession : ToolbarSession {
    // The core calls the menu builders make are scripted here with neutral answers: toggles off,
    // options empty, balanced image quality, no hardware codec and no alternative codecs,
    // installed. A test then only changes the fields it checks. One display is set up last so the
    // display-dependent entries have something to read.
    MenuSession() {
        // Both the sync and the async toggle query answer false, so it makes no difference to a
        // test which one a builder calls.
        for (const char* op : {"session_get_toggle_option_sync", "session_get_toggle_option"}) core.script(op, QVariant(false));
        core.script("session_get_option", QVariant(QString()));
        core.script("session_get_image_quality", QVariant(QStringLiteral("balanced")));
        core.script("get_local_ui_option", QVariant(QString()));
        core.script("main_get_local_option", QVariant(QString()));
        core.script("session_is_multi_ui_session", QVariant(false));
        core.script("session_get_use_all_my_displays_for_the_remote_session", QVariant(QString()));
        core.script("session_get_custom_image_quality", QVariant());
        core.script("main_has_hwcodec", QVariant(false));
        core.script("session_alternative_codecs", QVariant(QString()));
        core.script("main_get_option", QVariant(QString()));
        core.script("main_is_installed", QVariant(true));
        setDisplays(1);
    }
    // Runs the asynchronous builder to completion with testawait::run and flattens the entries
    // into strings. As the expectations below read them, "*" marks the checked item, "!" a
    // disabled one, "=0"/"=1" a toggle's value and "[n]" a submenu's entry count.
    QStringList displayMenu() {
        return describeEntries(testawait::run(buildDisplayMenu(DisplayMenuArgs{kPeer, ffi.get(), nullptr, nullptr, nullptr})));
    }
    // Same flattening for the keyboard menu. Its third argument is left empty.
    QStringList keyboardMenu() {
        return describeEntries(testawait::run(buildKeyboardMenu(ffi.get(), kPeer, {})));
    }
};

// Keeps the entries that begin with the prefix, in menu order, because the tests compare whole
// ordered lists. With no match it returns an empty list.
QStringList only(const QStringList& all, const QString& prefix) {
    QStringList out;
    for (const QString& e : all)
        if (e.startsWith(prefix)) out << e;
    return out;
}

}  // namespace

// Each private slot is one QtTest case. A slot ending in _data feeds rows to the slot of the same
// name, which reads them with QFETCH or checks them with QTEST.
class TestToolbarMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- display menu

    void displayMenuScrollStyle() {
        // With the view style the session starts with, no scroll radios appear. Only the
        // "original" style brings them in.
        MenuSession s;
        QVERIFY(only(s.displayMenu(), QStringLiteral("radio:Scroll")).isEmpty());
        s.viewStyle = QStringLiteral("original");
        // The image fits the view: both radios shown, disabled.
        QCOMPARE(only(s.displayMenu(), QStringLiteral("radio:Scroll")), (QStringList{"radio:ScrollAuto*!", "radio:Scrollbar!"}));
        // Overflow enables the radios. The session's scroll style then decides which radio is
        // checked.
        s.ffi->canvasModel->imageOverflow.set(true);
        s.scrollStyle = QStringLiteral("scrollbar");
        QCOMPARE(only(s.displayMenu(), QStringLiteral("radio:Scroll")), (QStringList{"radio:ScrollAuto", "radio:Scrollbar*"}));
        // Scripting the core's scroll-style answer as an empty value leaves neither radio checked.
        // So the check mark comes from that core call.
        s.core.script("session_get_scroll_style", QVariant());
        QCOMPARE(only(s.displayMenu(), QStringLiteral("radio:Scroll")), (QStringList{"radio:ScrollAuto", "radio:Scrollbar"}));
    }

    void displayMenuOrder() {
        MenuSession s;
        const QStringList entries = s.displayMenu();
        // Image quality is there with or without entries; no codec submenu without alternatives;
        // the plugin items close the menu.
        QVERIFY2(!entries.filter(QRegularExpression(QStringLiteral("^submenu:Image Quality"))).isEmpty(), qPrintable(entries.join(", ")));
        // The default session scripts no hardware codec and an empty alternative-codec list, and
        // no codec submenu is built from that.
        QVERIFY(entries.filter(QRegularExpression(QStringLiteral("^submenu:Codec"))).isEmpty());
        QCOMPARE(entries.last(), QStringLiteral("slot:plugin_items"));
        QVERIFY(!entries.contains(QStringLiteral("text:Adjust Window")));
    }

    // Each implementation is a pair of key and label. One pair gives a single checkbox, two give a
    // submenu of two entries, and withdrawing the keyboard permission removes the item even with
    // two.
    void displayMenuPrivacyMode_data() {
        QTest::addColumn<QVariant>("impls");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QStringList>("expected");
        const QVariantList one{QVariantList{"privacy_mode_impl_mag", "Screen capture"}};
        const QVariantList two{one.first(), QVariantList{"privacy_mode_impl_virtual_display", "Virtual display"}};
        QTest::newRow("one implementation") << QVariant(one) << true << QStringList{"toggle:Privacy mode=0"};
        QTest::newRow("two implementations") << QVariant(two) << true << QStringList{"divider", "submenu:Privacy mode[2]"};
        QTest::newRow("keyboard withdrawn") << QVariant(two) << false << QStringList{};
    }
    // Right before the plugin items: one checkbox, or a divider and the submenu; nothing without
    // the keyboard permission.
    void displayMenuPrivacyMode() {
        QFETCH(QVariant, impls);
        QFETCH(bool, keyboard);
        QFETCH(QStringList, expected);
        MenuSession s;
        // The peer must advertise the privacy-mode feature, or no row would show anything.
        s.pi().features.privacyMode = true;
        s.pi().platformAdditions.insert(QStringLiteral("supported_privacy_mode_impl"), impls);
        s.setPermission(QStringLiteral("keyboard"), keyboard);
        const QStringList entries = s.displayMenu();
        QCOMPARE(entries.last(), QStringLiteral("slot:plugin_items"));
        // Takes the n entries just before the last one. For example, with 10 entries and 2
        // expected, mid(7, 2) gives indexes 7 and 8, and index 9 is the plugin slot. With nothing
        // expected it gives an empty list, which is why the next line also searches the whole
        // menu.
        const QStringList tail = entries.mid(entries.size() - 1 - expected.size(), expected.size());
        QCOMPARE(tail, expected);
        // filter with a plain string keeps any entry containing "Privacy" as a substring,
        // case-sensitively, so neither a checkbox nor a submenu may remain.
        if (expected.isEmpty()) QCOMPARE(entries.filter(QStringLiteral("Privacy")), QStringList{});
    }

    // ---- monitor menu

    void monitorButtons_data() {
        // Index -1 is the "all monitors" button. The rows show it only with multi-UI support and
        // more than one display, and with -1 current it is the selected button.
        QTest::addColumn<int>("displays");
        QTest::addColumn<bool>("multiUi");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<int>("selected");
        QTest::newRow("three displays") << 3 << false << 1 << QList<int>{0, 1, 2} << 1;
        QTest::newRow("three with multi-UI") << 3 << true << 2 << QList<int>{0, 1, 2, -1} << 2;
        QTest::newRow("all shown with multi-UI") << 3 << true << -1 << QList<int>{0, 1, 2, -1} << -1;
        QTest::newRow("one display with multi-UI") << 1 << true << 0 << QList<int>{0} << 0;
    }
    void monitorButtons() {
        QFETCH(int, displays);
        QFETCH(bool, multiUi);
        QFETCH(int, current);
        ToolbarSession s;
        s.setDisplays(displays, 1920, 1080, current);
        s.pi().isSupportMultiUiSession = multiUi;
        // The current display lives in a shared state registered for the peer. The model is built
        // after it, and the state is then changed under the model.
        auto* state = CurrentDisplayState::init(s.ctx.registry(), ToolbarSession::kPeer);
        state->set(current);
        MonitorMenuModel m(ToolbarSession::kPeer, s.ffi.get());
        QList<int> indexes;
        // Starts at -2 so that "nothing selected" can't be mistaken for the "all monitors" button
        // at -1.
        int selected = -2;
        for (const auto& b : m.buttons(MonitorMenuModel::Form::Submenu)) {
            indexes << b.index;
            if (b.selected) selected = b.index;
            // Submenu tooltips number displays from one: index 0 reads "#1 monitor".
            QCOMPARE(b.tooltip, b.index == -1 ? QStringLiteral("all monitors") : QStringLiteral("#%1 monitor").arg(b.index + 1));
        }
        QTEST(indexes, "indexes");
        QTEST(selected, "selected");
        // Buttons in the row form carry no tooltip at all.
        for (const auto& b : m.buttons(MonitorMenuModel::Form::Row)) QVERIFY(b.tooltip.isEmpty());
        // The individual-windows toggle exists exactly when the peer supports multi-UI sessions,
        // in each row above.
        QCOMPARE(m.individualWindowsToggle().has_value(), multiUi);
        // The peer switches displays: the highlight follows the shared state.
        state->set(0);
        QVERIFY(m.buttons(MonitorMenuModel::Form::Row).first().selected);
        QCOMPARE(m.map().boxes.first().current, true);
    }

    void monitorMapScalesDisplays() {
        // A 3840 x 2160 display at scale 2 and a 1920 x 1080 one at scale 1 are drawn alike.
        PeerDisplay big;
        big.width = 3840;
        big.height = 2160;
        big.scale = 2;
        PeerDisplay small;
        small.x = 1920;
        small.width = 1920;
        small.height = 1080;
        // The second argument is the index of the current display, and box numbers count from one.
        const DisplaysMap map = displaysMapOf({big, small}, 1);
        QCOMPARE(map.boxes.size(), 2);
        QCOMPARE(map.boxes[0].rect.size(), map.boxes[1].rect.size());
        // Boxes are 24 high inside a 4-pixel margin, so the map is 32 high. Both displays cover
        // 1920 x 1080 logical pixels, side by side 3840 wide, which gives a map width of 3840 * 24
        // / 1080 + 8, about 93.3.
        QCOMPARE(map.boxes[0].rect.topLeft(), QPointF(4, 4));
        QCOMPARE(map.size, QSizeF(3840 * 24.0 / 1080 + 8, 32));
        QCOMPARE(map.boxes[1].current, true);
        QCOMPARE(map.boxes[1].number, 2);
        // An empty list still keeps the 32-pixel height, with zero width.
        QCOMPARE(displaysMapOf({}, 0).size, QSizeF(0, 32));

        // At 150 % a 2880 x 1620 display covers 1920 x 1080: drawn as large as one of 1920 x 1080.
        PeerDisplay scaled;
        scaled.width = 2880;
        scaled.height = 1620;
        scaled.scale = 1.5;
        // Dividing by the scale, 2880 / 1.5 = 1920 and 1620 / 1.5 = 1080. The boxes and the total
        // width therefore match the case above.
        const DisplaysMap fractional = displaysMapOf({scaled, small}, 0);
        QCOMPARE(fractional.boxes[0].rect.size(), fractional.boxes[1].rect.size());
        QCOMPARE(fractional.size, QSizeF(3840 * 24.0 / 1080 + 8, 32));
    }

    // Displays of the peer far past any screen give no map, never one of infinite size.
    void monitorMapOfDisplaysPastAnyScreen() {
        PeerDisplay a;
        PeerDisplay far;
        // Even the finite span between a and this display yields no boxes, as the first check
        // shows.
        far.x = 1.7e308;
        PeerDisplay opposite;
        // A span from -1.7e308 to 1.7e308 is 3.4e308, past the largest double.
        opposite.x = -1.7e308;  // the union overflows to infinity
        QCOMPARE(displaysMapOf({a, far}, 0).boxes.size(), 0);
        QCOMPARE(displaysMapOf({a, far, opposite}, 0).boxes.size(), 0);
        QVERIFY(std::isfinite(displaysMapOf({a, far, opposite}, 0).size.width()));
    }

    void monitorPress() {
        ToolbarSession s;
        s.setDisplays(3, 1920, 1080, 0);
        CurrentDisplayState::init(s.ctx.registry(), ToolbarSession::kPeer);
        MonitorMenuModel m(ToolbarSession::kPeer, s.ffi.get());
        // The shown display: nothing, in either form.
        m.onPressed(0, MonitorMenuModel::Form::Submenu);
        // Lets queued work run first, so that a deferred call could not land after the zero count
        // was checked.
        ToolbarSession::settle();
        QCOMPARE(s.core.callCount(QStringLiteral("session_switch_display")), 0);
        // Without multi-UI support another display switches within the tab, whatever the option.
        s.individualWindows = QStringLiteral("Y");
        m.onPressed(2, MonitorMenuModel::Form::Row);
        // The request reaches the core asynchronously, hence the retrying compare.
        QTRY_COMPARE(s.core.callCount(QStringLiteral("session_switch_display")), 1);
        // The last argument carries the target index as a one-element list.
        QCOMPARE(s.core.lastArgs(QStringLiteral("session_switch_display")).last().toList(), QVariantList{2});
        // The session's peer info records the new current display as well.
        QCOMPARE(s.pi().currentDisplay, 2);
    }

    // ---- keyboard and control menus

    void keyboardModes_data() {
        // Source 1 lists every supported mode, with map checked and translate labelled beta.
        // Source 2 shows a single mode: map if supported, else legacy, else none. A Wayland peer
        // shows map alone.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"legacy", "map", "translate"};
        QTest::newRow("all supported") << "Input source 1" << all << false
                                       << QStringList{"radio:Legacy mode", "radio:Map mode*", "radio:Translate mode beta"};
        QTest::newRow("source 2: map") << "Input source 2" << all << false << QStringList{"radio:Map mode*"};
        QTest::newRow("source 2: legacy") << "Input source 2" << QStringList{"legacy", "translate"} << false << QStringList{"radio:Legacy mode"};
        QTest::newRow("source 2: none") << "Input source 2" << QStringList{"translate"} << false << QStringList{};
        QTest::newRow("wayland peer") << "Input source 1" << all << true << QStringList{"radio:Map mode*"};
    }
    void keyboardModes() {
        QFETCH(QString, source);
        QFETCH(QStringList, supported);
        QFETCH(bool, wayland);
        MenuSession s;
        s.ctx.state().inputSource = source;
        s.supportedModes = supported;
        if (wayland) s.pi().platformAdditions.insert(QStringLiteral("is_wayland"), true);
        QTEST(only(s.keyboardMenu(), QStringLiteral("radio:")), "expected");
    }

    void keyboardSections() {
        MenuSession s;
        // A JSON list of [id, label] pairs. Two sources make the input-source section appear.
        s.inputSources = QStringLiteral(R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])");
        s.ctx.state().inputSource = QStringLiteral("Input source 1");
        QStringList e = s.keyboardMenu();
        QVERIFY(e.contains(QStringLiteral("radio:Input source 1*")));
        QVERIFY(e.contains(QStringLiteral("toggle:View Mode=0")));
        // The default session shows no local keyboard type entry. It appears after the switch to a
        // Mac OS peer below.
        QVERIFY(only(e, QStringLiteral("text:Local keyboard type")).isEmpty());
        // "Back" is one of the Android actions, so it is absent for the default platform.
        QVERIFY(!e.contains(QStringLiteral("text:Back")));

        // A view-only Mac OS peer: modes, layout type and sources disabled; "View Mode" enabled.
        s.model().viewOnly = true;
        s.pi().platform = QStringLiteral("Mac OS");
        e = s.keyboardMenu();
        QCOMPARE(only(e, QStringLiteral("radio:Map")), QStringList{"radio:Map mode*!"});
        QCOMPARE(only(e, QStringLiteral("text:Local keyboard type")), QStringList{"text:Local keyboard type: !"});
        QVERIFY(e.contains(QStringLiteral("radio:Input source 2!")));
        QVERIFY(e.contains(QStringLiteral("toggle:View Mode=1")));
        // Older than 1.2.0: "View Mode" disabled.
        s.pi().version = QStringLiteral("1.1.9");
        QVERIFY(s.keyboardMenu().contains(QStringLiteral("toggle:View Mode=1!")));

        // One input source, or a list that does not decode: no section (the latter printed).
        s.inputSources = QStringLiteral(R"([["Input source 1","Input source 1"]])");
        QVERIFY(only(s.keyboardMenu(), QStringLiteral("radio:Input")).isEmpty());
        // Captures log lines from here on, so it must exist before the undecodable list is read.
        LogCapture log;
        s.inputSources = QStringLiteral("[[");
        QVERIFY(only(s.keyboardMenu(), QStringLiteral("radio:Input")).isEmpty());
        // The message starts with the raw text that failed to decode.
        QVERIFY(!log.linesStartingWith(QStringLiteral("Failed to decode [[, ")).isEmpty());
    }

    // All six Android actions appear from 1.2.7. Version 1.2.6, or any Windows version, shows none
    // of them.
    void keyboardMobileActions_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("actions");
        QTest::newRow("Android 1.2.7") << "Android" << "1.2.7" << 6;
        QTest::newRow("Android 1.2.6") << "Android" << "1.2.6" << 0;
        QTest::newRow("Windows 1.3.0") << "Windows" << "1.3.0" << 0;
    }
    void keyboardMobileActions() {
        QFETCH(QString, platform);
        QFETCH(QString, version);
        MenuSession s;
        s.pi().platform = platform;
        s.pi().version = version;
        const QStringList e = s.keyboardMenu();
        int actions = 0;
        for (const char* label : {"Back", "Home", "Apps", "Volume up", "Volume down", "Power"})
            actions += e.contains(QStringLiteral("text:") + QLatin1String(label));
        QTEST(actions, "actions");
    }

    void keyboardModeChoice() {
        MenuSession s;
        const ToolbarMenuEntries entries = testawait::run(buildKeyboardMenu(s.ffi.get(), ToolbarSession::kPeer, {}));
        // get_if yields null if the first entry is not a radio, and the QVERIFY stops the test
        // before the dereference.
        const auto* legacy = std::get_if<TRadioMenu>(&entries.first().item);
        QVERIFY(legacy && legacy->value == QLatin1String("legacy"));
        // Choosing a mode forwards its value to the core asynchronously.
        legacy->change(QStringLiteral("legacy"));
        QTRY_COMPARE(s.core.callCount(QStringLiteral("session_set_keyboard_mode")), 1);
        QCOMPARE(s.core.lastArgs(QStringLiteral("session_set_keyboard_mode")).last().toString(), QStringLiteral("legacy"));
    }

    void keyboardMenuFollowsPermission() {
        ToolbarSession s;
        // The default session grants the keyboard permission. Withdrawing it hides the whole menu.
        QVERIFY(keyboardMenuShown(*s.ffi));
        s.setPermission(QStringLiteral("keyboard"), false);
        QVERIFY(!keyboardMenuShown(*s.ffi));
    }

    // ---- chat, voice call, recording, mobile actions

    void voiceCallItem() {
        QCOMPARE(voiceCallItemOf(VoiceCallStatus::notStarted), VoiceCallItem::None);
        QCOMPARE(voiceCallItemOf(VoiceCallStatus::waitingForResponse), VoiceCallItem::Waiting);
        QCOMPARE(voiceCallItemOf(VoiceCallStatus::connected), VoiceCallItem::Menu);
        // An incoming call gives no toolbar item, just as a call not yet started does.
        QCOMPARE(voiceCallItemOf(VoiceCallStatus::incoming), VoiceCallItem::None);
    }

    // Requesting a call asks the core; the events move the status from waiting to connected and
    // back; pressing "Waiting" withdraws the request.
    void voiceCallSequence() {
        ToolbarSession s;
        // The chat menu is built directly, without awaiting. Its second entry is the voice call.
        const ToolbarMenuEntries chat = buildChatMenu(s.ffi.get(), {});
        QCOMPARE(describeEntries(chat), (QStringList{"text:Text chat", "text:Voice call"}));
        std::get<TTextMenu>(chat[1].item).onPressed();
        QTRY_COMPARE(s.core.callCount(QStringLiteral("session_request_voice_call")), 1);
        ChatModel& model = *s.ffi->chatModel;
        // handleEvent reports that it handled the waiting event, and the status moves to waiting.
        QVERIFY(model.handleEvent(QJsonObject{{"name", "on_voice_call_waiting"}}));
        QCOMPARE(voiceCallItemOf(model.voiceCallStatus()), VoiceCallItem::Waiting);
        // Withdrawing a pending request asks the core to close the call.
        closeVoiceCall(*s.ffi);
        QTRY_COMPARE(s.core.callCount(QStringLiteral("session_close_voice_call")), 1);
        // The status follows the events: started gives the menu item, closed gives none.
        model.handleEvent(QJsonObject{{"name", "on_voice_call_started"}});
        QCOMPARE(voiceCallItemOf(model.voiceCallStatus()), VoiceCallItem::Menu);
        model.handleEvent(QJsonObject{{"name", "on_voice_call_closed"}});
        QCOMPARE(voiceCallItemOf(model.voiceCallStatus()), VoiceCallItem::None);
    }

    void textChatToggles() {
        ToolbarSession s;
        ChatModel& chat = *s.ffi->chatModel;
        // The page that carries the chat window.
        struct Host : ChatWindowHost {
            bool showChatWindow(std::optional<QPointF>) override { return true; }
            void hideChatWindow() override {}
        } host;
        chat.setChatWindowHost(&host);
        QSignalSpy shown(&chat, &ChatModel::chatWindowShownChanged);
        // The first toggle opens the chat for this peer in client mode. The position reported by
        // the signal has its y moved from 4 to 16, while x stays 300.
        toggleTextChat(*s.ffi, QPointF(300, 4));
        QVERIFY(chat.isChatWindowShown());
        QCOMPARE(chat.currentKey(), MessageKey(ToolbarSession::kPeer, ChatModel::clientModeID));
        QCOMPARE(shown.last().at(1).toPointF(), QPointF(300, 16));
        // With another key current, the next toggle closes the window and still sets the key back
        // to this peer.
        chat.changeCurrentKey(MessageKey(QStringLiteral("other"), ChatModel::clientModeID));
        toggleTextChat(*s.ffi, std::nullopt);
        QVERIFY(!chat.isChatWindowShown());
        QCOMPARE(chat.currentKey(), MessageKey(ToolbarSession::kPeer, ChatModel::clientModeID));
    }

    void recordButton_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QVariant>("permission");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("expected");  // tooltip, empty when hidden
        // A missing permission entry counts as allowed. A denied one hides the button unless a
        // recording is running, which can still be stopped. With all displays shown (-1) the
        // button is hidden in every case.
        QTest::newRow("allowed") << 0 << QVariant(true) << false << "Start session recording";
        QTest::newRow("no permission entry") << 0 << QVariant() << false << "Start session recording";
        QTest::newRow("denied") << 0 << QVariant(false) << false << "";
        QTest::newRow("denied while recording") << 0 << QVariant(false) << true << "Stop session recording";
        QTest::newRow("all displays") << -1 << QVariant(true) << false << "";
        QTest::newRow("all displays while recording") << -1 << QVariant(true) << true << "";
    }
    void recordButton() {
        QFETCH(int, current);
        QFETCH(QVariant, permission);
        QFETCH(bool, recording);
        ToolbarSession s;
        s.setDisplays(2, 1920, 1080, current);
        // Only rows with a valid variant set the permission, so "no permission entry" really
        // leaves none.
        if (permission.isValid()) s.setPermission(QStringLiteral("recording"), permission.toBool());
        s.ffi->recordingModel->recording = recording;
        const RecordButtonState b = recordButtonOf(*s.ffi);
        // A hidden button is compared as an empty tooltip, whatever text it holds.
        QTEST(b.shown ? b.tooltip : QString(), "expected");
        // The recording flag is reported only on a shown button.
        QCOMPARE(b.recording, b.shown && recording);
    }

    void mobileActionsButton() {
        ToolbarSession s;
        // The default platform shows no mobile-actions button. An Android platform shows it, with
        // the session's default version.
        QVERIFY(!mobileActionsButtonShown(*s.ffi));
        s.pi().platform = QStringLiteral("Android");
        QVERIFY(mobileActionsButtonShown(*s.ffi));
    }
};

// Creates the application object and runs every test slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestToolbarMenus)
#include "test_toolbar_menus.moc"
