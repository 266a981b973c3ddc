// The Network tab on the development core: export to the clipboard and import on a fresh state
// folder restore the same four values; hostile clipboard texts (damaged, truncated, oversized,
// extended) give a valid configuration or a clear refusal and never a partial write; addresses
// are normalised and checked; a locked tab hides the servers; the proxy dialog tests only the
// host and port of a scheme address and never logs its password.
#include "await_task.h"
#include "devcore_window.h"
#include "log_capture.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "models/settings/server_config.h"
#include "ui/settings/desktop_setting_page.h"
#include "ui/settings/settings_network.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The four option keys the Network tab edits, in the order of its fields. stored() and get(i) read
// index i, so every value list in a test follows this order: rendezvous server, relay server, API
// server, key.
const QStringList kServerKeys{"custom-rendezvous-server", "relay-server", "api-server", "key"};

// A main window on the development core holding a settings page opened on the Network tab. The
// constructor scripts the install state first. It runs the optional before hook once the global
// FFI exists but before the page is built, so options a hook stores are what the tab reads on its
// first build. It clears the call log last, so callsOf and argsOfLast see only calls made after
// construction.
struct Network {
    explicit Network(bool installed = false, const std::function<void(Network&)>& before = {}) : window(DesktopType::main) {
        // The scripted answer decides whether the tab starts locked: aLockedTabHidesTheServers
        // passes true and gets a locked tab.
        DevcoreWindow::scriptAnswer("main_is_installed", installed ? "true" : "false");
        window.ctx().setClock(&clock);
        initGlobalFFI(window.ctx());
        // The hook gets the half-built fixture: core() works here, but top and page are still
        // null.
        if (before) before(*this);
        top = std::make_unique<QWidget>();
        top->resize(1000, 760);
        // The context is attached to the top widget before the page is created under it.
        window.ctx().attachTo(top.get());
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DesktopSettingPage(window.ctx(), SettingsTabKey::network);
        layout->addWidget(page);
        top->show();
        // Kept rather than failing inside the constructor, so each test checks it with QVERIFY
        // where it needs it.
        exposed = QTest::qWaitForWindowExposed(top.get());
        DevcoreWindow::clearCallLog();
    }
    Kestrine& core() { return window.core(); }
    // Null when the page at the network key is not a NetworkSettingsTab; the helpers below
    // dereference it without a check.
    NetworkSettingsTab* tab() const { return qobject_cast<NetworkSettingsTab*>(page->page(SettingsTabKey::network)); }
    // Null while the tab's field slot is still empty, which is why tests first wait with
    // QTRY_VERIFY(n.field(0)); i must be 0 to 3.
    QLineEdit* field(int i) const {
        LabeledTextField* f = tab()->fields().fields[size_t(i)];
        return f ? f->field() : nullptr;
    }
    // Empty when the error label is hidden relative to its field, so a text left on a hidden label
    // counts as no error.
    QString error(int i) const {
        LabeledTextField* f = tab()->fields().fields[size_t(i)];
        return f && f->error()->isVisibleTo(f) ? f->error()->text() : QString();
    }
    QStringList stored() { return {get(0), get(1), get(2), get(3)}; }
    QString get(int i) { return core().mainGetOptionSync(kServerKeys.at(i)); }
    // Texts of the toast entries on the top widget's overlay host; an empty list while no host
    // exists yet.
    QStringList toasts() const {
        QStringList out;
        if (OverlayHost* host = OverlayHost::of(top.get()))
            for (QWidget* e : host->entries())
                if (auto* t = qobject_cast<ToastEntry*>(e)) out << t->text();
        return out;
    }
    // Flushes pending deferred deletes first, so a dialog closed with deleteLater is no longer
    // found. It then scans from the last child back, so the most recently built visible match
    // wins, e.g. a dialog opened a second time.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto all = top->findChildren<T*>(name);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisibleTo(top.get())) return *it;
        return nullptr;
    }
    // Matches the settingsRole property and skips hidden buttons, so a button on a tab that is not
    // shown is never returned.
    QPushButton* button(const QString& role) const {
        for (QPushButton* b : tab()->findChildren<QPushButton*>())
            if (b->property("settingsRole").toString() == role && b->isVisibleTo(top.get())) return b;
        return nullptr;
    }
    // values needs at least four entries; QStringList::at asserts on a shorter list.
    void fill(const QStringList& values) {
        for (int i = 0; i < 4; ++i) field(i)->setText(values.at(i));
    }
    // Saves name-light.png and name-dark.png only when PALLISANT_SCREENSHOT_DIR is set. It then
    // sets the light theme back, so later checks run under the light theme.
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            window.ctx().theme().setMode(mode);
            QCoreApplication::processEvents();
            top->grab().save(QDir(dir).filePath(name + (mode == ThemeMode::dark ? "-dark" : "-light") + ".png"));
        }
        window.ctx().theme().setMode(ThemeMode::light);
    }

    // Declared before window: members are built in declaration order and destroyed in reverse, so
    // the clock the context points to outlives the window.
    ManualClock clock;
    DevcoreWindow window;
    std::unique_ptr<QWidget> top;
    DesktopSettingPage* page = nullptr;
    bool exposed = false;
};

