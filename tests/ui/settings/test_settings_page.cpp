// The settings page on the development core: which tabs a build lists, every General and Display
// option (what a stored text shows and what a click stores, in a normal and in a custom client),
// options fixed by deployment, the lock (keys and clicks kept out), the service button's guard,
// the custom quality control, the About, Account and Plugin tabs, and the keys staying on the
// page after a click in the main window. With PALLISANT_SCREENSHOT_DIR set, every tab and a
// locked card are saved as PNG files.
#include "../../../devcore/devcore_control.h"
#include "await_task.h"
#include "devcore_window.h"
#include "plain_text_check.h"
#include "tabbar_fixture.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/account/user_model.h"
#include "ui/home/desktop_home_page.h"
#include "ui/settings/settings_account.h"
#include "ui/settings/desktop_setting_page.h"
#include "ui/settings/settings_display.h"
#include "ui/settings/settings_general.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/settings_tab_page.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/tab_pages.h"
#include "ui/windows/window_action_panel.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/widgets/custom_image_quality.h"
#include "ui/theme.h"
#include "ui/dialogs/dialog_controls.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

// QTest data columns need a registered metatype; this lets SettingsBuildFlags be a column in
// tabKeysFollowTheBuild_data.
Q_DECLARE_METATYPE(SettingsBuildFlags)

namespace {

// Which of the core's three option stores set() and get() read and write.
enum class Store { core, local, userDefault };

// A main window on the development core holding the settings page.
struct Settings {
    // A main window on the development core holding the whole settings page. The answers scripted
    // first make every optional row appear: hardware codec, wallpaper removal, shown options and
    // plugins. The before hook runs after the global FFI exists and before the page is built, so
    // options and answers set there are what the tabs read. The call log is cleared last, so
    // callsOf counts only calls made after construction.
    explicit Settings(bool custom = false, std::function<void(Settings&)> before = {}) : window(DesktopType::main) {
        // A custom client changes what some rows store on a click; see
        // optionsShowAndStoreByTheirRule_data.
        DevcoreWindow::scriptAnswer("is_custom_client", custom ? "true" : "false");
        DevcoreWindow::scriptAnswer("main_has_hwcodec", "true");
        DevcoreWindow::scriptAnswer("main_support_remove_wallpaper", "true");
        DevcoreWindow::scriptAnswer("main_show_option", "true");
        DevcoreWindow::scriptAnswer("plugin_feature_is_enabled", "true");
        window.ctx().setClock(&clock);
        initGlobalFFI(window.ctx());
        if (before) before(*this);
        top = std::make_unique<QWidget>();
        top->resize(1000, 760);
        window.ctx().attachTo(top.get());
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DesktopSettingPage(window.ctx());
        layout->addWidget(page);
        top->show();
        exposed = QTest::qWaitForWindowExposed(top.get());
        DevcoreWindow::clearCallLog();
    }
    Kestrine& core() { return window.core(); }
    // Each setter is awaited with testawait::run, so the value is stored before the next step
    // runs.
    void set(Store store, const QString& key, const QString& value) {
        switch (store) {
        case Store::core: testawait::run(core().mainSetOption(key, value)); break;
        case Store::local: testawait::run(core().mainSetLocalOption(key, value)); break;
        case Store::userDefault: testawait::run(core().mainSetUserDefaultOption(key, value)); break;
        }
    }
    QString get(Store store, const QString& key) {
        switch (store) {
        case Store::core: return core().mainGetOptionSync(key);
        case Store::local: return core().mainGetLocalOption(key);
        case Store::userDefault: return core().mainGetUserDefaultOption(key);
        }
        // Reached only by a Store value outside the three enumerators, e.g. from a bad int cast;
        // it gives an empty text.
        return QString();
    }
    // Selects the tab; its rows may arrive later, so tests wait for them with QTRY.
    void open(SettingsTabKey key) { page->select(key); }
    // Rows are found by the object name "option:" followed by the option key; null until the tab
    // has built that row.
    OptionCheckBox* option(const QString& key) const {
        return page->findChild<OptionCheckBox*>(QStringLiteral("option:") + key);
    }
    // Takes the full object name, e.g. "radio:dark" on General or "radio:view_style:adaptive" on
    // Display.
    SettingsRadio* radio(const QString& name) const { return page->findChild<SettingsRadio*>(name); }
    // Unlike the Network fixture's helper, this one does not skip hidden buttons: the first match
    // in findChildren order is returned.
    QPushButton* button(const QString& role) const {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->property("settingsRole").toString() == role) return b;
        return nullptr;
    }

    ManualClock clock;
    DevcoreWindow window;
    std::unique_ptr<QWidget> top;
    DesktopSettingPage* page = nullptr;
    bool exposed = false;
};

// With firstArg left null, every call of op counts; otherwise only calls whose first argument
// equals it. A null and an empty QString differ here: callsOf(op, "") counts only calls whose
// first argument is empty.
int callsOf(const QString& op, const QString& firstArg = QString()) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog()) {
        if (call.value("op").toString() != op) continue;
        if (!firstArg.isNull() && call.value("args").toArray().at(0).toString() != firstArg) continue;
        ++n;
    }
    return n;
}

// Writes name.png only when PALLISANT_SCREENSHOT_DIR is set, creating the folder if needed.
void saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// General "enable-" options kept by the core: on while nothing is stored, off for "N". A click on
// an unset row stores "N". On a row stored "N" it clears the value, or stores "Y" in a custom
// client.
const QStringList kGeneralCoreEnable{"enable-hwcodec", "enable-abr", "enable-directx-capture"};
// The same rule for "enable-" options kept in the local store.
const QStringList kGeneralLocalEnable{"enable-confirm-closing-tabs", "enable-open-new-connections-in-tabs",
                                      "enable-check-update"};
// General "allow-" options kept by the core: off while nothing is stored, on for "Y". A click on
// an unset row stores "Y". On "Y" it clears the value, or stores "N" in a custom client.
const QStringList kGeneralCoreAllow{"allow-auto-record-incoming", "allow-remove-wallpaper", "allow-linux-headless"};

}  // namespace

// _shared holds one window reused by all rows of optionsShowAndStoreByTheirRule. Other tests build
// their own window, and aTapOnTheRowTogglesLikeTheBox drops the shared one first.
class TestSettingsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Settings> _shared;
    // The client kind _shared was built for; a row of the other kind replaces the window.
    bool _sharedCustom = false;

