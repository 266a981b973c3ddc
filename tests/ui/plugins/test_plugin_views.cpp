// The plugin views on the development core with simulated plugins (plugins.json in its state
// folder): the Plugin tab's cards and their buttons, a plugin's settings items and option round
// trip, the toolbar's plugin entries per peer, and the peer picker of a native request with
// devcore's native callback. With PALLISANT_SCREENSHOT_DIR set, the tab, the menu entries and the
// picker are saved as PNG files in light and dark.
#include "../../../devcore/devcore_control.h"
#include "await_task.h"
#include "devcore_window.h"
#include "dialog_test_util.h"
#include "plain_text_check.h"

#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/plugins/native_ui_handler.h"
#include "models/plugins/plugin_manager.h"
#include "models/plugins/plugin_ui_models.h"
#include "ui/settings/settings_plugin.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/popup_menu.h"
#include "ui/plugins/desktop_settings_card.h"
#include "ui/plugins/peer_selection_dialog.h"
#include "ui/plugins/plugin_item.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Plugin ids shared by writePlugins and the tests. kNotes is written as installed and kMirror with
// an empty installed_version, so their cards are expected to show different buttons.
const QString kNotes = QStringLiteral("dev.notes");
const QString kMirror = QStringLiteral("dev.mirror");
// A key outside ASCII: it must reach the plugin and come back unchanged.
const QString kAutosave = QStringLiteral("salvar-automático");