int callsOf(const QString& op) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op) ++n;
    return n;
}

// Each match overwrites the result, so the arguments of the last call win; an empty array when op
// was never called.
QJsonArray argsOfLast(const QString& op) {
    QJsonArray args;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op) args = call.value("args").toArray();
    return args;
}

// Takes a copy and reverses its characters; importedTextsMayCarryMoreThanTheFourValues uses it to
// build a clipboard text that the import accepts.
QString reversed(QString s) {
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

class TestSettingsNetwork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two fixtures in turn. The first exports from one state folder and goes away with its scope.
    // The second starts on another folder with empty options and imports the clipboard text left
    // behind.
    void exportThenImportOnAFreshFolderRestoresTheFourValues() {
        const QStringList values{"id.example.com:21116", "relay.example.com:21117", "https://api.example.com", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw="};
        QString text;
        QString firstFolder;
        {
            LogCapture log;
            Network n;
            QVERIFY(n.exposed);
            QTRY_VERIFY(n.field(0));
            firstFolder = DevcoreWindow::stateDir();
            n.fill(values);
            QTest::mouseClick(n.tab()->importExport()->exportButton(), Qt::LeftButton);
            text = QGuiApplication::clipboard()->text();
            // The exported text decodes back to the same key, before any import runs.
            QCOMPARE(ServerConfig::decode(text)->key, values.at(3));
            // The export logs the whole exported text under this prefix.
            QVERIFY(log.lines().contains("ServerConfig export: " + text));
            QTRY_VERIFY(n.toasts().contains("Export server configuration successfully"));
            n.shoot("network-unlocked");
        }
        Network n;
        // The second fixture gets a new state folder, so the restored values can only come from
        // the clipboard.
        QVERIFY(DevcoreWindow::stateDir() != firstFolder);
        QTRY_VERIFY(n.field(0));
        QCOMPARE(n.stored(), (QStringList{"", "", "", ""}));
        QGuiApplication::clipboard()->setText(text);
        QTest::mouseClick(n.tab()->importExport()->importButton(), Qt::LeftButton);
        // QTRY because the import stores asynchronously; the order of values follows kServerKeys.
        QTRY_COMPARE(n.stored(), values);
        QTRY_VERIFY(n.toasts().contains("Import server configuration successfully"));
        for (int i = 0; i < 4; ++i) QCOMPARE(n.field(i)->text(), values.at(i));
    }

    // Each row gives a clipboard text and the toast expected for it. truncated drops the last 7
    // characters of a valid export; damaged overwrites 4 characters from offset 8 with percent
    // signs. oversized is one character over ServerConfig::kMaxTextLength; oversized json wraps a
    // host of exactly that length, so the whole text is longer. The JSON rows show the import also
    // takes plain JSON and checks it field by field.
    void hostileClipboardTextsWriteNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        const QString good = ServerConfig("id.example.com", "relay.example.com", "https://api.example.com", "k").encode();
        const QString invalid = "Invalid server configuration";
        QTest::newRow("empty") << "" << "Clipboard is empty";
        QTest::newRow("truncated") << good.left(good.size() - 7) << invalid;
        QTest::newRow("damaged") << QString(good).replace(8, 4, "%%%%") << invalid;
        QTest::newRow("oversized") << QString(ServerConfig::kMaxTextLength + 1, 'A') << invalid;
        QTest::newRow("oversized json") << "{\"host\":\"" + QString(ServerConfig::kMaxTextLength, 'h') + "\"}" << invalid;
        QTest::newRow("no host") << R"({"relay":"relay.example.com","api":"https://a","key":"k"})" << invalid;
        QTest::newRow("empty host") << R"({"host":"","key":"k"})" << invalid;
        QTest::newRow("host a list") << R"({"host":["id.example.com"]})" << invalid;
        QTest::newRow("host refused by the core") << R"({"host":"bad host!","key":"k"})" << invalid;
        QTest::newRow("api without scheme") << R"({"host":"id.example.com","api":"api.example.com"})" << invalid;
        QTest::newRow("plain text") << "hello world" << invalid;
    }
    void hostileClipboardTextsWriteNothing() {
        QFETCH(QString, text);
        QFETCH(QString, toast);
        Network n;
        QTRY_VERIFY(n.field(0));
        QGuiApplication::clipboard()->setText(text);
        QTest::mouseClick(n.tab()->importExport()->importButton(), Qt::LeftButton);
        QTRY_VERIFY(n.toasts().contains(toast));
        // No main_set_option call at all, not merely unchanged values: a refused text writes no
        // field, not even a valid one.
        QCOMPARE(callsOf("main_set_option"), 0);
        QCOMPARE(n.stored(), (QStringList{"", "", "", ""}));
    }

    void importedTextsMayCarryMoreThanTheFourValues() {
        Network n;
        QTRY_VERIFY(n.field(0));
        // The JSON is Base64url-encoded without padding and its characters reversed; it carries a
        // null relay, no API server and an unknown "extra" object.
        QGuiApplication::clipboard()->setText(
            reversed(QString::fromLatin1(QByteArray(R"({"host":"id.example.com","relay":null,"extra":{"a":[1,2]},"key":"k2"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
        QTest::mouseClick(n.tab()->importExport()->importButton(), Qt::LeftButton);
        // Null and absent fields are stored as empty, and "extra" is dropped without refusing the
        // text.
        QTRY_COMPARE(n.stored(), (QStringList{"id.example.com", "", "", "k2"}));
        // The import ends with its toast; a second one started before would race its fields.
        QTRY_VERIFY(n.toasts().contains("Import server configuration successfully"));
        // A refused host still shows in its field with the core's reason under it.
        QGuiApplication::clipboard()->setText(R"({"host":"bad host!","relay":"relay.example.com"})");
        // This host is refused, so the values stored by the first import stay.
        QTest::mouseClick(n.tab()->importExport()->importButton(), Qt::LeftButton);
        QTRY_COMPARE(n.field(0)->text(), QString("bad host!"));
        QTRY_COMPARE(n.error(0), QString("Invalid server address"));
        // Only the field shows the refused text; nothing from this import reached the store.
        QCOMPARE(n.stored(), (QStringList{"id.example.com", "", "", "k2"}));
    }

    void applyNormalisesAndChecks() {
        Network n;
        QTRY_VERIFY(n.field(0));
        n.fill({" id.example.com ", "", "api.example.com", " key "});
        // Only field 2 gets an error: the spaces round the other values are not what fails.
        QTest::mouseClick(n.button("applyServers"), Qt::LeftButton);
        QTRY_COMPARE(n.error(2), QString("API Server: must start with http:// or https://"));
        QTRY_VERIFY(n.toasts().contains("Failed"));
        QCOMPARE(callsOf("main_set_option"), 0);
        n.fill({"id.example.com/", "", "https://api.example.com//", " key "});
        QTest::mouseClick(n.button("applyServers"), Qt::LeftButton);
        QTRY_COMPARE(n.stored(), (QStringList{"id.example.com", "", "https://api.example.com/", "key"}));
        QTRY_VERIFY(n.toasts().contains("Successful"));
        // The tab is built again from what is stored; the errors are gone.
        QTRY_VERIFY(n.field(2) && n.field(2)->text() == "https://api.example.com/");
        QCOMPARE(n.error(2), QString());
    }

    void changingTheApiServerSignsTheUserOutOfTheOldOne() {
        // The hook stores an API server before the tab is built, so the tab starts with it and the
        // later applies compare against it.
        Network n(false, [](Network& n) { testawait::run(n.core().mainSetOption("api-server", "http://127.0.0.1:9")); });
        QTRY_VERIFY(n.field(0));
        UserModel& user = *globalFFI(n.window.ctx())->userModel;
        // Signed out: nothing to log out from.
        n.fill({"", "", "http://127.0.0.1:9/", ""});
        QTest::mouseClick(n.button("applyServers"), Qt::LeftButton);
        QTRY_VERIFY(n.toasts().contains("Successful"));
        // Signed out, the apply never calls main_get_uuid.
        QCOMPARE(callsOf("main_get_uuid"), 0);
        // Signs the user in for the next two applies.
        user.userName.set("ana");
        // The same server again: no log-out either.
        QTRY_VERIFY(n.field(2) && n.field(2)->isVisibleTo(n.top.get()));
        QTest::mouseClick(n.button("applyServers"), Qt::LeftButton);
        // QTRY because the second toast arrives only after the second apply finishes; the name
        // stays, so the same server again signs no one out.
        QTRY_COMPARE(n.toasts().count("Successful"), 2);
        QCOMPARE(user.userName.value(), QString("ana"));
        // Another server while signed in: the user leaves the old one.
        LogCapture log;
        // Waits for the tab rebuilt by the last apply before editing its API field.
        QTRY_VERIFY(n.button("applyServers") && n.field(2)->isVisibleTo(n.top.get()));
        n.field(2)->setText("https://api.example.com");
        QTest::mouseClick(n.button("applyServers"), Qt::LeftButton);
        // The user name is cleared even though the log-out request fails, as the log line below
        // shows.
        QTRY_COMPARE(user.userName.value(), QString());
        QVERIFY(!log.linesStartingWith("request /api/logout failed").isEmpty());
        QCOMPARE(n.get(2), QString("https://api.example.com"));
    }

    void aLockedTabHidesTheServers() {
        // Installed means locked. The hook stores a rendezvous server, so the test can see the
        // locked field hide it and the unlocked field show it.
        Network n(true, [](Network& n) {
            testawait::run(n.core().mainSetOption("custom-rendezvous-server", "secret-host.example.com"));
        });
        QTRY_VERIFY(n.field(0));
        QVERIFY(n.tab()->locked());
        n.shoot("network-locked");
        for (int i = 0; i < 4; ++i) {
            // Every server field is masked and disabled while locked.
            QCOMPARE(n.field(i)->echoMode(), QLineEdit::Password);
            QVERIFY(!n.field(i)->isEnabled());
        }
        QVERIFY(!n.button("proxyButton")->isEnabled());
        QVERIFY(!n.button("applyServers")->isEnabled());
        // After unlock the tab is rebuilt from what is stored, hence the QTRY on the field.
        n.tab()->unlock();
        QTRY_VERIFY(n.field(0) && n.field(0)->echoMode() == QLineEdit::Normal && n.field(0)->isEnabled());
        QCOMPARE(n.field(0)->text(), QString("secret-host.example.com"));
    }

    void anUnreadableInstallStateIsLocked() {
        // The install query fails instead of answering; the tab still starts locked.
        Network n(false, [](Network&) { DevcoreWindow::scriptError("main_is_installed", "no answer"); });
        QTRY_VERIFY(n.field(0));
        QVERIFY(n.tab()->locked());
        QVERIFY(!n.field(0)->isEnabled());
        QVERIFY(!n.button("applyServers")->isEnabled());
    }

    // The address is typed with spaces round it. The check gets host and port only, with the
    // scheme and spaces gone, while main_set_socks gets the trimmed address with its scheme.
    void theProxyDialogChecksHostAndPortAndHidesThePassword() {
        LogCapture log;
        Network n;
        QTRY_VERIFY(n.button("proxyButton"));
        QTest::mouseClick(n.button("proxyButton"), Qt::LeftButton);
        QTRY_VERIFY(n.find("proxyDialog"));
        n.find("proxyAddress")->findChild<QLineEdit*>()->setText(" socks5://proxy.example.com:1080 ");
        n.find("proxyUsername")->findChild<QLineEdit*>()->setText("ana");
        QLineEdit* password = n.find("proxyPassword")->findChild<QLineEdit*>();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText("s3cret-proxy");
        n.shoot("network-proxy");
        QTest::mouseClick(n.find<QPushButton>("proxyOk"), Qt::LeftButton);
        QTRY_VERIFY(!n.find("proxyDialog"));
        QCOMPARE(argsOfLast("main_test_if_valid_server"), (QJsonArray{"proxy.example.com:1080", false}));
        QCOMPARE(argsOfLast("main_set_socks").at(0).toString(), QString("socks5://proxy.example.com:1080"));
        // Opened again it shows what is stored.
        QTest::mouseClick(n.button("proxyButton"), Qt::LeftButton);
        QTRY_VERIFY(n.find("proxyDialog"));
        QCOMPARE(n.find("proxyPassword")->findChild<QLineEdit*>()->text(), QString("s3cret-proxy"));
        // A bad address stays in the dialog with the core's reason; nothing is stored.
        n.find("proxyAddress")->findChild<QLineEdit*>()->setText("http://bad host:99999");
        // Clears the calls of the first OK, which carried the password to main_set_socks; from
        // here the call log holds only the second attempt's calls.
        DevcoreWindow::clearCallLog();
        QTest::mouseClick(n.find<QPushButton>("proxyOk"), Qt::LeftButton);
        QTRY_COMPARE(callsOf("main_test_if_valid_server"), 1);
        // Gives the check's answer time to arrive before the dialog is looked for; the QTRY above
        // only waits for the call itself.
        QTest::qWait(50);
        QVERIFY(n.find("proxyDialog"));
        QCOMPARE(callsOf("main_set_socks"), 0);
        // All log lines since the capture began, plus the JSON of every call after the clear,
        // searched for the password.
        QString logged = log.lines().join('\n');
        for (const QJsonObject& call : DevcoreWindow::callLog()) logged += QJsonDocument(call).toJson();
        QVERIFY(!logged.contains("s3cret-proxy"));
    }

    // Only the proxy kinds the core speaks are taken: SOCKS5 (also a bare address), HTTP and
    // HTTPS. Another scheme is refused in the dialog with the kinds it takes, before any check.
    void theProxyDialogTakesOnlyItsSchemes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("ftp") << "ftp://proxy.example.com:1080" << false;
        QTest::newRow("socks4") << "socks4://proxy.example.com:1080" << false;
        QTest::newRow("empty scheme") << "://proxy.example.com:1080" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("socks5") << "socks5://proxy.example.com:1080" << true;
        QTest::newRow("SOCKS5") << "SOCKS5://proxy.example.com:1080" << true;
        QTest::newRow("http") << "http://proxy.example.com:3128" << true;
        QTest::newRow("https") << "https://proxy.example.com:3128" << true;
        QTest::newRow("bare") << "proxy.example.com:1080" << true;
    }
    // For a taken scheme the dialog closes and main_set_socks gets the address as typed,
    // upper-case scheme and bare address included. For any other scheme the field shows the error
    // and no check or store call is made.
    void theProxyDialogTakesOnlyItsSchemes() {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        Network n;
        QTRY_VERIFY(n.button("proxyButton"));
        QTest::mouseClick(n.button("proxyButton"), Qt::LeftButton);
        QTRY_VERIFY(n.find("proxyDialog"));
        n.find("proxyAddress")->findChild<QLineEdit*>()->setText(address);
        // Cleared after the dialog opens, so the counts below cover only what the OK click causes.
        DevcoreWindow::clearCallLog();
        QTest::mouseClick(n.find<QPushButton>("proxyOk"), Qt::LeftButton);
        if (taken) {
            QTRY_VERIFY(!n.find("proxyDialog"));
            QCOMPARE(argsOfLast("main_set_socks").at(0).toString(), address);
            return;
        }
        const QString expected = "Unsupported proxy type, use socks5://, http:// or https://";
        auto* field = n.find<DialogTextField>("proxyAddress");
        QTRY_COMPARE(field->errorText(), std::optional<QString>(expected));
        QVERIFY(n.find("proxyDialog"));
        QCOMPARE(callsOf("main_test_if_valid_server"), 0);
        QCOMPARE(callsOf("main_set_socks"), 0);
        // Only the ftp row saves a picture of the refusal.
        if (QTest::currentDataTag() == QByteArray("ftp")) n.shoot("network-proxy-scheme");
    }

    void aFixedProxyIsShownReadOnly() {
        // The hook stores a proxy before the tab is built. main_is_option_fixed is scripted after
        // construction and before the dialog opens, so the dialog reads the proxy as fixed.
        Network n(false, [](Network& n) { testawait::run(n.core().mainSetSocks("http://p.example.com:8080", "bo", "pw")); });
        DevcoreWindow::scriptAnswer("main_is_option_fixed", "true");
        QTest::mouseClick(n.button("proxyButton"), Qt::LeftButton);
        QTRY_VERIFY(n.find("proxyDialog"));
        QLineEdit* address = n.find("proxyAddress")->findChild<QLineEdit*>();
        QCOMPARE(address->text(), QString("http://p.example.com:8080"));
        QVERIFY(!address->isEnabled());
        // A fixed proxy dialog has no OK button, only Cancel.
        QVERIFY(!n.find("proxyOk"));
        QVERIFY(n.find("proxyCancel"));
        // Sets the fixed answer back before the test ends.
        DevcoreWindow::scriptAnswer("main_is_option_fixed", "false");
    }
};

QTEST_MAIN(TestSettingsNetwork)
#include "test_settings_network.moc"