private Q_SLOTS:
    // ---- the tab list ----

    void tabKeysFollowTheBuild_data() {
        // Each row gives build flags and the tab labels expected, in order.
        QTest::addColumn<SettingsBuildFlags>("flags");
        QTest::addColumn<QStringList>("tabs");
        // Default flags with only the plugin feature on list every tab; each row below changes one
        // or two flags from these.
        SettingsBuildFlags all;
        all.pluginFeature = true;
        QTest::newRow("everything") << all << QStringList{"General", "Security", "Network", "Display", "Plugin", "Account", "About"};
        SettingsBuildFlags f = all;
        f.outgoingOnly = true;
        QTest::newRow("outgoing-only") << f << QStringList{"General", "Network", "Display", "Plugin", "Account", "About"};
        f = all;
        f.incomingOnly = true;
        // An incoming-only build drops Display and Plugin; an outgoing-only build drops only
        // Security.
        QTest::newRow("incoming-only") << f << QStringList{"General", "Security", "Network", "Account", "About"};
        f = all;
        f.disableSettings = true;
        // Disabled settings drop Security and Network but keep the rest.
        QTest::newRow("settings disabled") << f << QStringList{"General", "Display", "Plugin", "Account", "About"};
        f = all;
        f.pluginFeature = false;
        f.disableAccount = true;
        QTest::newRow("no plugins, no account") << f << QStringList{"General", "Security", "Network", "Display", "About"};
        f = all;
        // A hide text of exactly "Y" hides its tab; the last row shows that "y" and "N" hide
        // nothing.
        f.hideSecuritySettings = "Y";
        QTest::newRow("hide security") << f << QStringList{"General", "Network", "Display", "Plugin", "Account", "About"};
        f = all;
        f.hideNetworkSettings = "Y";
        QTest::newRow("hide network") << f << QStringList{"General", "Security", "Display", "Plugin", "Account", "About"};
        f = all;
        f.hideSecuritySettings = "y";
        f.hideNetworkSettings = "N";
        QTest::newRow("other hide texts keep both") << f << QStringList{"General", "Security", "Network", "Display", "Plugin", "Account", "About"};
    }
    void tabKeysFollowTheBuild() {
        QFETCH(SettingsBuildFlags, flags);
        QFETCH(QStringList, tabs);
        QStringList got;
        // settingsTabKeys returns the keys in list order, and the labels compared are the ones the
        // list shows.
        for (SettingsTabKey key : settingsTabKeys(flags)) got << settingsTabLabel(key);
        QCOMPARE(got, tabs);
    }

    // Builds a page for an incoming-only client and checks its list and the two handles it puts in
    // the window's registry. It also checks that a tap on an entry selects it and that both
    // handles go when the page is deleted. Last, a page asked for a hidden tab starts on the first
    // one.
    void pageListsTheCoresTabsAndPublishesItsHandles() {
        WindowContext* ctx = nullptr;
        {
            Settings s(false, [](Settings&) {
                // Scripted in the hook, so the page built after it reads an incoming-only client.
                DevcoreWindow::scriptAnswer("is_incoming_only", "true");
            });
            ctx = &s.window.ctx();
            QVERIFY(s.exposed);
            QStringList entries;
            // mid(12) drops the "settingsTab_" prefix, which is 12 characters long, leaving the
            // tab label.
            for (QWidget* w : s.page->findChildren<QWidget*>())
                if (w->objectName().startsWith("settingsTab_")) entries << w->objectName().mid(12);
            QCOMPARE(entries, (QStringList{"General", "Security", "Network", "Account", "About"}));
            auto* handle = ctx->registry().find<SettingPageTabKeyHandle>(DesktopSettingPage::kTabKeyTag);
            QVERIFY(handle && handle->selectedTab() == &s.page->selectedTab());
            auto* controller = ctx->registry().find<SettingPageControllerHandle>(DesktopSettingPage::kControllerTag);
            QVERIFY(controller && controller->controller == &s.page->controller());
            // A tap on a list entry selects its page.
            auto* entry = s.page->findChild<QWidget*>("settingsTab_About");
            QTest::mouseClick(entry, Qt::LeftButton);
            QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::about);
            // About is the fifth of General, Security, Network, Account, About, so the controller
            // shows page index 4.
            QCOMPARE(s.page->controller().page(), 4);

            // The page removes both handles when it goes.
            delete s.page;
            // Deleting a QWidget takes it out of its parent, so top never deletes the page a
            // second time.
            QVERIFY(!ctx->registry().contains(DesktopSettingPage::kTabKeyTag));
            QVERIFY(!ctx->registry().contains(DesktopSettingPage::kControllerTag));
            // A hidden tab asked for shows the first one.
            auto* other = new DesktopSettingPage(*ctx, SettingsTabKey::display);
            // Display is not listed in an incoming-only client, so the new page selects General
            // and registers its own tab-key handle.
            QCOMPARE(other->selectedTab().value(), SettingsTabKey::general);
            QCOMPARE(ctx->registry().find<SettingPageTabKeyHandle>(DesktopSettingPage::kTabKeyTag)->selectedTab(),
                     &other->selectedTab());
            delete other;
        }
    }

    // ---- every General and Display option ----

    void optionsShowAndStoreByTheirRule_data() {
        QTest::addColumn<int>("tab");  // 0 General, 1 Display
        // Stored as an int because Store has no metatype; the test casts it back with
        // Store(store).
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("written");
        // Row names read like general enable-abr "N" custom, so a failing row names its tab, key,
        // stored text and client kind.
        auto add = [](int tab, Store store, const QString& key, const QString& stored, bool custom, bool shown,
                      const QString& written) {
            QTest::addRow("%s %s \"%s\"%s", tab ? "display" : "general", qPrintable(key), qPrintable(stored),
                          custom ? " custom" : "")
                << tab << int(store) << key << stored << custom << shown << written;
        };
        // Each key gets two rows per client kind, one starting unset and one starting at the other
        // stored value.
        for (bool custom : {false, true}) {
            // The text stored when a shown "allow-" option is turned off: nothing in a normal
            // client, "N" in a custom one.
            const QString offAllow = custom ? "N" : "";
            // The text stored when a hidden "enable-" option is turned on: nothing in a normal
            // client, "Y" in a custom one.
            const QString onEnable = custom ? "Y" : "";
            for (const QString& key : kGeneralCoreEnable) {
                add(0, Store::core, key, "", custom, true, "N");
                add(0, Store::core, key, "N", custom, false, onEnable);
            }
            for (const QString& key : kGeneralLocalEnable) {
                if (custom && key == "enable-check-update") continue;  // no such row in a custom client
                add(0, Store::local, key, "", custom, true, "N");
                add(0, Store::local, key, "N", custom, false, onEnable);
            }
            for (const QString& key : kGeneralCoreAllow) {
                add(0, Store::core, key, "", custom, false, "Y");
                add(0, Store::core, key, "Y", custom, true, offAllow);
            }
            // Texture rendering reads the core's answer and writes "Y" or "N" in every client.
            add(0, Store::local, "use-texture-render", "Y", custom, true, "N");
            add(0, Store::local, "use-texture-render", "", custom, false, "Y");
            // Display toggles in the user-default store show on for "Y", and a click on an unset
            // row stores "Y". Turning one off stores "N" for enable-file-copy-paste in every
            // client and for every toggle in a custom client; otherwise it clears the value.
            for (const auto& [label, key] : otherDefaultSettings()) {
                const QString off = key == "enable-file-copy-paste" || custom ? "N" : "";
                add(1, Store::userDefault, key, "Y", custom, true, off);
                add(1, Store::userDefault, key, "", custom, false, "Y");
            }
        }
        // Display toggles are on only for "Y"; not the general rule.
        add(1, Store::userDefault, "enable-file-copy-paste", "", false, false, "Y");
        // Lower-case "y" is not "Y", so the toggle shows off.
        add(1, Store::userDefault, "show_remote_cursor", "y", false, false, "Y");
        // "N" shows off as well, and the click stores "Y".
        add(1, Store::userDefault, "disable_audio", "N", false, false, "Y");
    }
    void optionsShowAndStoreByTheirRule() {
        QFETCH(int, tab);
        QFETCH(int, store);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, custom);
        QFETCH(bool, shown);
        QFETCH(QString, written);
        // One window per client kind serves every row: the row stores its text and builds the
        // tab again, as showing it does.
        if (!_shared || _sharedCustom != custom) {
            // The old window goes before the new one is built, so two windows never exist at once.
            _shared.reset();
            _shared = std::make_unique<Settings>(custom);
            _sharedCustom = custom;
        }
        Settings& s = *_shared;
        QVERIFY(s.exposed);
        // The stored text is set first; the tab is then opened and rebuilt so that it reads this
        // text.
        s.set(Store(store), key, stored);
        const SettingsTabKey tabKey = tab ? SettingsTabKey::display : SettingsTabKey::general;
        s.open(tabKey);
        qobject_cast<SettingsTabPage*>(s.page->page(tabKey))->rebuild();
        QTRY_VERIFY(s.option(key));
        QCOMPARE(s.option(key)->shown(), shown);
        // Every row here is changeable, since this fixture fixes nothing by deployment.
        QVERIFY(s.option(key)->changeable());

        QTest::mouseClick(s.option(key)->box(), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store(store), key), written);
        // After the click the row shows the opposite of what it showed before.
        QTRY_VERIFY(s.option(key) && s.option(key)->shown() == !shown);
    }

    void aTapOnTheRowTogglesLikeTheBox() {
        // Drops the window shared by the data rows, so this test's window is the only one.
        _shared.reset();
        Settings s;
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.option("enable-abr"));
        // A click on the label, not the box. enable-abr starts unset and so on, and the click
        // stores "N".
        QTest::mouseClick(s.option("enable-abr")->label(), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::core, "enable-abr"), QString("N"));
        QTRY_VERIFY(!s.option("enable-abr")->shown());
    }

    // Each card shows the value in force: the stored one, or what a new session uses while none
    // is stored; a text that is no choice of the card selects none.
    void displayRadiosStoreTheirValue_data() {
        // Rows give the key, the stored text, the value of the radio expected checked and the
        // radio to click.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("choose");
        QTest::newRow("view style") << "view_style" << "adaptive" << "adaptive" << "original";
        // Unset defaults: original view, scroll auto, balanced quality and auto codec.
        QTest::newRow("view style unset") << "view_style" << "" << "original" << "adaptive";
        // "zoom" is no choice of the card, so shown is empty and the loop below expects every
        // radio of the card unchecked.
        QTest::newRow("view style unknown") << "view_style" << "zoom" << "" << "adaptive";
        QTest::newRow("scroll style") << "scroll_style" << "scrollbar" << "scrollbar" << "scrollauto";
        QTest::newRow("scroll style unset") << "scroll_style" << "" << "scrollauto" << "scrollbar";
        QTest::newRow("image quality") << "image_quality" << "best" << "best" << "low";
        QTest::newRow("image quality unset") << "image_quality" << "" << "balanced" << "low";
        QTest::newRow("codec") << "codec-preference" << "vp8" << "vp8" << "vp9";
        QTest::newRow("codec unset") << "codec-preference" << "" << "auto" << "vp9";
    }
    void displayRadiosStoreTheirValue() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, choose);
        // Stored in the hook, before the page is built, so the card's first build shows it.
        Settings s(false, [&](Settings& s) { s.set(Store::userDefault, key, stored); });
        s.open(SettingsTabKey::display);
        const QString prefix = "radio:" + key + ":";
        // Waits for the radio to be clicked, which also means the card exists for the loop below.
        QTRY_VERIFY(s.radio(prefix + choose));
        // Each radio of this card must be checked exactly when its value is the one shown.
        for (SettingsRadio* r : s.page->findChildren<SettingsRadio*>())
            if (r->objectName().startsWith(prefix)) QCOMPARE(r->button()->isChecked(), r->value() == shown);
        QTest::mouseClick(s.radio(prefix + choose), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::userDefault, key), choose);
        QTRY_VERIFY(s.radio(prefix + choose) && s.radio(prefix + choose)->button()->isChecked());
    }

    // The custom quality block appears only once custom is chosen; with nothing else stored it
    // starts at 50.
    void customBlockFollowsTheStoredQuality() {
        Settings s;
        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.radio("radio:image_quality:custom"));
        QVERIFY(!s.page->findChild<CustomImageQualityWidget*>());
        QTest::mouseClick(s.radio("radio:image_quality:custom"), Qt::LeftButton);
        QTRY_VERIFY(s.page->findChild<CustomImageQualityWidget*>());
        QCOMPARE(s.page->findChild<CustomImageQualityWidget*>()->quality(), 50.0);
    }

    // Rows give the core's hardware-codec text and what supportedHwCodecs reads from it. Missing
    // entries read as false without an error; an entry that is not a boolean reads as false and
    // sets an error. h264 is read first: an unreadable h265 keeps h264, while an unreadable h264
    // leaves both false even when h265 is true.
    void hardwareCodecRowsFollowTheCore_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("h264");
        QTest::addColumn<bool>("h265");
        QTest::addColumn<bool>("error");
        QTest::newRow("both") << "{\"h264\":true,\"h265\":true}" << true << true << false;
        QTest::newRow("missing entries") << "{}" << false << false << false;
        QTest::newRow("h265 unreadable keeps h264") << "{\"h264\":true,\"h265\":\"yes\"}" << true << false << true;
        QTest::newRow("h264 unreadable") << "{\"h264\":1,\"h265\":true}" << false << false << true;
        QTest::newRow("not a map") << "[true]" << false << false << true;
        QTest::newRow("not JSON") << "h264" << false << false << true;
    }
    void hardwareCodecRowsFollowTheCore() {
        QFETCH(QString, json);
        QFETCH(bool, h264);
        QFETCH(bool, h265);
        QFETCH(bool, error);
        const HwCodecs codecs = supportedHwCodecs(json);
        QCOMPARE(codecs.h264, h264);
        QCOMPARE(codecs.h265, h265);
        QCOMPARE(!codecs.error.isEmpty(), error);
    }

    void privacyCardNeedsTwoImplementations() {
        // Text that is not JSON, and a pair with only one element, both give no list.
        QVERIFY(!privacyModeImpls("not json"));
        QVERIFY(!privacyModeImpls("[[\"a\"]]"));
        {
            Settings s(false, [](Settings&) {
                // The answer is a JSON string holding the list as text; with one implementation
                // only, the card is not built.
                DevcoreWindow::scriptAnswer("main_supported_privacy_mode_impls", "\"[[\\\"mag\\\",\\\"Magnifier\\\"]]\"");
            });
            s.open(SettingsTabKey::display);
            // Waits for another card on the tab, so the card's absence is not just a tab still
            // being built.
            QTRY_VERIFY(s.radio("radio:view_style:original"));
            QVERIFY(!s.page->findChild<QWidget*>("card:Privacy mode impl"));
        }
        Settings s(false, [](Settings& s) {
            DevcoreWindow::scriptAnswer("main_supported_privacy_mode_impls",
                                        "\"[[\\\"mag\\\",\\\"Magnifier\\\"],[\\\"exclude\\\",\\\"Exclude\\\"]]\"");
            // The default implementation is answered as a JSON string too; with no stored key, its
            // radio is the one checked.
            DevcoreWindow::scriptAnswer("main_default_privacy_mode_impl", "\"exclude\"");
            (void)s;
        });
        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.radio("radio:privacy-mode-impl-key:mag"));
        QVERIFY(s.radio("radio:privacy-mode-impl-key:exclude")->button()->isChecked());
        QTest::mouseClick(s.radio("radio:privacy-mode-impl-key:mag"), Qt::LeftButton);
        // The chosen key goes to the core store.
        QTRY_COMPARE(s.get(Store::core, "privacy-mode-impl-key"), QString("mag"));
    }

    // The core's texts on the settings tabs show as written: the About facts, the privacy-mode names.
    void coreTextsShowAsWritten_data() {
        // Rows give the tab, the core queries answered with the hostile text and how many places
        // on the tab must show it.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("operations");  // each answers the hostile text
        QTest::addColumn<int>("places");
        // Version, build date and fingerprint each show once on About, 3 places; the two
        // privacy-mode names make 2.
        QTest::newRow("about facts") << int(SettingsTabKey::about)
                                     << QStringList{"main_get_version", "main_get_build_date", "main_get_fingerprint"} << 3;
        QTest::newRow("privacy-mode names") << int(SettingsTabKey::display) << QStringList{"main_supported_privacy_mode_impls"} << 2;
    }
    void coreTextsShowAsWritten() {
        QFETCH(int, tab);
        QFETCH(QStringList, operations);
        QFETCH(int, places);
        const QString hostile = plain_text_check::kHostile;
        // Serialises a one-element array and cuts off its brackets, leaving the text as a JSON
        // string literal with quotes and escapes: the text ab becomes "ab", quotes included.
        auto jsonText = [](const QString& text) {
            return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        };
        Settings s(false, [&](Settings&) {
            for (const QString& op : operations) {
                // The privacy modes are a list of [key, name] pairs in a text.
                const QByteArray answer = op == "main_supported_privacy_mode_impls"
                                              ? jsonText(QString::fromUtf8(QJsonDocument(QJsonArray{QJsonArray{"a", hostile},
                                                                                                   QJsonArray{"b", hostile + "2"}})
                                                                               .toJson(QJsonDocument::Compact)))
                                              : jsonText(hostile);
                // For the privacy modes, the pairs are serialised first and that text is made a
                // JSON string again: the same double encoding the other tests write by hand.
                DevcoreWindow::scriptAnswer(op.toUtf8().constData(), answer.constData());
            }
        });
        s.open(SettingsTabKey(tab));
        // Waits until the text shows at least places times, then the macro checks every place.
        QTRY_VERIFY(plain_text::audit(s.page, hostile).shown >= places);
        QVERIFY_PLAIN_TEXT(s.page, hostile, places);
    }

    // ---- fixed by deployment ----

    void fixedOptionsAreShownDisabled() {
        // One fixed answer makes every option fixed. The checkbox, language chooser, theme radio,
        // recording-folder button and Display radios are disabled, and clicks on them store
        // nothing. The values set in the hook stay; the call log was cleared after the hook, so
        // its own set calls are not counted.
        Settings s(false, [](Settings& s) {
            DevcoreWindow::scriptAnswer("main_is_option_fixed", "true");
            s.set(Store::core, "allow-auto-record-incoming", "Y");
            s.set(Store::userDefault, "view_style", "adaptive");
        });
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.option("allow-auto-record-incoming"));
        QTRY_VERIFY(s.page->findChild<ComboBox*>("languageChooser"));
        OptionCheckBox* record = s.option("allow-auto-record-incoming");
        QVERIFY(record->fixed());
        QVERIFY(record->shown());  // the stored value, with a normal label
        QVERIFY(!record->box()->isEnabled());
        // An empty style sheet means the fixed row's label is not greyed.
        QVERIFY(record->label()->styleSheet().isEmpty());
        QTest::mouseClick(record->box(), Qt::LeftButton);
        QTest::mouseClick(record->label(), Qt::LeftButton);
        QVERIFY(!s.page->findChild<ComboBox*>("languageChooser")->isEnabled());
        QVERIFY(!s.radio("radio:dark")->button()->isEnabled());
        QTest::mouseClick(s.radio("radio:dark"), Qt::LeftButton);
        QVERIFY(!s.button("changeRecordingFolder")->isEnabled());

        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.radio("radio:view_style:original"));
        QVERIFY(!s.radio("radio:view_style:original")->button()->isEnabled());
        QTest::mouseClick(s.radio("radio:view_style:original"), Qt::LeftButton);
        QTest::mouseClick(s.option("view_only")->box(), Qt::LeftButton);
        // Lets any store a click might have started run before the values are read.
        QCoreApplication::processEvents();
        QCOMPARE(s.get(Store::core, "allow-auto-record-incoming"), QString("Y"));
        QCOMPARE(s.get(Store::local, "theme"), QString());
        QCOMPARE(s.get(Store::userDefault, "view_style"), QString("adaptive"));
        QCOMPARE(s.get(Store::userDefault, "view_only"), QString());
        QCOMPARE(callsOf("main_set_option") + callsOf("main_set_user_default_option") + callsOf("main_set_local_option"), 0);
    }

    void fakeValueShowsGreyedAndReverseNegates() {
        // Two rows built by hand. A reversed row shows the opposite of the stored option. A
        // fakeValue row shows on and disabled, whatever is stored.
        Settings s(false, [](Settings& s) { s.set(Store::core, "allow-auto-record-incoming", ""); });
        bool updated = false;
        OptionCheckBoxOptions reverse;
        reverse.reverse = true;
        // The update callback records the value it is given.
        reverse.update = [&](bool v) { updated = v; };
        auto* reversed = new OptionCheckBox(s.window.ctx(), "Reversed", "allow-auto-record-incoming", reverse);
        OptionCheckBoxOptions fake;
        fake.fakeValue = true;
        auto* faked = new OptionCheckBox(s.window.ctx(), "Faked", "allow-remove-wallpaper", fake);
        s.top->layout()->addWidget(reversed);
        s.top->layout()->addWidget(faked);
        // Nothing stored reads as off, so the reversed row shows on.
        QVERIFY(reversed->shown());
        QTest::mouseClick(reversed->box(), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::core, "allow-auto-record-incoming"), QString("Y"));
        QTRY_VERIFY(!reversed->shown());
        // After the click the store holds "Y" and the row shows off, yet update got true: it
        // receives the stored sense, not the shown one.
        QVERIFY(updated);
        QVERIFY(faked->shown());
        // The fakeValue row is shown on and disabled, and a click on it stores nothing.
        QVERIFY(!faked->box()->isEnabled());
        QTest::mouseClick(faked->box(), Qt::LeftButton);
        QCOMPARE(s.get(Store::core, "allow-remove-wallpaper"), QString());
    }

    // ---- the lock ----

    void aLockedAreaTakesNoKeysAndNoClicks() {
        // Wraps a checkbox and a line edit in a SettingsLockedArea. While locked, Space on the
        // box, Tab then Space, typing into the field and a click on the label change nothing: the
        // field stays empty, the option unset, and no main_set_option call is made for enable-abr.
        // Unlocked again, Space stores "N" and typing reaches the field.
        Settings s;
        auto* rows = new QWidget;
        auto* layout = new QVBoxLayout(rows);
        auto* box = new OptionCheckBox(s.window.ctx(), "Adaptive bitrate", "enable-abr");
        auto* field = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(field);
        // Starts unlocked, so the box can take the focus first.
        auto* area = new SettingsLockedArea(rows, /*locked=*/false);
        s.top->layout()->addWidget(area);
        box->box()->setFocus();
        QVERIFY(box->box()->hasFocus());

        area->setLocked(true);
        // Locking takes the focus away from a widget inside the area.
        QVERIFY(!box->box()->hasFocus());
        box->box()->setFocus();
        QTest::keyClick(box->box(), Qt::Key_Space);
        QTest::keyClick(s.top.get(), Qt::Key_Tab);
        // Space goes to whatever Tab left the focus on, or to the top widget if nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s.top.get(), Qt::Key_Space);
        field->setFocus();
        QTest::keyClicks(field, "typed");
        QTest::mouseClick(box->label(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), QString());
        QCOMPARE(s.get(Store::core, "enable-abr"), QString());
        QCOMPARE(callsOf("main_set_option", "enable-abr"), 0);

        area->setLocked(false);
        box->box()->setFocus();
        QTest::keyClick(box->box(), Qt::Key_Space);
        QTRY_COMPARE(s.get(Store::core, "enable-abr"), QString("N"));
        field->setFocus();
        QTest::keyClicks(field, "typed");
        QCOMPARE(field->text(), QString("typed"));
    }

    // Rows give the stored PIN, the elevation check's answer and whether the card unlocks. With no
    // PIN the elevation answer decides. With a PIN the prompt decides, so a refused elevation
    // still unlocks.
    void theLockCardUnlocksOnElevationOrPin_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("elevation");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("no PIN, elevation granted") << "" << "true" << true;
        QTest::newRow("no PIN, elevation refused") << "" << "false" << false;
        QTest::newRow("PIN matched") << "1234" << "false" << true;
    }
    void theLockCardUnlocksOnElevationOrPin() {
        QFETCH(QString, pin);
        QFETCH(QString, elevation);
        QFETCH(bool, unlocked);
        Settings s;
        // The PIN is answered as a JSON string, e.g. "1234" with its quotes.
        DevcoreWindow::scriptAnswer("main_get_unlock_pin", ("\"" + pin + "\"").toUtf8().constData());
        DevcoreWindow::scriptAnswer("main_check_super_user_permission", elevation.toUtf8().constData());
        QString prompted;
        // Replaces the PIN prompt with one that records the PIN it was given and calls onMatch at
        // once.
        installUnlockPinPrompt(s.window.ctx(), [&](WindowContext&, const QString& stored, std::function<void()> onMatch) {
            prompted = stored;
            onMatch();  // as a correct entry would
        });
        bool done = false;
        auto* card = new SettingsLockCard(s.window.ctx(), true, "Unlock Security Settings", [&] { done = true; });
        s.top->layout()->addWidget(card);
        QTest::mouseClick(card->button(), Qt::LeftButton);
        // A refused unlock gives no signal, so that row waits for the elevation check to have been
        // called before done is checked.
        if (unlocked) QTRY_VERIFY(done);
        else QTRY_COMPARE(callsOf("main_check_super_user_permission"), 1);
        QCoreApplication::processEvents();
        QCOMPARE(done, unlocked);
        // For the no-PIN rows this holds whether or not the prompt ran: prompted starts as a null
        // QString, which compares equal to the empty PIN.
        QCOMPARE(prompted, pin);
    }

    // ---- the service button ----

    void serviceButtonIsGuardedForOneSecond() {
        // The service button flips stop-service and is disabled for one second of the manual clock
        // after a click. Its label follows the Observable the hook puts in the registry under
        // kStopServiceTag.
        Observable<bool>* flag = nullptr;
        Settings s(false, [&](Settings& s) {
            s.set(Store::core, "stop-service", "Y");
            // The registry keeps the Observable; flag is only a pointer to it, used below to
            // change the home page's state.
            flag = s.window.ctx().registry().put(QString::fromLatin1(kStopServiceTag), std::make_unique<Observable<bool>>(true));
        });
        s.open(SettingsTabKey::general);
        QPushButton* button = s.button("serviceButton");
        QVERIFY(button);
        // The flag says true and the label reads Start.
        QCOMPARE(button->property("settingsLabel").toString(), QString("Start"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::core, "stop-service"), QString());
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);  // ignored while disabled
        // 999 ms keep the guard; the 1000th ms lifts it. The click made while disabled added no
        // call, as the count of 1 below shows.
        s.clock.advance(999);
        QVERIFY(!button->isEnabled());
        s.clock.advance(1);
        QVERIFY(button->isEnabled());
        QCOMPARE(callsOf("main_set_option", "stop-service"), 1);
        // The label follows the home page's flag.
        flag->set(false);
        // The label changes as soon as the flag does, with no wait.
        QCOMPARE(button->property("settingsLabel").toString(), QString("Stop"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::core, "stop-service"), QString("Y"));
    }

    void serviceButtonToleratesAnAbsentFlag() {
        // With no flag in the registry, the label follows the stored option: "Y" shows Start. Once
        // the click has cleared it and the guard's second has passed, it shows Stop.
        Settings s(false, [](Settings& s) { s.set(Store::core, "stop-service", "Y"); });
        s.open(SettingsTabKey::general);
        QPushButton* button = s.button("serviceButton");
        QVERIFY(button);
        QTRY_COMPARE(button->property("settingsLabel").toString(), QString("Start"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::core, "stop-service"), QString());
        s.clock.advance(1000);
        QTRY_COMPARE(button->property("settingsLabel").toString(), QString("Stop"));
    }

    void generalRowsFollowTheClientKind_data() {
        // Rows give the client-kind query answered true, the rows that must exist and the rows
        // that must not; an outgoing-only client also has no service button.
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("outgoing-only") << "is_outgoing_only"
                                       << QStringList{"enable-abr", "enable-check-update", "enable-open-new-connections-in-tabs"}
                                       << QStringList{"enable-directx-capture", "allow-remove-wallpaper"};
        QTest::newRow("incoming-only") << "is_incoming_only"
                                       << QStringList{"enable-abr", "allow-remove-wallpaper", "allow-linux-headless"}
                                       << QStringList{"enable-confirm-closing-tabs", "enable-open-new-connections-in-tabs",
                                                      "use-texture-render", "enable-check-update", "enable-directx-capture"};
    }
    void generalRowsFollowTheClientKind() {
        QFETCH(QString, flag);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Settings s(false, [&](Settings&) { DevcoreWindow::scriptAnswer(flag.toUtf8().constData(), "true"); });
        s.open(SettingsTabKey::general);
        // The cards arrive one by one: wait for every row and button asserted, not only one.
        const bool service = flag != "is_outgoing_only";
        // Lists every expected row or button not built yet, so a failed wait names them.
        auto missing = [&] {
            QStringList out;
            for (const QString& key : present)
                if (!s.option(key)) out << key;
            if (service && !s.button("serviceButton")) out << "serviceButton";
            return out;
        };
        QTRY_VERIFY2(missing().isEmpty(), qPrintable(missing().join(", ")));
        for (const QString& key : absent) QVERIFY2(!s.option(key), qPrintable(key));
        if (!service) QVERIFY(!s.button("serviceButton"));
    }

    void wallpaperTestButtonFollowsTheOption() {
        // The wallpaper test button exists only while allow-remove-wallpaper is on. A click calls
        // the core once and starts a 5 s countdown with the button disabled, and a click during it
        // makes no call. At 5000 ms the label reads 0 s, and one more second enables the button.
        // Turning the option off removes it.
        Settings s(false, [](Settings& s) { s.set(Store::core, "allow-remove-wallpaper", ""); });
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.option("allow-remove-wallpaper"));
        QVERIFY(!s.button("wallpaperTest"));
        QTest::mouseClick(s.option("allow-remove-wallpaper")->box(), Qt::LeftButton);
        QTRY_VERIFY(s.button("wallpaperTest"));
        QPushButton* test = s.button("wallpaperTest");
        QTest::mouseClick(test, Qt::LeftButton);
        QTRY_COMPARE(callsOf("main_test_wallpaper"), 1);
        // The label reads 5 s right after the click, before the clock moves.
        QCOMPARE(test->text(), QString("5 s"));
        QVERIFY(!test->isEnabled());
        QTest::mouseClick(test, Qt::LeftButton);
        s.clock.advance(5000);
        QCOMPARE(test->text(), QString("0 s"));
        s.clock.advance(1000);
        QVERIFY(test->isEnabled());
        QCOMPARE(callsOf("main_test_wallpaper"), 1);
        QTest::mouseClick(s.option("allow-remove-wallpaper")->box(), Qt::LeftButton);
        QTRY_VERIFY(!s.button("wallpaperTest"));
    }

    void languageChooserListsTheCoresLanguages() {
        // A JSON map is not a list, so there are no choices.
        QVERIFY(!languageChoices("{}", ""));
        // "de" appears twice: it keeps its first place but takes the last label. So the keys are
        // default, de, fr and the labels Default, German, Français, with the default key first
        // under the label Default.
        const auto choices = languageChoices("[[\"de\",\"Deutsch\"],[\"fr\",\"Français\"],[\"de\",\"German\"]]", "default");
        QVERIFY(choices);
        QCOMPARE(choices->keys, (QStringList{"default", "de", "fr"}));
        QCOMPARE(choices->labels, (QStringList{"Default", "German", "Français"}));

        // "xx" is no listed language, so the chooser shows Default.
        Settings s(false, [](Settings& s) { s.set(Store::local, "lang", "xx"); });
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.page->findChild<ComboBox*>("languageChooser"));
        ComboBox* combo = s.page->findChild<ComboBox*>("languageChooser");
        QCOMPARE(combo->currentLabel(), QString("Default"));
        combo->choose(2);  // "Deutsch"
        QTRY_COMPARE(s.get(Store::local, "lang"), QString("de"));
        // The stored key is also sent once to the core's language change.
        QTRY_COMPARE(callsOf("main_change_language", "de"), 1);
    }

    void themeRadiosStoreTheThemeAndTellTheCore() {
        Settings s;
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.radio("radio:dark"));
        // With no theme stored, System is checked.
        QVERIFY(s.radio("radio:system")->button()->isChecked());
        QTest::mouseClick(s.radio("radio:dark"), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::local, "theme"), QString("dark"));
        QTRY_COMPARE(callsOf("main_change_theme", "dark"), 1);
        QTRY_VERIFY(s.radio("radio:dark") && s.radio("radio:dark")->button()->isChecked());
    }

    void aDisplayDefaultIsReadByTheNextSession() {
        // The Display page writes user defaults that a session reads when it is added. The call
        // order shows the default was stored before the session was added and read after. Storing
        // a new default leaves the first session's view style and reaches only the second session.
        Settings s(false, [](Settings& s) { s.set(Store::userDefault, "view_style", "adaptive"); });
        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.radio("radio:view_style:original"));
        QTest::mouseClick(s.radio("radio:view_style:original"), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::userDefault, "view_style"), QString("original"));
        QTest::mouseClick(s.option("show_remote_cursor")->box(), Qt::LeftButton);
        QTRY_COMPARE(s.get(Store::userDefault, "show_remote_cursor"), QString("Y"));

        const QUuid first = QUuid::createUuid();
        // sessionAddSync returns an empty text here for the added session.
        QCOMPARE(s.core().sessionAddSync(first, "123456789", false, false, false, "", false, "", false), QString());
        QCOMPARE(testawait::run(s.core().sessionGetViewStyle(first)), std::optional<QString>("original"));
        QCOMPARE(testawait::run(s.core().sessionGetToggleOption(first, "show_remote_cursor")), std::optional<bool>(true));
        const QStringList ops = DevcoreWindow::calledOperations();
        // By lastIndexOf over the operation names, the last store comes before the session's add,
        // and the add before its read.
        QVERIFY(ops.lastIndexOf("main_set_user_default_option") < ops.lastIndexOf("session_add_sync"));
        QVERIFY(ops.lastIndexOf("session_add_sync") < ops.lastIndexOf("session_get_view_style"));

        // A running session keeps what it started with; the next one takes the new default.
        s.set(Store::userDefault, "view_style", "adaptive");
        QCOMPARE(testawait::run(s.core().sessionGetViewStyle(first)), std::optional<QString>("original"));
        const QUuid second = QUuid::createUuid();
        s.core().sessionAddSync(second, "123456789", false, false, false, "", false, "", false);
        QCOMPARE(testawait::run(s.core().sessionGetViewStyle(second)), std::optional<QString>("adaptive"));
    }

    void themeChangeReachesEveryWindow() {
        Settings s;
        // A second window, of the remote kind, with its own context.
        DevcoreWindow remote(DesktopType::remote, 3);
        // As every window but the main one does at its start.
        QPointer<WindowContext> guard(&remote.ctx());
        // The handler holds a QPointer, so it gets null rather than a deleted context if the
        // remote window goes first.
        remote.ffi().registerEventHandler("theme", "theme", [guard](QJsonObject event) -> QCoro::Task<> {
            return handleThemeEvent(guard, std::move(event));
        });
        // Both windows start light, so a dark mode can only come from the click.
        s.window.ctx().theme().setMode(ThemeMode::light);
        remote.ctx().theme().setMode(ThemeMode::light);
        s.open(SettingsTabKey::general);
        QTRY_VERIFY(s.radio("radio:dark"));
        QTest::mouseClick(s.radio("radio:dark"), Qt::LeftButton);
        QTRY_COMPARE(s.window.ctx().theme().mode(), ThemeMode::dark);
        // The remote window turns dark through the theme event; the test makes no call to it.
        QTRY_COMPARE(remote.ctx().theme().mode(), ThemeMode::dark);
        QVERIFY(remote.ctx().theme().isDark());
        QTRY_VERIFY(s.radio("radio:light"));
        QTest::mouseClick(s.radio("radio:light"), Qt::LeftButton);
        QTRY_COMPARE(remote.ctx().theme().mode(), ThemeMode::light);
    }

    // ---- the custom quality control ----

    void customQualityReadsItsBounds_data() {
        // Rows give the quality and fps passed in and what the block shows. Quality is taken from
        // 10 to 2000 and fps from 5 to 120. Outside those bounds, or not a number, the rows show
        // 50 and 30. A quality over 100 turns on the more box, as 2000 does.
        QTest::addColumn<double>("quality");
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("shownQuality");
        QTest::addColumn<double>("shownFps");
        QTest::addColumn<bool>("more");
        // 9 and 4 are each one under the lowest value taken, so both fall back.
        QTest::newRow("9 and 4") << 9.0 << 4.0 << 50.0 << 30.0 << false;
        QTest::newRow("10 and 5") << 10.0 << 5.0 << 10.0 << 5.0 << false;
        QTest::newRow("2000 and 120") << 2000.0 << 120.0 << 2000.0 << 120.0 << true;
        // 2001 and 121 are each one over the highest value taken, so both fall back and more stays
        // off.
        QTest::newRow("2001 and 121") << 2001.0 << 121.0 << 50.0 << 30.0 << false;
        QTest::newRow("not numbers") << qQNaN() << qQNaN() << 50.0 << 30.0 << false;
    }
    void customQualityReadsItsBounds() {
        QFETCH(double, quality);
        QFETCH(double, fps);
        QFETCH(double, shownQuality);
        QFETCH(double, shownFps);
        QFETCH(bool, more);
        ManualClock clock;
        // The constructor takes fps before quality; both callbacks ignore what they get.
        CustomImageQualityWidget w(&clock, fps, quality, [](double) {}, [](double) {}, true, true);
        QCOMPARE(w.quality(), shownQuality);
        QCOMPARE(w.fps(), shownFps);
        QCOMPARE(w.more(), more);
        QCOMPARE(w.moreBox()->isChecked(), more);
    }

    void storedCustomValuesAreReadStrictly() {
        // Stored values are read strictly: "abc" is no number, so quality shows 50, while "120" is
        // taken as fps. Slider moves are stored once, a second after the last one, with one
        // decimal.
        Settings s(false, [](Settings& s) {
            s.set(Store::userDefault, "image_quality", "custom");
            s.set(Store::userDefault, "custom_image_quality", "abc");
            s.set(Store::userDefault, "custom-fps", "120");
        });
        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.page->findChild<CustomImageQualityWidget*>());
        auto* w = s.page->findChild<CustomImageQualityWidget*>();
        QCOMPARE(w->quality(), 50.0);
        QCOMPARE(w->fps(), 120.0);
        QCOMPARE(w->findChild<QLabel*>("customQualityValue")->text(), QString("50%"));
        // Moving the slider stores the number a second later, once.
        w->qualitySlider()->setValue(6);  // 10 + 6 * 5
        // 10 + 8 * 5 = 50: the second move lands on the fallback value, so quality() still reads
        // 50.
        w->qualitySlider()->setValue(8);
        QCOMPARE(w->quality(), 50.0);
        s.clock.advance(999);
        // 999 ms after the last move, nothing is stored yet.
        QCOMPARE(s.get(Store::userDefault, "custom_image_quality"), QString("abc"));
        s.clock.advance(1);
        // The two moves gave a single store, of the last value.
        QTRY_COMPARE(s.get(Store::userDefault, "custom_image_quality"), QString("50.0"));
        // 10 + 10 * 5 = 60, stored a full second later: two stores in all.
        w->qualitySlider()->setValue(10);
        s.clock.advance(1000);
        QTRY_COMPARE(s.get(Store::userDefault, "custom_image_quality"), QString("60.0"));
        QCOMPARE(callsOf("main_set_user_default_option", "custom_image_quality"), 2);
    }

    // The tab is rebuilt within a second of a slider move (another row stored something): the
    // value is stored at once, and the rebuilt block shows it.
    void customValueMovedJustBeforeARebuild() {
        Settings s(false, [](Settings& s) { s.set(Store::userDefault, "image_quality", "custom"); });
        s.open(SettingsTabKey::display);
        QTRY_VERIFY(s.page->findChild<CustomImageQualityWidget*>());
        auto* before = s.page->findChild<CustomImageQualityWidget*>();
        // Values set as if from the user, within the second before they would be stored.
        before->setQualityFromUser(80);
        before->setFpsFromUser(60);
        auto* tab = s.page->findChild<DisplaySettingsTab*>();
        QVERIFY(tab);
        // The rebuild replaces the block; the pending values are stored at once and the new block
        // reads them.
        tab->rebuild();
        auto* after = s.page->findChild<CustomImageQualityWidget*>();
        QVERIFY(after && after != before);
        QCOMPARE(after->quality(), 80.0);
        QCOMPARE(after->fps(), 60.0);
        QTRY_COMPARE(s.get(Store::userDefault, "custom_image_quality"), QString("80.0"));
        QTRY_COMPARE(s.get(Store::userDefault, "custom-fps"), QString("60.0"));
        // Nothing is stored twice when the old block goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deletes the old block and runs past its second: a store still pending there would show
        // as a second call.
        s.clock.advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(callsOf("main_set_user_default_option", "custom_image_quality"), 1);
    }

    // A quality of 1500 starts with more on and the fps slider disabled. Clicking more off caps
    // the quality at 100 and the slider's top at 18, since 10 + 18 * 5 = 100. The capped value is
    // stored a second later, once.
    void turningMoreOffCapsTheQuality() {
        ManualClock clock;
        QList<double> stored;
        // fps 30 and quality 1500; the first callback is empty and the second records every
        // quality stored.
        CustomImageQualityWidget w(&clock, 30, 1500, {}, [&](double v) { stored << v; }, true, true);
        QVERIFY(w.more());
        QVERIFY(!w.fpsSlider()->isEnabled());
        w.moreBox()->click();
        QCOMPARE(w.quality(), 100.0);
        QCOMPARE(w.qualitySlider()->maximum(), 18);
        clock.advance(999);
        QVERIFY(stored.isEmpty());
        clock.advance(1);
        QCOMPARE(stored, (QList<double>{100.0}));
        w.setMore(false);  // a null change is ignored
        // Two more seconds bring no second store.
        clock.advance(2000);
        QCOMPARE(stored.size(), 1);
    }

    // ---- About, Account, Plugin ----

    void aboutShowsTheProgramFacts() {
        // About shows its facts with their labels; an empty fingerprint still shows its label. The
        // core is asked for version, build date and fingerprint, in that order.
        Settings s(false, [](Settings&) { DevcoreWindow::scriptAnswer("main_get_fingerprint", "\"\""); });
        s.open(SettingsTabKey::about);
        QTRY_VERIFY(s.page->findChild<QLabel*>("aboutFingerprint"));
        QCOMPARE(s.page->findChild<QLabel*>("aboutFingerprint")->text(), QString("Fingerprint: "));
        QVERIFY(s.page->findChild<QLabel*>("aboutVersion")->text().startsWith("Version: "));
        QVERIFY(s.page->findChild<QLabel*>("aboutBuildDate")->text().startsWith("Build Date: "));
        QVERIFY(s.page->findChild<QWidget*>("aboutEditionBox"));
        const QStringList ops = DevcoreWindow::calledOperations();
        const qsizetype v = ops.lastIndexOf("main_get_version");
        QVERIFY(v >= 0 && v < ops.lastIndexOf("main_get_build_date") && ops.lastIndexOf("main_get_build_date") < ops.lastIndexOf("main_get_fingerprint"));
    }

    void aboutStaysEmptyWhenAQueryFails() {
        Settings s;
        // The development core library's script-error function, resolved by name; null if the
        // library lacks it, hence the check.
        auto scriptError = reinterpret_cast<devcore_script_error_fn>(DevcoreWindow::library().resolve(DEVCORE_SCRIPT_ERROR));
        QVERIFY(scriptError);
        // The build-date query now fails with this code and text.
        scriptError("main_get_build_date", "BROKEN", "no build date", nullptr);
        s.open(SettingsTabKey::about);
        // Waits for the failing query, then lets its result be handled.
        QTRY_COMPARE(callsOf("main_get_build_date"), 1);
        QCoreApplication::processEvents();
        // One failed query leaves About without its facts; not even the version label is built.
        QVERIFY(!s.page->findChild<QLabel*>("aboutVersion"));
    }

    void accountFollowsTheUserName() {
        // The account button and name label follow the user model's name. While no one is signed
        // in, the button reads Login and the label is hidden. When a name is set, the button reads
        // Logout and the label shows the name at once, as plain text.
        Settings s;
        s.open(SettingsTabKey::account);
        QPushButton* button = s.button("accountButton");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Login"));
        // Lets queued events run before the label's visibility is read.
        QTest::qWait(0);
        QVERIFY(s.page->findChild<QLabel*>("accountUserName")->isHidden());
        globalFFI(s.window.ctx())->userModel->userName.set("maria");
        // No wait is needed: the button's text changes as soon as the name is set.
        QCOMPARE(button->text(), QString("Logout"));
        QCOMPARE(s.page->findChild<QLabel*>("accountUserName")->text(), QString("Username: maria"));
        QTRY_VERIFY(s.page->findChild<QLabel*>("accountUserName")->isVisible());
        // The name is the API server's: shown as written.
        globalFFI(s.window.ctx())->userModel->userName.set(plain_text_check::kHostile);
        QVERIFY_PLAIN_TEXT(s.page, plain_text_check::kHostile, 1);
    }

    // A sign-in whose code dialog ends at the code's last character turns Login into Logout under
    // the user's hands: an Enter typed after it must not ask to log out again.
    void aClickedButtonLeavesTheKeysWhereTheyWere() {
        Settings s;
        QApplication::setActiveWindow(s.top.get());
        QVERIFY(QTest::qWaitForWindowActive(s.top.get()));
        s.open(SettingsTabKey::account);
        int logOutAsked = 0;
        AccountDialogHooks& hooks = AccountDialogHooks::of(s.window.ctx());
        // The sign-in dialog is replaced by a hook that sets the name during the click, turning
        // Login into Logout.
        hooks.loginDialog = [](WindowContext& ctx) { globalFFI(ctx)->userModel->userName.set("maria"); };
        // Counts log-out confirmations instead of showing the dialog.
        hooks.logOutConfirmDialog = [&logOutAsked](WindowContext&) { ++logOutAsked; };
        QPushButton* button = s.button("accountButton");
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QString("Logout"));
        QVERIFY(!button->hasFocus());
        // The focus is not on the button after the click; a Return to whatever holds it neither
        // leaves the button pressed nor asks to log out.
        if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(!button->isDown());
        QCOMPARE(logOutAsked, 0);
        // Reached by Tab, the button takes Enter.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        // Focused by Tab, the same button takes Return and asks once.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(logOutAsked, 1);
    }

    void eachVisitToThePluginTabReloadsTheList() {
        // Two visits to Plugin, with General in between, give two list reloads.
        Settings s;
        s.open(SettingsTabKey::plugin);
        s.open(SettingsTabKey::general);
        s.open(SettingsTabKey::plugin);
        QTRY_COMPARE(callsOf("plugin_list_reload"), 2);
    }

    // The tab list is one focus place, as a list view: Tab reaches the selected entry, Up and Down
    // choose the next one, Space or Return opens the focused one; the focus goes with the
    // selection (a click, the controller), so the focus frame never marks a second entry.
    void theTabListTakesTheKeyboard() {
        // Only the selected entry takes Tab focus: General does, Display does not. Down moves to
        // Security (the safety key), and the focus goes with it; Up on the first entry stays put.
        Settings s;
        QApplication::setActiveWindow(s.top.get());
        QVERIFY(QTest::qWaitForWindowActive(s.top.get()));
        auto entry = [&](const char* label) { return s.page->findChild<QWidget*>(QStringLiteral("settingsTab_") + label); };
        // Labels of the entries that have the focus; exactly one is expected.
        auto focusedEntries = [&] {
            QStringList out;
            for (QWidget* w : s.page->findChildren<QWidget*>())
                if (w->objectName().startsWith("settingsTab_") && w->hasFocus()) out << w->objectName().mid(12);
            return out;
        };
        QVERIFY(entry("General")->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(entry("Display")->focusPolicy() & Qt::TabFocus));
        entry("General")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry("General"), Qt::Key_Down);
        QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::safety);
        QCOMPARE(focusedEntries(), QStringList{"Security"});
        QTest::keyClick(entry("Security"), Qt::Key_Up);
        QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::general);
        QCOMPARE(focusedEntries(), QStringList{"General"});
        QTest::keyClick(entry("General"), Qt::Key_Up);  // nothing before the first
        QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::general);

        // A click on another entry takes the focus with the selection.
        QTest::mouseClick(entry("Display"), Qt::LeftButton);
        QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::display);
        QCOMPARE(focusedEntries(), QStringList{"Display"});
        // The controller moving the page moves the focus along.
        s.page->controller().jumpToPage(int(s.page->tabKeys().indexOf(SettingsTabKey::about)));
        // The controller moved the page to About's index, and the focus went with it.
        QCOMPARE(focusedEntries(), QStringList{"About"});
        QTest::keyClick(entry("About"), Qt::Key_Return);
        QCOMPARE(s.page->selectedTab().value(), SettingsTabKey::about);
    }

    // A rebuild of the shown tab after a change (a theme, a default codec) keeps the page where
    // the user had scrolled it.
    void aRebuildKeepsThePlace_data() {
        // Rows give the tab whose radio click triggers a rebuild.
        QTest::addColumn<int>("tab");
        QTest::newRow("theme chosen on General") << int(SettingsTabKey::general);
        QTest::newRow("codec chosen on Display") << int(SettingsTabKey::display);
    }
    void aRebuildKeepsThePlace() {
        QFETCH(int, tab);
        Settings s;
        // A low window, so the tab scrolls more than 200 pixels and the value 150 is in range.
        s.top->resize(1000, 420);
        s.open(SettingsTabKey(tab));
        auto* page = qobject_cast<SettingsTabPage*>(s.page->page(SettingsTabKey(tab)));
        QVERIFY(page);
        // Looked up again each time, since a rebuild may replace the scroll area.
        auto bar = [&] { return page->findChild<QScrollArea*>()->verticalScrollBar(); };
        QTRY_VERIFY(bar()->maximum() > 200);
        bar()->setValue(150);
        // Counts rebuilt signals of the tab page from the click on.
        QSignalSpy rebuilt(page, &SettingsTabPage::rebuilt);
        const QString radio = SettingsTabKey(tab) == SettingsTabKey::general ? "radio:dark" : "radio:codec-preference:vp9";
        QVERIFY(s.radio(radio));
        QTest::mouseClick(s.radio(radio), Qt::LeftButton);
        QTRY_VERIFY(rebuilt.count() >= 1 && s.radio(radio) && s.radio(radio)->button()->isChecked());
        // After the rebuild, with the radio checked, the bar is back at 150.
        QTRY_COMPARE(bar()->value(), 150);
    }

    // ---- the wheel ----

    // A chooser or slider under the pointer while the page scrolls keeps its value and the page
    // moves; once the control has the focus (a click, Tab) the wheel is its own.
    void theWheelChangesAControlOnlyWithTheFocus_data() {
        // Rows give the tab and the control's object name.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control");
        QTest::newRow("language chooser") << int(SettingsTabKey::general) << "languageChooser";
        QTest::newRow("quality slider") << int(SettingsTabKey::display) << "customQualitySlider";
    }
    void theWheelChangesAControlOnlyWithTheFocus() {
        QFETCH(int, tab);
        QFETCH(QString, control);
        // A custom image quality is stored, so the Display tab has its quality slider.
        Settings s(false, [](Settings& s) { s.set(Store::userDefault, "image_quality", "custom"); });
        s.top->resize(1000, 360);
        s.open(SettingsTabKey(tab));
        QTRY_VERIFY(s.page->findChild<QWidget*>(control));
        QPointer<QWidget> w = s.page->findChild<QWidget*>(control);
        // StrongFocus: the control takes the focus on a click and on Tab.
        QCOMPARE(w->focusPolicy(), Qt::StrongFocus);
        const int sliderBefore = qobject_cast<QAbstractSlider*>(w) ? qobject_cast<QAbstractSlider*>(w)->value() : 0;
        // What the wheel would change: the stored language, or the slider's value.
        const auto changed = [&] {
            // Nothing was stored for lang before, so any stored language means the wheel changed
            // it.
            if (control == "languageChooser") return !s.get(Store::local, "lang").isEmpty();
            return w && qobject_cast<QAbstractSlider*>(w)->value() != sliderBefore;
        };
        // A QPointer, since a language change builds the page anew and may delete this bar.
        QPointer<QScrollBar> bar = s.page->page(SettingsTabKey(tab))->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // One notch down (angle -120), sent straight to the middle of the control.
        const auto wheelDown = [&w] {
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
        };
        wheelDown();
        // Without the focus the page scrolls and the control keeps its value.
        QTRY_VERIFY(bar->value() > 0);
        QVERIFY(!changed());

        QApplication::setActiveWindow(s.top.get());
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        const int scrolled = bar->value();
        wheelDown();
        QTRY_VERIFY(changed());
        // The page did not scroll (a language change builds the page anew).
        if (bar) QCOMPARE(bar->value(), scrolled);
    }

    // Wheel steps smaller than a notch (a smooth wheel, a touchpad) add up to whole notches, the
    // remainder kept; pixel steps scroll by their pixels. Every step arrives within the 50 ms of
    // one move, so what comes later is taken with the next move, not dropped.
    void smallWheelStepsAddUp_data() {
        // Rows give angle steps, pixel steps, and the whole notches and extra pixels expected.
        QTest::addColumn<QList<int>>("angles");
        QTest::addColumn<QList<int>>("pixels");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("extraPixels");
        // Eight steps of -15 add up to -120: one notch.
        QTest::newRow("eight eighths of a notch") << QList<int>{-15, -15, -15, -15, -15, -15, -15, -15} << QList<int>{} << 1 << 0;
        QTest::newRow("half a notch stays until the next half") << QList<int>{-60} << QList<int>{} << 0 << 0;
        // -180 is a notch and a half; the following -60 completes the second notch, making 2.
        QTest::newRow("a notch and a half, then a half") << QList<int>{-180, -60} << QList<int>{} << 2 << 0;
        QTest::newRow("whole notches in quick succession") << QList<int>{-120, -120, -120} << QList<int>{} << 3 << 0;
        // Pixel steps are added as they come: 3 × 7 = 21 pixels, no notch.
        QTest::newRow("pixel steps") << QList<int>{} << QList<int>{-7, -7, -7} << 0 << 21;
    }
    void smallWheelStepsAddUp() {
        QFETCH(QList<int>, angles);
        QFETCH(QList<int>, pixels);
        QFETCH(int, notches);
        QFETCH(int, extraPixels);
        // A 5000-pixel widget gives the area room to scroll; the area owns it.
        auto* tall = new QWidget;
        tall->setMinimumHeight(5000);
        DesktopScrollWrapper area(tall);
        area.resize(300, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        // Sends one wheel event to the viewport; a null QPoint means no delta of that kind.
        const auto send = [&](QPoint pixel, QPoint angle) {
            QWheelEvent e(QPointF(10, 10), area.viewport()->mapToGlobal(QPointF(10, 10)), pixel, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area.viewport(), &e);
        };
        for (int a : angles) send(QPoint(), QPoint(0, a));
        for (int p : pixels) send(QPoint(0, p), QPoint());
        // A notch scrolls singleStep × kStepFactor pixels, so two notches scroll twice that; pixel
        // steps add their own count.
        const int expected = notches * bar->singleStep() * DesktopScrollWrapper::kStepFactor + extraPixels;
        QTRY_COMPARE(bar->value(), expected);
        // Only the half-notch row expects 0; one more -60 then completes a notch.
        if (expected == 0) {
            // The half notch was kept: the next half completes it.
            send(QPoint(), QPoint(0, -60));
            QTRY_COMPARE(bar->value(), bar->singleStep() * DesktopScrollWrapper::kStepFactor);
        }
    }

    // ---- the keys stay on the page ----

    // What the user does on the settings page of the main window leaves the keys on the page:
    // with the control clicked, or with the tab's page when that control was built anew (a theme
    // chosen, a password method chosen, two-factor sign-in switched on); never on the title bar's
    // settings button, where a Space or Return would act again.
    void theKeysStayOnThePage_data() {
        // Rows give the control's object name, the tab it is on, and whether the click rebuilds
        // the tab and so destroys the control.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("a theme radio") << "radio:dark:button" << int(SettingsTabKey::general) << true;
        QTest::newRow("a box that stays") << "option:enable-abr:box" << int(SettingsTabKey::general) << false;
        QTest::newRow("a settings tab") << "settingsTab_Security" << int(SettingsTabKey::general) << false;
        QTest::newRow("a password radio") << "radio:use-temporary-password:button" << int(SettingsTabKey::safety) << true;
        QTest::newRow("two-factor sign-in switched on") << "twoFactorSwitch:box" << int(SettingsTabKey::safety) << true;
    }
    void theKeysStayOnThePage() {
        QFETCH(QString, control);
        QFETCH(int, tab);
        QFETCH(bool, rebuilt);
        // Uses the tab bar fixture's main window, so the title bar's settings button exists next
        // to the page.
        TabbarFixture f;
        DevcoreWindow::scriptAnswer("main_is_installed", "false");
        // Makes the core accept the two-factor code typed below.
        DevcoreWindow::scriptAnswer("main_verify2fa", "true");
        initGlobalFFI(f.mainCtx());
        auto* tabs = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), tabs, QSize(1000, 760));
        QApplication::setActiveWindow(&f.mainWindow());
        QVERIFY(QTest::qWaitForWindowActive(&f.mainWindow()));
        // Opens the settings tab as the title bar would.
        DesktopTabPage::onAddSetting(f.mainCtx());
        auto* page = qobject_cast<DesktopSettingPage*>(TabPages::of(*tabs->controller()).page(DesktopTabPage::kSettingsKey));
        QVERIFY(page);
        f.clock.advance(DesktopTabController::kSettleDelayMs);  // the tab's page comes into view
        QTRY_VERIFY(page->isVisible());
        page->select(SettingsTabKey(tab));
        // Flushes deferred deletes first, so a replaced control is not found, then returns the
        // first match visible on the page.
        auto shown = [page](const QString& name) -> QWidget* {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (QWidget* w : page->findChildren<QWidget*>(name))
                if (w->isVisibleTo(page)) return w;
            return nullptr;
        };
        QTRY_VERIFY(shown(control));
        // A QPointer, so the check below can see that a rebuild destroyed the control.
        QPointer<QWidget> clicked = shown(control);
        QTest::mouseClick(clicked, Qt::LeftButton);
        if (control.startsWith("twoFactor")) {
            // Switching two-factor sign-in on opens a dialog whose code field takes the focus; six
            // digits close it.
            QTRY_VERIFY(f.mainWindow().findChild<QWidget*>("twoFactorDialog"));
            QLineEdit* code = f.mainWindow().findChild<QWidget*>("twoFactorField")->findChild<QLineEdit*>();
            QTRY_VERIFY(code->hasFocus());
            QTest::keyClicks(code, "123456");
            QTRY_VERIFY(!f.mainWindow().findChild<QWidget*>("twoFactorDialog"));
        }
        QWidget* tabPage = page->page(SettingsTabKey(tab));
        if (rebuilt) QTRY_VERIFY(!clicked);
        // A rebuilt tab leaves the focus on its page widget; a control that stays keeps it.
        QTRY_COMPARE(QApplication::focusWidget(), rebuilt ? tabPage : clicked.data());
        // Nothing that arrives after the click (a card filled by a later answer, the window's
        // activation) moves them on.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), rebuilt ? tabPage : clicked.data());
        // The title bar's settings button must not hold the focus, where a Space or Return would
        // act again.
        QVERIFY(!tabs->settingsButton()->hasFocus());
    }

    // ---- pictures ----

    void screenshots() {
        // Skipped rather than failed when there is no folder to save into.
        if (qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR").isEmpty()) QSKIP("PALLISANT_SCREENSHOT_DIR is not set");
        // The hook stores values that bring up the custom quality block, an adaptive view, a
        // remote cursor and the wallpaper test button. It also scripts codec, privacy-mode and
        // fingerprint answers, all as JSON strings.
        Settings s(false, [](Settings& s) {
            s.set(Store::userDefault, "image_quality", "custom");
            s.set(Store::userDefault, "view_style", "adaptive");
            s.set(Store::userDefault, "show_remote_cursor", "Y");
            s.set(Store::core, "allow-remove-wallpaper", "Y");
            DevcoreWindow::scriptAnswer("main_supported_hwdecodings", "\"{\\\"h264\\\":true,\\\"h265\\\":false}\"");
            DevcoreWindow::scriptAnswer("main_supported_privacy_mode_impls",
                                        "\"[[\\\"privacy_mode_impl_mag\\\",\\\"Magnifier\\\"],[\\\"privacy_mode_impl_exclude\\\",\\\"Exclude from capture\\\"]]\"");
            DevcoreWindow::scriptAnswer("main_get_fingerprint", "\"a3f1 92c4 7be0 11d8 54aa 03c9 e6f2 7d10\"");
        });
        // Each listed tab is saved; a tab that scrolls is saved again, scrolled to its end, with
        // the suffix _end.
        for (SettingsTabKey key : s.page->tabKeys()) {
            s.open(key);
            if (key == SettingsTabKey::about) QTRY_VERIFY(s.page->findChild<QLabel*>("aboutVersion"));
            // Gives the tab time to fill and paint before the grab.
            QTest::qWait(150);
            saveShot(s.top.get(), "settings_" + settingsTabLabel(key).toLower());
            auto* scroll = s.page->page(key)->findChild<QScrollArea*>();
            if (scroll && scroll->verticalScrollBar()->maximum() > 0) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QTest::qWait(50);
                saveShot(s.top.get(), "settings_" + settingsTabLabel(key).toLower() + "_end");
            }
        }
        // A locked card over its rows.
        auto* locked = new QWidget;
        // A separate top-level widget holds a lock card over a locked area of permission rows, in
        // the settings colours so the picture matches the page.
        settings_scheme::apply(locked);
        locked->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(locked);
        column->setContentsMargins(30, 22, 30, 30);
        column->addWidget(new SettingsLockCard(s.window.ctx(), true, "Unlock Security Settings", [] {}));
        auto* card = new SettingsCard("Permissions");
        card->addRow(new OptionCheckBox(s.window.ctx(), "Enable keyboard/mouse", "enable-keyboard"));
        card->addRow(new OptionCheckBox(s.window.ctx(), "Enable clipboard", "enable-clipboard"));
        card->addRow(new OptionCheckBox(s.window.ctx(), "Enable file transfer", "enable-file-transfer"));
        column->addWidget(new SettingsLockedArea(card, true));
        column->addStretch(1);
        locked->resize(800, 420);
        locked->show();
        QVERIFY(QTest::qWaitForWindowExposed(locked));
        saveShot(locked, "settings_locked");
        // The widget has no parent, so the test deletes it.
        delete locked;
    }
};

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