// Serializes a UI description array to compact JSON text. handleReloading takes this text in its
// "ui" field, as the toolbar tests below pass it.
QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Writes plugins.json into devcore's state folder with mirror listed first and notes second. The
// tab test then expects notes at index 0 of the manager's list, so that check depends on installed
// plugins being sorted first, not on file order.
void writePlugins() {
    // Each UI item is {"t": kind, "c": fields}. The settings checkbox uses the non-ASCII key, so
    // the option round trip carries that key through a plugin event and back.
    const QJsonArray settingsUi{
        QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", kAutosave}, {"text", "Salvar notas automaticamente"}}}},
        QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", "open"}, {"text", "Abrir pasta de notas"}}}}};
    const QJsonArray toolbarUi{
        QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", "hello"}, {"text", "Dizer olá"}, {"action", "msgbox:Olá"}}}},
        QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", "pin"}, {"text", "Fixar notas"}}}}};
    // notes has 1.0 installed and 1.1 offered. Its "shared" option gives the settings checkbox the
    // value "1", so it starts checked. Under "peers", pin is "1" for 111111111 and "0" for
    // 222222222, which toolbarEntriesPerPeer reads back per tab.
    const QJsonObject notes{{"id", kNotes},
                            {"name", "Notas"},
                            {"version", "1.1"},
                            {"author", "Pallisant Labs"},
                            {"description", "Notas rápidas por sessão."},
                            {"installed_version", "1.0"},
                            {"ui", QJsonObject{{"host|main|settings|plugin", settingsUi}, {"client|remote|toolbar|display", toolbarUi}}},
                            {"options", QJsonObject{{"shared", QJsonObject{{kAutosave, "1"}}},
                                                    {"peers", QJsonObject{{"111111111", QJsonObject{{"pin", "1"}}},
                                                                          {"222222222", QJsonObject{{"pin", "0"}}}}}}}};
    // With an empty installed_version, mirror's card is expected to offer only Install and no
    // options panel.
    const QJsonObject mirror{{"id", kMirror}, {"name", "Espelho"}, {"version", "0.9"}, {"author", "Dev"}, {"installed_version", ""}};
    QFile file(QDir(DevcoreWindow::stateDir()).filePath("plugins.json"));
    // QVERIFY in a helper returns only from this function; the calling test goes on, but QTest has
    // already recorded the failure.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"plugins", QJsonArray{mirror, notes}}}).toJson());
}

// Looks up a devcore control export by symbol name in the loaded library and casts it to the given
// function pointer type. An unknown name yields a null pointer.
template <typename Fn>
Fn control(const char* name) {
    return reinterpret_cast<Fn>(DevcoreWindow::library().resolve(name));
}

// Reads the native UI callbacks devcore has recorded, one JSON object per line. A null text counts
// as empty and is still passed to devcore's own free function. Blank lines, such as the one after
// a trailing newline, are skipped.
QList<QJsonObject> received() {
    char* text = control<devcore_native_ui_received_fn>(DEVCORE_NATIVE_UI_RECEIVED)();
    const QByteArray lines(text ? text : "");
    control<devcore_free_text_fn>(DEVCORE_FREE_TEXT)(text);
    QList<QJsonObject> out;
    for (const QByteArray& line : lines.split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

// The plugin_event calls: the peer and the decoded message.
QList<QPair<QString, QJsonObject>> pluginEvents() {
    // Only plugin_event calls count. Argument 1 is the peer, empty for the settings location.
    // Argument 2 is the message as an array of byte values; these are rebuilt into bytes and
    // parsed as JSON. Argument 0 is not read.
    QList<QPair<QString, QJsonObject>> out;
    for (const QJsonObject& call : DevcoreWindow::callLog()) {
        if (call["op"].toString() != "plugin_event") continue;
        const QJsonArray args = call["args"].toArray();
        QByteArray bytes;
        // char(b.toInt()) keeps values above 127 as single bytes, so UTF-8 sequences such as the
        // key "salvar-automático" are rebuilt intact before parsing.
        for (const QJsonValue& b : args.at(2).toArray()) bytes.append(char(b.toInt()));
        out.append({args.at(1).toString(), QJsonDocument::fromJson(bytes).object()});
    }
    return out;
}

// Returns the labels of the card's visible accent buttons, in the order findChildren returns them,
// read from the settingsLabel property. A null card gives a one-item list, so any comparison fails
// with a readable value.
QStringList actions(DesktopSettingsCard* card) {
    if (!card) return {"(no card shown)"};
    QStringList out;
    // Hidden buttons are skipped, so a button the card keeps but hides in its current state does
    // not count.
    for (QPushButton* b : card->findChildren<QPushButton*>(QStringLiteral("settingsAccentButton")))
        if (b->isVisible()) out << b->property("settingsLabel").toString();
    return out;
}

// Does nothing unless PALLISANT_SCREENSHOT_DIR is set, so ordinary runs write no files.
void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(30);  // widgets added this turn are shown on the next
    w->grab().save(QDir(dir).filePath(name + ".png"));
}

// The main window on devcore with its global bundle taking the plugin events.
struct Main {
    DevcoreWindow window{DesktopType::main};
    std::unique_ptr<QWidget> top;
    // writePlugins runs first. pluginTextsAreShownAsWritten overwrites the file after this
    // constructor and before its own sync, and the cards it checks come from that second file.
    Main() {
        writePlugins();
        FFI* ffi = initGlobalFFI(window.ctx());
        // Waits until the global bundle's event listener is registered under its session id.
        // Plugin events from later clicks then reach that bundle.
        testawait::run(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()));
        // Installs the native UI handler before any test sends a native request, so select_peers
        // requests can open a picker under this window.
        installNativeUiHandler(window.ctx());
        top = std::make_unique<QWidget>();
        top->resize(900, 760);
        // The context is attached to top, and the tests look under top for cards, menu items and
        // the picker dialog.
        window.ctx().attachTo(top.get());
        // The layout is parented to top. Tests add their views through top->layout(), which
        // reparents them to top.
        new QVBoxLayout(top.get());
        top->layout()->setContentsMargins(0, 0, 0, 0);
        // Clears the calls made during setup, so pluginEvents and calledOperations see only the
        // test's own actions.
        DevcoreWindow::clearCallLog();
    }
    WindowContext& ctx() { return window.ctx(); }
    // The card shown now (a change of the manager lists the cards anew).
    DesktopSettingsCard* card(const QString& id) {
        // After the cards are relisted, more than one widget can carry this object name, so only a
        // visible one counts. Returns nullptr when none is shown.
        for (auto* c : top->findChildren<DesktopSettingsCard*>("pluginCard:" + id))
            if (c->isVisible()) return c;
        return nullptr;
    }
};

}  // namespace

class TestPluginViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pluginTabCardsAndOptions() {
        Main m;
        // The tab is owned by top through its layout. rebuild() lists the cards, and
        // pluginSyncUi("main") has the core send the plugins' UI descriptions.
        auto* tab = new PluginSettingsTab(m.ctx());
        settings_scheme::apply(tab);
        m.top->layout()->addWidget(tab);
        m.top->show();
        tab->rebuild();
        testawait::run(m.ctx().core().pluginSyncUi("main"));
        // Installed plugins first.
        QTRY_VERIFY(m.card(kNotes) && m.card(kMirror));
        QTRY_COMPARE(PluginManager::of(m.ctx()).plugins().size(), qsizetype(2));
        // notes was written after mirror, yet it must come first because only it is installed.
        QCOMPARE(PluginManager::of(m.ctx()).plugins().at(0)->meta.id, kNotes);
        DesktopSettingsCard* notes = m.card(kNotes);
        // Installed with a newer version offered, notes shows Update, Uninstall and Disable. Not
        // installed, mirror shows only Install and has no pluginOptions child.
        QTRY_COMPARE(actions(notes), (QStringList{"Update", "Uninstall", "Disable"}));
        QTRY_COMPARE(actions(m.card(kMirror)), QStringList{"Install"});
        QVERIFY(!m.card(kMirror)->findChild<QWidget*>("pluginOptions"));

        // The options: the shared value "1" shows the box checked; a click asks for "0".
        notes->setOptionsExpanded(true);
        // The option widgets may appear only after the event loop runs, hence QTRY before reading
        // them.
        QTRY_VERIFY(notes->findChild<SettingsCheckBox*>());
        QCOMPARE(notes->findChild<QPushButton*>("pluginButton")->text(), QString("Abrir pasta de notas"));
        SettingsCheckBox* box = notes->findChild<SettingsCheckBox*>();
        QVERIFY(box->isChecked());
        shoot(m.top.get(), "plugin_tab");
        DevcoreWindow::clearCallLog();
        // Clicking the checked box sends "0". The empty peer and empty action show this is the
        // shared settings option, not a per-peer or button event.
        QTest::mouseClick(box, Qt::LeftButton);
        // The event is dispatched asynchronously. Exactly one plugin_event must be logged after
        // the log was cleared just before the click.
        QTRY_COMPARE(pluginEvents().size(), 1);
        const auto [peer, msg] = pluginEvents().at(0);
        QCOMPARE(peer, QString());
        QCOMPARE(msg, (QJsonObject{{"id", kNotes}, {"name", "Notas"}, {"location", "host|main|settings|plugin"},
                                   {"key", kAutosave}, {"value", "0"}, {"action", ""}}));
        // The plugin answers with the new value; the box follows.
        QTRY_VERIFY(notes->findChild<SettingsCheckBox*>() && !notes->findChild<SettingsCheckBox*>()->isChecked());
        // The option model is read with the same empty peer as the event. Its value has become "0"
        // only because the plugin answered, not because of the click itself.
        QCOMPARE(PluginUiModels::of(m.ctx()).getOptionModel("host|main|settings|plugin", kNotes, "", kAutosave)->value,
                 std::optional<QString>("0"));

        // Installing moves the other plugin among the installed ones; the other card stays the
        // same card, opened options and all.
        QPointer<DesktopSettingsCard> notesCard = notes;
        // Clicks mirror's accent button, which actions() listed as its only visible one: Install.
        QTest::mouseClick(m.card(kMirror)->findChild<QPushButton*>("settingsAccentButton"), Qt::LeftButton);
        QTRY_VERIFY(PluginManager::of(m.ctx()).getPlugin(kMirror)->installed());
        QTRY_COMPARE(actions(m.card(kMirror)), (QStringList{"Uninstall", "Disable"}));
        // The same pointer means the notes card survived the manager's change instead of being
        // recreated.
        QCOMPARE(m.card(kNotes), notesCard.data());

        // Disabling: the items leave at once, before the core hears of it; then the card says Enable.
        QTRY_COMPARE(actions(m.card(kNotes)), (QStringList{"Update", "Uninstall", "Disable"}));
        notes = m.card(kNotes);
        DevcoreWindow::clearCallLog();
        QPushButton* disable = nullptr;
        for (QPushButton* b : notes->findChildren<QPushButton*>("settingsAccentButton"))
            if (b->isVisible() && b->property("settingsLabel") == "Disable") disable = b;
        QVERIFY(disable);
        bool clearedFirst = false;
        // Each change of the settings location sets the flag to whether plugin_enable is still
        // missing from the call log. A true value after the click means the items were removed
        // before the core was told.
        connect(PluginUiModels::of(m.ctx()).locationModel("host|main|settings|plugin").get(), &LocationModel::changed, this,
                [&clearedFirst] { clearedFirst = !DevcoreWindow::calledOperations().contains("plugin_enable"); });
        // The click is handled synchronously, so the plugin model must already be gone right after
        // it, with no waiting.
        QTest::mouseClick(disable, Qt::LeftButton);
        QVERIFY(clearedFirst);
        QVERIFY(!PluginUiModels::of(m.ctx()).getPluginModel(kNotes));
        // The Enable label depends on the core's answer, so QTRY waits for it.
        QTRY_COMPARE(actions(notes), (QStringList{"Update", "Uninstall", "Enable"}));
        QTRY_VERIFY(!notes->findChild<QWidget*>("pluginOptions"));
    }

    // Everything a plugin describes is shown as written: names, texts, and a "&" of a button.
    void pluginTextsAreShownAsWritten() {
        const QString& h = plain_text_check::kHostile;
        const QJsonArray ui{QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", "a"}, {"text", h}}}},
                            QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", "b"}, {"text", h}}}}};
        const QJsonObject plugin{{"id", "dev.hostile"}, {"name", h}, {"version", h}, {"author", h}, {"description", h},
                                 {"installed_version", "1"},
                                 {"ui", QJsonObject{{"host|main|settings|plugin", ui}, {"client|remote|toolbar|display", ui}}}};
        Main m;
        // Replaces the two plugins Main wrote with a single one whose texts are all kHostile. The
        // file is closed so its contents are flushed before the sync reads it.
        QFile file(QDir(DevcoreWindow::stateDir()).filePath("plugins.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"plugins", QJsonArray{plugin}}}).toJson());
        file.close();
        auto* tab = new PluginSettingsTab(m.ctx());
        m.top->layout()->addWidget(tab);
        m.top->show();
        tab->rebuild();
        testawait::run(m.ctx().core().pluginSyncUi("main"));
        QTRY_VERIFY(m.card("dev.hostile"));
        m.card("dev.hostile")->setOptionsExpanded(true);
        QTRY_VERIFY(m.card("dev.hostile")->findChild<QPushButton*>("pluginButton"));
        // At least name, version, author, description and the button (the check box's text
        // follows once the option is read).
        QVERIFY_PLAIN_TEXT(m.top.get(), h, 5);
        // plain_text::forButton gives the exact text a button must hold to display h literally.
        QCOMPARE(m.card("dev.hostile")->findChild<QPushButton*>("pluginButton")->text(), plain_text::forButton(h));

        // The toolbar description is fed directly, as a session window would receive it.
        PluginUiModels::of(m.ctx()).handleReloading(
            QJsonObject{{"id", "dev.hostile"}, {"location", "client|remote|toolbar|display"}, {"ui", compact(ui)}});
        // The menu entries exist only with a session bundle, so a local bundle is created. The
        // entries are deleted before it leaves scope.
        FFI session(m.ctx());
        QWidget* entries = LocationItem::createLocationItem(m.ctx(), "111111111", &session);
        entries->setParent(m.top.get());
        QVERIFY_PLAIN_TEXT(entries, h, 1);
        delete entries;
    }

    // The same toolbar item in the tabs of two peers sends each tab's peer.
    void toolbarEntriesPerPeer() {
        Main m;
        testawait::run(m.ctx().core().pluginSyncUi("main"));
        // The sessions' windows get the toolbar descriptions; here the window takes them itself.
        PluginUiModels& models = PluginUiModels::of(m.ctx());
        // Before any toolbar reload there is no location model, and createLocationItem returns a
        // widget with no children.
        QVERIFY(!models.getLocationModel());
        QWidget* none = LocationItem::createLocationItem(m.ctx(), "111111111", nullptr);
        QCOMPARE(none->findChildren<QWidget*>().size(), 0);
        delete none;
        const QJsonArray toolbarUi{
            QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", "hello"}, {"text", "Dizer olá"}}}},
            QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", "pin"}, {"text", "Fixar notas"}}}}};
        // The toolbar items here carry no "action", unlike those in plugins.json.
        models.handleReloading(QJsonObject{{"id", kNotes}, {"location", "client|remote|toolbar|display"}, {"ui", compact(toolbarUi)}});

        // One bundle per peer tab. Each tab's items must send their own peer.
        FFI first(m.ctx()), second(m.ctx());
        QWidget* a = LocationItem::createLocationItem(m.ctx(), "111111111", &first);
        QWidget* b = LocationItem::createLocationItem(m.ctx(), "222222222", &second);
        a->setParent(m.top.get());
        b->setParent(m.top.get());
        // Per-peer option values from the core: pinned for the first peer only.
        auto* pinA = a->findChild<PluginMenuCheckItem*>();
        auto* pinB = b->findChild<PluginMenuCheckItem*>();
        QVERIFY(pinA && pinB);
        QVERIFY(pinA->isVisibleTo(a) && pinB->isVisibleTo(b));
        QVERIFY(pinA->checked());
        QVERIFY(!pinB->checked());
        // Without a session bundle the menu form shows nothing.
        QWidget* bare = LocationItem::createLocationItem(m.ctx(), "111111111", nullptr);
        QVERIFY(!bare->findChild<PopupMenuItem*>() && !bare->findChild<PluginMenuCheckItem*>());
        delete bare;

        DevcoreWindow::clearCallLog();
        // Tapping the button item in each tab sends an event carrying that tab's peer with an
        // empty value. Clicking the unchecked pinB then asks for "1". The expected events are
        // therefore a's button, b's button, then b's pin.
        a->findChild<PopupMenuItem*>("pluginMenuButton")->handleTap();
        b->findChild<PopupMenuItem*>("pluginMenuButton")->handleTap();
        QTest::mouseClick(pinB, Qt::LeftButton);
        QTRY_COMPARE(pluginEvents().size(), 3);
        const auto events = pluginEvents();
        QCOMPARE(events.at(0).first, QString("111111111"));
        QCOMPARE(events.at(1).first, QString("222222222"));
        QCOMPARE(events.at(0).second["value"].toString(), QString());
        QCOMPARE(events.at(2).second["key"].toString(), QString("pin"));
        QCOMPARE(events.at(2).second["value"].toString(), QString("1"));

        // The menu as the toolbar shows it.
        m.top->show();
        QWidget* entries = LocationItem::createLocationItem(m.ctx(), "111111111", &first);
        // The entries are shown inside a popup menu, as the toolbar shows them. The menu is shot
        // in light mode, switched to dark, and shot again.
        auto* menu = new PopupMenu({entries}, std::nullopt, m.top.get());
        menu->adjustSize();
        menu->show();
        shoot(menu, "toolbar_menu_light");
        testawait::run(MyTheme::changeDarkMode(&m.ctx(), ThemeMode::dark));
        shoot(menu, "toolbar_menu_dark");
        delete a;
        delete b;
    }

    // Each row lists the peers tapped in order, whether Enter or the OK button submits, and the
    // peers expected in the answer. A, B, A sends only B, so the second tap on A unselects it. B
    // then A is sent in that order, so the answer keeps the tap order.
    void peerPicker_data() {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("A, B, A: only B") << QStringList{"111111111", "222222222", "111111111"} << false
                                        << QStringList{"222222222"};
        QTest::newRow("B then A, in that order, by Enter") << QStringList{"222222222", "111111111"} << true
                                                          << QStringList{"222222222", "111111111"};
        QTest::newRow("nothing chosen") << QStringList{} << false << QStringList{};
    }
    void peerPicker() {
        QFETCH(QStringList, taps);
        QFETCH(bool, enter);
        QFETCH(QStringList, sent);
        Main m;
        testawait::run(m.ctx().core().mainSetOption("x", "y"));  // the core is up
        // Stores two peers for the picker, the first with an alias. The test expects 0 from each
        // call.
        QCOMPARE(control<devcore_put_peer_fn>(DEVCORE_PUT_PEER)(
                     "111111111", R"({"info":{"platform":"Windows","hostname":"a"},"options":{"alias":"Escritório"}})"), 0);
        QCOMPARE(control<devcore_put_peer_fn>(DEVCORE_PUT_PEER)("222222222", R"({"info":{"platform":"Linux"}})"), 0);
        m.top->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.top.get()));
        const int before = int(received().size());
        // The request carries user_data 42, which the callback must hand back unchanged. The test
        // expects this call to return 1.
        QCOMPARE(control<devcore_native_ui_request_fn>(DEVCORE_NATIVE_UI_REQUEST)("main", R"({"action":"select_peers","user_data":42})"), 1);
        QTRY_VERIFY(m.top->findChild<QWidget*>("peerSelectionDialog"));
        auto row = [&m](const QString& id) -> PeerSelectionRow* {
            for (auto* r : m.top->findChildren<PeerSelectionRow*>())
                if (r->peer().id == id) return r;
            return nullptr;
        };
        QVERIFY(row("111111111") && row("222222222"));
        for (const QString& id : taps) QTest::mouseClick(row(id), Qt::LeftButton);
        // Only the row with two taps takes screenshots, so each picture is saved once per run.
        if (taps.size() == 2) {
            shoot(m.top.get(), "peer_picker_light");
            testawait::run(MyTheme::changeDarkMode(&m.ctx(), ThemeMode::dark));
            shoot(m.top.get(), "peer_picker_dark");
        }
        if (enter)
            QTest::keyClick(m.top->findChild<QWidget*>("peerSelectionDialog"), Qt::Key_Return);
        else
            QTest::mouseClick(m.top->findChild<QPushButton*>("peerSelectionOk"), Qt::LeftButton);
        // Submitting closes the picker: the callback runs once.
        QTRY_VERIFY(dialogtest::shownEntries(m.top.get()).isEmpty());
        // Exactly one callback must be added by this submit, compared with the count read before
        // the request.
        QCOMPARE(received().size(), before + 1);
        const QJsonObject got = received().last();
        // The expected answer is compact JSON, for example {"peers":[]} with a len of 12 when
        // nothing is chosen. len must match the byte count, nul must show a terminated buffer, and
        // user_data must be echoed.
        const QByteArray answer = QJsonDocument(QJsonObject{{"peers", QJsonArray::fromStringList(sent)}}).toJson(QJsonDocument::Compact);
        QCOMPARE(got["text"].toString().toUtf8(), answer);
        QCOMPARE(got["len"].toInteger(), qint64(answer.size()));
        QVERIFY(got["nul"].toBool());
        QCOMPARE(got["user_data"].toInteger(), 42);
    }

    // Escape closes the picker without answering. After the dialog has gone, the test waits 50 ms
    // so that a late callback would be counted, and then expects the count unchanged.
    void pickerCancelAnswersNothing() {
        Main m;
        QCOMPARE(control<devcore_put_peer_fn>(DEVCORE_PUT_PEER)("111111111", R"({"info":{"platform":"Windows"}})"), 0);
        m.top->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.top.get()));
        const int before = int(received().size());
        control<devcore_native_ui_request_fn>(DEVCORE_NATIVE_UI_REQUEST)("main", R"({"action":"select_peers"})");
        QTRY_VERIFY(m.top->findChild<QWidget*>("peerSelectionDialog"));
        QTest::keyClick(m.top->findChild<QWidget*>("peerSelectionDialog"), Qt::Key_Escape);
        QTRY_VERIFY(dialogtest::shownEntries(m.top.get()).isEmpty());
        QTest::qWait(50);
        QCOMPARE(received().size(), before);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The moc include
// supplies the meta-object for this class, which is defined in a .cpp file.
QTEST_MAIN(TestPluginViews)
#include "test_plugin_views.moc"
