// The Security tab and its dialogs on the development core: the settings lock (keys and clicks
// kept out, the PIN prompt with its growing wait, the system's confirmation without a PIN), the
// permission mode, the Password card's choices, the number fields, the whitelist editor, the
// unlock-PIN setter, the Change ID button's enabling and change ID with its bounded wait that ends
// with the dialog, the two-factor set-up (its QR code against libqrencode's own matrix) and the
// trusted-device manager; no PIN, code or secret in any log.
// With PALLISANT_SCREENSHOT_DIR set, the tab and each dialog are saved in both themes.
#include "await_task.h"
#include "devcore_window.h"
#include "log_capture.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/settings/security_settings.h"
#include "ui/settings/desktop_setting_page.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/settings_security.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/settings/qr_code_view.h"
#include "ui/settings/security_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageAuthenticationCode>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <qrencode.h>

namespace {

// Builds the Security tab of a desktop settings page inside a 1000 by 900 top-level widget backed
// by a DevcoreWindow, scripting whether the program counts as installed before anything reads it.
// The optional callback runs after the global FFI exists but before the page is built, so options
// or a PIN set there are what the page first reads. It may only use core() and set(), because top
// and page are still null at that point.
struct Security {
    explicit Security(bool installed, const std::function<void(Security&)>& before = {}) : window(DesktopType::main) {
        // Installed clients start with the tab locked and portable ones never do, so this answer
        // must be scripted before initGlobalFFI and the page read it.
        DevcoreWindow::scriptAnswer("main_is_installed", installed ? "true" : "false");
        // The tests end the PIN wait and drive the change-ID polls by advancing this clock, so it
        // must be in place before anything on the context starts timing.
        window.ctx().setClock(&clock);
        initGlobalFFI(window.ctx());
        if (before) before(*this);
        top = std::make_unique<QWidget>();
        top->resize(1000, 900);
        // The context is attached to the top widget before the page is created under it.
        window.ctx().attachTo(top.get());
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DesktopSettingPage(window.ctx(), SettingsTabKey::safety);
        layout->addWidget(page);
        top->show();
        // The result is stored instead of checked here so each test can report a failed exposure
        // with its own QVERIFY.
        exposed = QTest::qWaitForWindowExposed(top.get());
        // Clearing here also drops the main_set_option calls made by the callback, so a test that
        // set options beforehand still starts from zero calls, as aLockedTabTakesNoKeysAndNoClicks
        // expects.
        DevcoreWindow::clearCallLog();
    }
    Kestrine& core() { return window.core(); }
    // Runs the core's set-option task to its end through testawait::run, so the option is stored
    // by the time set returns.
    void set(const QString& key, const QString& value) { testawait::run(core().mainSetOption(key, value)); }
    SecuritySettingsTab* tab() const { return qobject_cast<SecuritySettingsTab*>(page->page(SettingsTabKey::safety)); }
    // Returns the visible widget with that object name, walking findChildren's list from its end
    // so the match listed last wins when several are visible; it returns nullptr when none is
    // visible, which is what lets QTRY_VERIFY(!s.find(...)) wait for a dialog to close.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Flushing deferred deletes first keeps a dialog closed with deleteLater from still being
        // found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto all = top->findChildren<T*>(name);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisibleTo(top.get())) return *it;
        return nullptr;
    }
    // Matches on the settingsRole property and searches only inside the tab, so buttons of dialogs
    // opened outside the tab are never returned.
    QPushButton* button(const QString& role) const {
        for (QPushButton* b : tab()->findChildren<QPushButton*>())
            if (b->property("settingsRole").toString() == role && b->isVisibleTo(top.get())) return b;
        return nullptr;
    }
    // The name may belong to the line edit itself or to a wrapper holding one; in the second case
    // the first QLineEdit child is returned.
    QLineEdit* edit(const QString& name) const {
        QWidget* w = find(name);
        return w ? (qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w) : w->findChild<QLineEdit*>()) : nullptr;
    }
    // Does nothing unless the screenshot directory variable is set; otherwise each name yields two
    // files, for example security-locked-light.png and security-locked-dark.png.
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            window.ctx().theme().setMode(mode);
            // The theme change is applied through the event loop before the grab, or the image
            // would still show the previous mode.
            QCoreApplication::processEvents();
            top->grab().save(QDir(dir).filePath(name + (mode == ThemeMode::dark ? "-dark" : "-light") + ".png"));
        }
        // Light mode is restored so the checks that follow a screenshot always run in the same
        // theme.
        window.ctx().theme().setMode(ThemeMode::light);
    }

    // Declared before window so it is constructed first and destroyed last, outliving the context
    // that was given its address.
    ManualClock clock;
    DevcoreWindow window;
    // Destroyed before window because members go in reverse order, so the page and its dialogs
    // disappear while the core still exists.
    std::unique_ptr<QWidget> top;
    // Owned by top through the layout; this is only a handle.
    DesktopSettingPage* page = nullptr;
    bool exposed = false;
};

// Counts the calls with this op that are still in the call log, which keeps only its newest
// entries.
int callsOf(const QString& op) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op) ++n;
    return n;
}

// Each match overwrites the previous one, so the arguments of the last call win; with no matching
// call the array is empty.
QJsonArray argsOfLast(const QString& op) {
    QJsonArray args;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op) args = call.value("args").toArray();
    return args;
}

// One compact JSON object per line, used to check that no PIN, code or secret was ever passed to
// the core.
QString callLogText() {
    QStringList out;
    for (const QJsonObject& call : DevcoreWindow::callLog()) out << QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
    return out.join('\n');
}

// Only labels visible relative to root and with text are joined; the tests look for substrings, so
// the separator never matters.
QString shownTexts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    return out.join(" | ");
}

// Runs the event loop until the condition holds (at most two seconds), without the 50 ms steps
// of QTRY_VERIFY.
bool spinUntil(const std::function<bool()>& done, int ms = 2000) {
    // The condition is checked before the time, so one that already holds returns true even with a
    // zero limit.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // Each turn handles events for at most 2 ms before the condition is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Steps the manual clock one poll at a time until the condition holds.
bool advanceUntil(ManualClock& clock, const std::function<bool()>& done, int maxSteps = 50) {
    // Each step first gives the event loop up to 10 ms of real time, then moves the manual clock
    // on by one poll interval; after 50 steps the condition is checked once more, following the
    // last advance.
    for (int i = 0; i < maxSteps; ++i) {
        if (spinUntil(done, 10)) return true;
        clock.advance(change_id_wait::kPollMs);
    }
    return done();
}

// The shown radios of the Password card in card order: the value, "+" when chosen, then ":1" when
// it can be chosen or ":0".
QStringList passwordRadios(Security& s) {
    // For example, "8+:1" is the length radio for 8 that is chosen and enabled; hidden radios are
    // skipped, so an empty list means the card or all its radios are hidden.
    QStringList out;
    QWidget* card = s.find("passwordCardHolder");
    if (!card) return out;
    for (SettingsRadio* r : card->findChildren<SettingsRadio*>())
        if (r->isVisibleTo(s.top.get()))
            out << r->value() + (r->button()->isChecked() ? "+" : "") + (r->button()->isEnabled() ? ":1" : ":0");
    return out;
}

// One status tick of the window's server model, run to its end (the password model it starts
// included).
void readServerModel(Security& s) {
    // The model is fetched through initGlobalFFI for this window's context, the same call the
    // constructor made.
    ServerModel& model = *initGlobalFFI(s.window.ctx())->serverModel;
    // The tick is awaited to its end so the status it reads, for example the connection status the
    // Change ID button follows, is set before the test looks.
    testawait::run(model.tick());
    testawait::run(model.updatePasswordModel());  // ends after the one the tick started
}

// Matches the exact button text and only buttons visible relative to root; a null root gives
// nullptr.
QPushButton* buttonWithText(QWidget* root, const QString& text) {
    if (!root) return nullptr;
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;
    return nullptr;
}

// Takes the first push button found under the lock card, which is the one that starts unlocking.
QPushButton* lockButton(Security& s) {
    QWidget* card = s.find("settingsLockCard");
    return card ? card->findChild<QPushButton*>() : nullptr;
}

// The code an authenticator shows now for a base32 secret (30 s steps, six digits).
QString authenticatorCode(const QString& secret) {
    QByteArray key;
    int buffer = 0, bits = 0;
    for (QChar c : secret) {
        const int v = c.isDigit() ? c.unicode() - '2' + 26 : c.unicode() - 'A';
        buffer = (buffer << 5) | v;
        bits += 5;
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // The current time is cut into 30-second steps, for example 95 seconds gives step 3.
    qint64 step = QDateTime::currentSecsSinceEpoch() / 30;
    QByteArray counter(8, '\0');
    // The step is written big-endian into eight bytes: the loop fills from index 7 down, shifting
    // the step right by eight each time.
    for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = char(step & 0xff);
    // HMAC-SHA1 over the counter gives a 20-byte MAC.
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last byte pick an offset from 0 to 15, so bytes o to o + 3 always
    // lie inside the 20 bytes.
    const int o = mac.at(mac.size() - 1) & 0x0f;
    // Four bytes from the offset form a 31-bit number: the first byte loses its top bit and the
    // others pass through quint8 so a negative char is not sign-extended.
    const quint32 n = (quint32(mac.at(o) & 0x7f) << 24) | (quint32(quint8(mac.at(o + 1))) << 16) |
                      (quint32(quint8(mac.at(o + 2))) << 8) | quint32(quint8(mac.at(o + 3)));
    // Only the last six decimal digits are kept and zero-padded, so a value ending in 42 gives
    // "000042".
    return QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'));
}

}  // namespace

// QtTest runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name; every test builds its own Security.
class TestSettingsSecurity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the lock ----

    void aPortableClientIsNeverLocked() {
        // Not installed, so the tab is a portable client's: it never locks and the rows of an
        // installed client stay hidden.
        Security s(false);
        QVERIFY(s.exposed);
        // The page builds its cards after construction, so the test waits for one to appear before
        // reading the lock.
        QTRY_VERIFY(s.find("card:Permissions"));
        QVERIFY(!s.tab()->locked());
        QVERIFY(!s.find("settingsLockCard"));
        QVERIFY(s.find<OptionCheckBox>("option:enable-clipboard")->changeable());
        // Rows of an installed client only.
        QVERIFY(!s.find("shareRdp"));
        QVERIFY(!s.find("unlockPinSwitch"));
        QVERIFY(!s.find("option:allow-only-conn-window-open"));
    }

    // A core that cannot say whether the program is installed leaves the tab locked.
    void anUnreadableInstallStateIsLocked() {
        // The error is scripted in the callback, which runs after the constructor has scripted its
        // own install answer.
        Security s(true, [](Security&) { DevcoreWindow::scriptError("main_is_installed", "no answer"); });
        QTRY_VERIFY(s.find("settingsLockCard"));
        QVERIFY(s.tab()->locked());
        QVERIFY(!s.find<OptionCheckBox>("option:enable-clipboard")->changeable());
    }

    void aLockedTabTakesNoKeysAndNoClicks() {
        // Direct access is switched on so the port row is shown and can be typed into.
        Security s(true, [](Security& s) { s.set("direct-server", "Y"); });
        QTRY_VERIFY(s.find("settingsLockCard"));
        QVERIFY(s.tab()->locked());
        s.shoot("security-locked");
        auto* box = s.find<OptionCheckBox>("option:enable-clipboard");
        QVERIFY(box && box->box()->isChecked());
        // Both the box and its label are clicked; neither may reach the core, which is checked
        // through the main_set_option count below.
        QTest::mouseClick(box->box(), Qt::LeftButton);
        QTest::mouseClick(box->label(), Qt::LeftButton);
        QLineEdit* port = s.edit("number:direct-access-port");
        QVERIFY(port);
        port->setFocus();
        // The typed digits must not land and the field must not keep the focus after Tab.
        QTest::keyClicks(port, "4242");
        QTest::keyClick(s.top.get(), Qt::Key_Tab);
        QTest::qWait(50);
        QCOMPARE(port->text(), QString());
        QVERIFY(!port->hasFocus());
        QCOMPARE(callsOf("main_set_option"), 0);
        // An installed client shows its own rows even while the tab is locked.
        QVERIFY(s.find("shareRdp") && s.find("unlockPinSwitch"));
    }

    void theUnlockPinIsAskedForAndWrongTriesWait() {
        LogCapture log;
        // The PIN is set before the page is built; an empty return string means the core took it.
        Security s(true, [](Security& s) { QCOMPARE(s.core().mainSetUnlockPin("2468"), QString()); });
        QTRY_VERIFY(s.find("settingsLockCard"));
        QTest::mouseClick(lockButton(s), Qt::LeftButton);
        QTRY_VERIFY(s.find("pinPromptDialog"));
        s.shoot("security-pin-prompt");
        QLineEdit* pin = s.edit("pinPromptField");
        QVERIFY(pin);
        QTest::keyClicks(pin, "1111");
        QTest::mouseClick(s.find<QPushButton>("pinPromptOk"), Qt::LeftButton);
        // A wrong PIN shows the message and disables OK for the length of the wait.
        QTRY_VERIFY(shownTexts(s.find("pinPromptDialog")).contains("Wrong PIN"));
        QVERIFY(!s.find<QPushButton>("pinPromptOk")->isEnabled());
        // The right PIN while the wait runs is not taken, by Enter either.
        QTest::keyClicks(s.edit("pinPromptField"), "2468");
        QTest::keyClick(s.edit("pinPromptField"), Qt::Key_Return);
        QVERIFY(s.tab()->locked());
        // No real time passes: advancing the manual clock by the first delay is what ends the
        // wait.
        s.clock.advance(PinAttemptGuard::kFirstDelayMs);
        QTRY_VERIFY(s.find<QPushButton>("pinPromptOk")->isEnabled());
        // Nothing is typed again, so OK submits the PIN entered during the wait once it is
        // enabled.
        QTest::mouseClick(s.find<QPushButton>("pinPromptOk"), Qt::LeftButton);
        QTRY_VERIFY(!s.tab()->locked());
        QTRY_VERIFY(!s.find("pinPromptDialog"));
        QTRY_VERIFY(!s.find("settingsLockCard"));
        QTRY_VERIFY(s.find<OptionCheckBox>("option:enable-clipboard") && s.find<OptionCheckBox>("option:enable-clipboard")->changeable());
        // With a PIN set the system's confirmation is never asked for.
        QCOMPARE(callsOf("main_check_super_user_permission"), 0);
        s.shoot("security-unlocked");
        // Unlocking this tab leaves the Network tab locked.
        s.page->select(SettingsTabKey::network);
        QTRY_VERIFY(s.find("settingsLockCard"));
        // Both the wrong and the right PIN must be absent from the log lines and from every call
        // argument.
        const QString logged = log.lines().join('\n') + callLogText();
        QVERIFY(!logged.contains("2468"));
        QVERIFY(!logged.contains("1111"));
    }

    // No PIN is set, so the lock button asks the core's super-user check instead of showing a
    // prompt.
    void withoutAPinTheSystemIsAsked() {
        Security s(true);
        QTRY_VERIFY(s.find("settingsLockCard"));
        DevcoreWindow::scriptAnswer("main_check_super_user_permission", "false");
        QTest::mouseClick(lockButton(s), Qt::LeftButton);
        QTRY_COMPARE(callsOf("main_check_super_user_permission"), 1);
        // Gives the false answer time to be handled before the test checks that the tab stayed
        // locked.
        QTest::qWait(50);
        QVERIFY(s.tab()->locked());
        QVERIFY(!s.find("pinPromptDialog"));
        // The same button, now with a true answer, unlocks without a prompt.
        DevcoreWindow::scriptAnswer("main_check_super_user_permission", "true");
        QTest::mouseClick(lockButton(s), Qt::LeftButton);
        QTRY_VERIFY(!s.tab()->locked());
    }

    // ---- rows ----

    void theAccessModeForcesThePermissionBoxes_data() {
        // Each row gives the stored access mode and the state it forces on the three permission
        // boxes.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("forced");  // -1 none, 0 unticked, 1 ticked
        QTest::newRow("full") << "full" << 1;
        QTest::newRow("view") << "view" << 0;
        QTest::newRow("custom") << "custom" << -1;
        // An empty and an unknown mode are both expected to leave the boxes free, as custom does.
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("other") << "everything" << -1;
    }
    void theAccessModeForcesThePermissionBoxes() {
        QFETCH(QString, mode);
        QFETCH(int, forced);
        // Audio is stored as N, so in unforced rows only the keyboard box shows ticked, the
        // remote-configuration box being left unset.
        Security s(false, [&](Security& s) {
            s.set("access-mode", mode);
            s.set("enable-audio", "N");
        });
        QTRY_VERIFY(s.find<OptionCheckBox>("option:enable-audio"));
        for (const char* key : {"enable-keyboard", "enable-audio", "allow-remote-config-modification"}) {
            auto* box = s.find<OptionCheckBox>(QString("option:") + key);
            if (forced < 0) {
                QVERIFY(box->changeable());
                QCOMPARE(box->shown(), QString(key) == "enable-keyboard");
            } else {
                QVERIFY(!box->changeable());
                QCOMPARE(box->shown(), forced == 1);
            }
        }
        auto* chooser = s.find<ComboBox>("accessModeChooser");
        // The chooser's label follows the same mapping: 1 shows Full Access, 0 Screen Share and -1
        // Custom.
        QCOMPARE(chooser->currentLabel(), forced == 1 ? QString("Full Access") : forced == 0 ? QString("Screen Share") : QString("Custom"));
    }

    // ---- Password card ----

    // What the card offers follows the approve mode and the verification method it was built
    // from; the one-time length is not chosen while only the permanent password is used.
    void thePasswordCardFollowsTheModes_data() {
        QTest::addColumn<QString>("approve");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("radios");  // value, then "+" when chosen, ":1" or ":0" for enabled
        // The expected radios when both passwords are used with length 8, shared by the
        // unknown-method row.
        const QStringList both{"use-temporary-password:1", "6:1", "8+:1", "10:1", "use-permanent-password:1", "use-both-passwords+:1"};
        // Accepting only by click shows none of the Password card's radios, so the list is empty.
        QTest::newRow("via click") << "click" << "use-both-passwords" << QStringList();
        QTest::newRow("both, one-time")
            << "" << "use-temporary-password"
            << QStringList{"use-temporary-password+:1", "6:1", "8+:1", "10:1", "use-permanent-password:1", "use-both-passwords:1"};
        // With the permanent password only, the lengths stay shown, with 8 still chosen, but can't
        // be changed.
        QTest::newRow("password, permanent")
            << "password" << "use-permanent-password"
            << QStringList{"use-temporary-password:1", "6:0", "8+:0", "10:0", "use-permanent-password+:1", "use-both-passwords:1"};
        QTest::newRow("unknown method reads as both") << "password" << "whatever" << both;
    }
    void thePasswordCardFollowsTheModes() {
        QFETCH(QString, approve);
        QFETCH(QString, method);
        QFETCH(QStringList, radios);
        Security s(false, [&](Security& s) {
            s.set("approve-mode", approve);
            s.set("verification-method", method);
            s.set("temporary-password-length", "8");
        });
        // The model is read after the options are stored, so the card is built from them.
        readServerModel(s);
        // An approve mode that is neither click nor password, the empty one included, is shown as
        // both.
        const QString approveLabel = approve == "click"      ? QString("Accept sessions via click")
                                     : approve == "password" ? QString("Accept sessions via password")
                                                             : QString("Accept sessions via both");
        QTRY_VERIFY(s.find("passwordCardHolder"));
        QTRY_COMPARE(s.find("passwordCardHolder")->findChild<ComboBox*>("approveModeChooser")->currentLabel(), approveLabel);
        QTRY_COMPARE(passwordRadios(s), radios);
        // The card's button comes with the card's last refresh, not with its radios.
        QTRY_VERIFY([&] {
            QPushButton* setPermanent = buttonWithText(s.find("passwordCardHolder"), "Set permanent password");
            return setPermanent && setPermanent->isEnabled();
        }());
    }

    // The permanent password chosen while none exists asks for one first: cancelled, the method
    // stays; a length chosen is stored and a new one-time password follows.
    void choosingPasswordsStoresOnlyWhatWasGiven() {
        Security s(false, [](Security& s) {
            s.set("verification-method", "use-temporary-password");
            s.set("temporary-password-length", "6");
        });
        // Reading the model makes the card reflect the one-time method and length 6 before any
        // click.
        readServerModel(s);
        QTRY_VERIFY(s.find<SettingsRadio>("radio:use-temporary-password")->button()->isChecked());
        QTest::mouseClick(s.find<SettingsRadio>("radio:use-permanent-password")->button(), Qt::LeftButton);
        QTRY_VERIFY(s.find("setPasswordDialog"));
        QTest::mouseClick(s.find<QPushButton>("setPasswordCancel"), Qt::LeftButton);
        QTRY_VERIFY(!s.find("setPasswordDialog"));
        // Cancelling the prompt leaves the stored method and the chosen radio untouched.
        QCOMPARE(s.core().mainGetOptionSync("verification-method"), QString("use-temporary-password"));
        QVERIFY(s.find<SettingsRadio>("radio:use-temporary-password")->button()->isChecked());

        // Length radios are named by their value, here radio:length:10.
        QTest::mouseClick(s.find<SettingsRadio>("radio:length:10")->button(), Qt::LeftButton);
        QTRY_COMPARE(s.core().mainGetOptionSync("temporary-password-length"), QString("10"));
        QTRY_VERIFY(s.find<SettingsRadio>("radio:length:10") && s.find<SettingsRadio>("radio:length:10")->button()->isChecked());
        // The one-time password is fetched again on each retry until one of the new length 10 is
        // returned.
        QTRY_COMPARE(testawait::run(s.core().mainGetTemporaryPassword()).size(), 10);
    }

    // A locked tab offers no choice in the card.
    void aLockedPasswordCardTakesNoChoice() {
        // An installed client starts locked.
        Security s(true);
        readServerModel(s);
        QTRY_VERIFY(!passwordRadios(s).isEmpty());
        // QVERIFY2 prints the radio that failed, for example "8+:1".
        for (const QString& radio : passwordRadios(s)) QVERIFY2(radio.endsWith(":0"), qPrintable(radio));
        QVERIFY(!buttonWithText(s.find("passwordCardHolder"), "Set permanent password")->isEnabled());
        QVERIFY(!s.find<ComboBox>("approveModeChooser")->isEnabled());
    }

    // ---- ID card ----

    // "Change ID" can be pressed only while the tab is unlocked and the service reports a
    // connection status above 0; it follows the status as the server model reads it.
    void theChangeIdButtonFollowsTheStatusAndTheLock() {
        // Status 0 while stopped.
        Security s(false, [](Security& s) { s.set("stop-service", "Y"); });  // status 0 while stopped
        readServerModel(s);
        QTRY_VERIFY(s.button("changeId"));
        QVERIFY(!s.button("changeId")->isEnabled());
        s.set("stop-service", "");
        // After the stop flag is cleared, reading the model again gives a status above 0.
        readServerModel(s);
        // No wait is needed: the button is already enabled once readServerModel has returned.
        QVERIFY(s.button("changeId")->isEnabled());
        QTest::mouseClick(s.button("changeId"), Qt::LeftButton);
        QTRY_VERIFY(s.find("changeIdDialog"));

        // A second window, installed and so locked, reports status 1 yet keeps the button
        // disabled, so the lock wins over the status.
        Security locked(true);
        readServerModel(locked);
        QCOMPARE(initGlobalFFI(locked.window.ctx())->serverModel->connectStatus, 1);
        QTRY_VERIFY(locked.button("changeId"));
        QVERIFY(!locked.button("changeId")->isEnabled());
    }

    // The port field keeps only digits that form a valid port, and Apply is enabled only when its
    // text differs from the stored value.
    void theNumberFieldsHoldOnlyPorts() {
        Security s(false, [](Security& s) {
            s.set("direct-server", "Y");
            s.set("direct-access-port", "21118");
        });
        QTRY_VERIFY(s.edit("number:direct-access-port"));
        QLineEdit* port = s.edit("number:direct-access-port");
        QCOMPARE(port->text(), QString("21118"));
        QVERIFY(!s.button("apply:direct-access-port")->isEnabled());
        port->clear();
        // The last digit is refused because 65536 is above 65535, leaving 6553.
        QTest::keyClicks(port, "65536");
        QCOMPARE(port->text(), QString("6553"));
        port->clear();
        // After a leading 0 no further digit is taken, so "08" stays "0".
        QTest::keyClicks(port, "08");
        QCOMPARE(port->text(), QString("0"));
        port->clear();
        QTest::keyClicks(port, "2222");
        QVERIFY(s.button("apply:direct-access-port")->isEnabled());
        QTest::mouseClick(s.button("apply:direct-access-port"), Qt::LeftButton);
        QTRY_COMPARE(s.core().mainGetOptionSync("direct-access-port"), QString("2222"));
        // Switching direct access off hides the row.
        QTest::mouseClick(s.find<OptionCheckBox>("option:direct-server")->box(), Qt::LeftButton);
        QTRY_VERIFY(!s.edit("number:direct-access-port"));
    }

    // The whitelist editor reads entries split by commas, semicolons, spaces and newlines, rejects
    // the first invalid address by name and stores nothing until every entry passes.
    void theWhitelistTakesAddressesAndNetworks() {
        Security s(false);
        QTRY_VERIFY(s.find("whitelistSwitch"));
        QVERIFY(!s.find("whitelistWarning"));
        QTest::mouseClick(s.find("whitelistSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find("whitelistDialog"));
        auto* field = s.find<QPlainTextEdit>("whitelistField");
        // The last entry has an octet above 255.
        field->setPlainText("10.0.0.0/8, 192.168.1.2;2001:db8::/64\n10.0.0.256");
        QTest::mouseClick(s.find<QPushButton>("whitelistOk"), Qt::LeftButton);
        QTRY_COMPARE(s.find<QLabel>("whitelistError")->text(), QString("Invalid IP 10.0.0.256"));
        s.shoot("security-whitelist");
        // A rejected list never reaches the core.
        QCOMPARE(callsOf("main_set_option"), 0);
        field->setPlainText("10.0.0.0/8, 192.168.1.2;2001:db8::/64");
        QTest::mouseClick(s.find<QPushButton>("whitelistOk"), Qt::LeftButton);
        // Stored entries are joined by commas without spaces.
        QTRY_COMPARE(s.core().mainGetOptionSync("whitelist"), QString("10.0.0.0/8,192.168.1.2,2001:db8::/64"));
        QTRY_VERIFY(!s.find("whitelistDialog"));
        // The warning appears only once a whitelist is stored.
        QTRY_VERIFY(s.find("whitelistWarning"));
        // Opened again it shows one entry per line; emptied and OK stores the empty text.
        QTest::mouseClick(s.find("whitelistSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find<QPlainTextEdit>("whitelistField"));
        QCOMPARE(s.find<QPlainTextEdit>("whitelistField")->toPlainText(), QString("10.0.0.0/8\n192.168.1.2\n2001:db8::/64"));
        s.find<QPlainTextEdit>("whitelistField")->clear();
        QTest::mouseClick(s.find<QPushButton>("whitelistOk"), Qt::LeftButton);
        QTRY_COMPARE(s.core().mainGetOptionSync("whitelist"), QString());
    }

    void theUnlockPinIsSetTwice() {
        LogCapture log;
        Security s(true);
        // Unlocking directly skips the PIN prompt, which this test does not need.
        s.tab()->unlock();
        QTRY_VERIFY(s.find("unlockPinSwitch"));
        QTest::mouseClick(s.find("unlockPinSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find("setPinDialog"));
        QTest::keyClicks(s.edit("setPinField"), "1357");
        // The confirmation differs in its last digit, so nothing may be stored.
        QTest::keyClicks(s.edit("setPinConfirmation"), "1358");
        QTest::mouseClick(s.find<QPushButton>("setPinOk"), Qt::LeftButton);
        QTRY_VERIFY(shownTexts(s.find("setPinDialog")).contains("The confirmation is not identical."));
        s.shoot("security-set-pin");
        QCOMPARE(callsOf("main_set_unlock_pin"), 0);
        // Replacing the last digit makes the two fields equal, and Enter submits like OK.
        QTest::keyClick(s.edit("setPinConfirmation"), Qt::Key_Backspace);
        QTest::keyClicks(s.edit("setPinConfirmation"), "7");
        QTest::keyClick(s.edit("setPinConfirmation"), Qt::Key_Return);
        QTRY_VERIFY(!s.find("setPinDialog"));
        QCOMPARE(s.core().mainGetUnlockPin(), QString("1357"));
        QTRY_VERIFY(s.find<QCheckBox>("unlockPinSwitch:box") && s.find<QCheckBox>("unlockPinSwitch:box")->isChecked());
        // The new PIN must not appear in the log lines or in any call argument.
        QVERIFY(!(log.lines().join('\n') + callLogText()).contains("1357"));
    }

    // ---- change ID ----

    void changeIdChecksItsRulesAndFollowsTheCore() {
        Security s(false);
        // The dialog is opened directly from the context, not through the Change ID button.
        changeIdDialog(s.window.ctx());
        QTRY_VERIFY(s.find("changeIdDialog"));
        QLineEdit* id = s.edit("changeIdField");
        // Every one of the three rule chips must report a failure for this input.
        QTest::keyClicks(id, "1abc-");
        QList<bool> passes;
        for (QLabel* chip : s.find("changeIdDialog")->findChildren<QLabel*>("changeIdChip")) passes << chip->property("passes").toBool();
        QCOMPARE(passes, (QList<bool>{false, false, false}));
        QTest::mouseClick(s.find<QPushButton>("changeIdOk"), Qt::LeftButton);
        QTRY_VERIFY(shownTexts(s.find("changeIdDialog")).contains("Prompt:  starts with a letter, length 6 to 16, allowed characters"));
        s.shoot("security-change-id");
        id->clear();
        // Nineteen letters are typed but only 16 are kept, the upper length bound.
        QTest::keyClicks(id, "abcdefghijklmnopqrs");
        QCOMPARE(id->text(), QString("abcdefghijklmnop"));  // at most 16
        QTest::keyClick(id, Qt::Key_Return);
        // devcore answers " " three times, then takes the ID.
        QVERIFY(advanceUntil(s.clock, [&] { return !s.find("changeIdDialog"); }));
        QCOMPARE(callsOf("main_get_async_status"), 3);
        QCOMPARE(testawait::run(s.core().mainGetMyId()), QString("abcdefghijklmnop"));
    }

    void theChangeIdWaitEndsWithItsDialogAndHasABound() {
        Security s(false);
        // An answer of " " on every poll keeps the change waiting without end.
        DevcoreWindow::scriptAnswer("main_get_async_status", "\" \"");
        changeIdDialog(s.window.ctx());
        QTRY_VERIFY(s.edit("changeIdField"));
        QTest::keyClicks(s.edit("changeIdField"), "abcdef1");
        QTest::mouseClick(s.find<QPushButton>("changeIdOk"), Qt::LeftButton);
        // The first status poll happens without advancing the manual clock, so spinning in real
        // time is enough.
        QVERIFY(spinUntil([] { return callsOf("main_get_async_status") == 1; }));
        QVERIFY(s.find("changeIdProgress"));
        QTest::mouseClick(s.find<QPushButton>("changeIdCancel"), Qt::LeftButton);
        QTRY_VERIFY(!s.find("changeIdDialog"));
        // Ten more poll intervals after Cancel must bring no further status call: the wait ends
        // with its dialog.
        for (int i = 0; i < 10; ++i) s.clock.advance(change_id_wait::kPollMs);
        QTest::qWait(50);
        QCOMPARE(callsOf("main_get_async_status"), 1);

        // The second run checks that the wait stops after a bounded number of polls.
        DevcoreWindow::clearCallLog();
        changeIdDialog(s.window.ctx());
        QTRY_VERIFY(s.edit("changeIdField"));
        QTest::keyClicks(s.edit("changeIdField"), "abcdef1");
        QTest::mouseClick(s.find<QPushButton>("changeIdOk"), Qt::LeftButton);
        // The call log keeps only its newest entries: count as it goes.
        int polls = 0;
        // Adds the polls seen since the last call and clears the log, so a total can exceed what
        // the log holds.
        auto count = [&polls] {
            polls += callsOf("main_get_async_status");
            DevcoreWindow::clearCallLog();
            return polls;
        };
        // Step i waits for the i-th poll, so i = 1 is the first poll and the last step expects
        // kMaxPolls + 1 polls in all.
        for (int i = 1; i <= change_id_wait::kMaxPolls + 1; ++i)
            QVERIFY2(advanceUntil(s.clock, [&count, i] { return count() >= i; }), qPrintable(QString::number(i)));
        // Past the bound, ten more intervals must add no poll and the dialog must show the
        // timeout.
        for (int i = 0; i < 10; ++i) s.clock.advance(change_id_wait::kPollMs);
        QTest::qWait(50);
        QTRY_VERIFY(shownTexts(s.find("changeIdDialog")).contains("Prompt: Timeout"));
        QCOMPARE(count(), change_id_wait::kMaxPolls + 1);
        // OK is enabled again after the timeout, so the change can be tried anew.
        QVERIFY(s.find<QPushButton>("changeIdOk")->isEnabled());
    }

    // ---- two-factor authentication ----

    void twoFactorSetUpShowsItsLinkAndVerifiesOnTheSixthDigit() {
        LogCapture log;
        const char* link = "otpauth://totp/Pallisant%20Remote:123456789?secret=JBZIQ2MXNNYY6IUXILHD&issuer=Pallisant%20Remote";
        Security s(false);
        // The answer is wrapped in quotes because scripted answers are JSON, here a JSON string.
        DevcoreWindow::scriptAnswer("main_generate2fa", (QByteArray("\"") + link + "\"").constData());
        DevcoreWindow::scriptAnswer("main_verify2fa", "false");
        QTRY_VERIFY(s.find("twoFactorSwitch"));
        // The bot switch stays hidden until two-factor authentication is set.
        QVERIFY(!s.find("botSwitch"));
        QTest::mouseClick(s.find("twoFactorSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find("twoFactorDialog"));
        // The dialog shows the link's secret parameter as text.
        QCOMPARE(s.find<QLabel>("twoFactorSecret")->text(), QString("JBZIQ2MXNNYY6IUXILHD"));

        // The drawn code holds libqrencode's modules for the whole link.
        auto* qr = s.find<QrCodeView>("qrCode");
        QCOMPARE(qr->size(), QSize(160, 160));
        // Version 0 lets libqrencode pick the smallest version, at error correction level M; the
        // view's code has to match this matrix module for module.
        QRcode* code = QRcode_encodeData(int(strlen(link)), reinterpret_cast<const unsigned char*>(link), 0, QR_ECLEVEL_M);
        QVERIFY(code);
        // Each module is drawn six pixels wide, so module x has its centre at (x + kQuietModules)
        // * 6 + 3 in the rendered image.
        const int modules = code->width + 2 * QrCodeView::kQuietModules;
        const int side = modules * 6;
        // The grab is scaled to 160 pixels only for the quiet-zone check below.
        const QImage image = qr->grab().toImage().scaled(160, 160);
        // Rendering at an exact multiple of the module count avoids scaling, so every sampled
        // centre lies inside one module.
        const QImage big = qr->render(side);
        int mismatches = 0;
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x) {
                // The low bit of each libqrencode byte marks a dark module.
                const bool dark = code->data[y * code->width + x] & 1;
                const QPoint centre((x + QrCodeView::kQuietModules) * 6 + 3, (y + QrCodeView::kQuietModules) * 6 + 3);
                if ((qGray(big.pixel(centre)) < 128) != dark) ++mismatches;
            }
        // Freed before the comparison, since a failed QCOMPARE returns from the test at once.
        QRcode_free(code);
        QCOMPARE(mismatches, 0);
        // A pixel near the corner must be light, as it lies in the quiet zone.
        QVERIFY(qGray(image.pixel(2, 2)) > 200);  // the quiet zone

        QVERIFY(!s.find<QPushButton>("twoFactorOk")->isEnabled());
        QLineEdit* field = s.edit("twoFactorField");
        // Five digits must not trigger a check; the sixth does.
        QTest::keyClicks(field, "12345");
        QCOMPARE(callsOf("main_verify2fa"), 0);
        QTest::keyClicks(field, "6");
        QTRY_COMPARE(callsOf("main_verify2fa"), 1);
        QTRY_VERIFY(shownTexts(s.find("twoFactorDialog")).contains("Can't verify the code"));
        s.shoot("security-2fa");
        // Removing a digit clears the error, and the next digit makes a new six-digit code, now
        // accepted.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTRY_VERIFY(!shownTexts(s.find("twoFactorDialog")).contains("Can't verify the code"));
        DevcoreWindow::scriptAnswer("main_verify2fa", "true");
        QTest::keyClicks(field, "7");
        QTRY_VERIFY(!s.find("twoFactorDialog"));
        const QString logged = log.lines().join('\n') + callLogText();
        // Neither the secret nor either code typed may appear in the logs or call arguments.
        QVERIFY(!logged.contains("JBZIQ2MXNNYY6IUXILHD"));
        QVERIFY(!logged.contains("123456"));
        QVERIFY(!logged.contains("123457"));
    }

    void anAuthenticatorCodeSetsTwoFactorUp() {
        Security s(false);
        QTRY_VERIFY(s.find("twoFactorSwitch"));
        QTest::mouseClick(s.find("twoFactorSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find<QLabel>("twoFactorSecret"));
        // A secret generated by the core, not a scripted one.
        const QString secret = s.find<QLabel>("twoFactorSecret")->text();
        // 32 base32 characters give a 20-byte key in authenticatorCode.
        QCOMPARE(secret.size(), 32);
        QTest::keyClicks(s.edit("twoFactorField"), authenticatorCode(secret));
        QTRY_VERIFY(!s.find("twoFactorDialog"));
        // The core now reports a valid two-factor set-up.
        QVERIFY(s.core().mainHasValid2FaSync());
        QTRY_VERIFY(s.find<QCheckBox>("twoFactorSwitch:box") && s.find<QCheckBox>("twoFactorSwitch:box")->isChecked());
        QTRY_VERIFY(s.find("botSwitch"));
    }

    void switchingTwoFactorOffAsksAndDropsTrustedDevices() {
        // Two-factor authentication is stored as set before the page is built, so the switch
        // starts ticked.
        Security s(false, [](Security& s) { s.set("2fa", "set"); });
        QTRY_VERIFY(s.find<QCheckBox>("twoFactorSwitch:box"));
        QVERIFY(s.find<QCheckBox>("twoFactorSwitch:box")->isChecked());
        QVERIFY(s.find("botSwitch"));
        QTest::mouseClick(s.find("twoFactorSwitch:label"), Qt::LeftButton);
        QTRY_VERIFY(s.find("confirmDialog"));
        QTest::mouseClick(s.find<QPushButton>("confirmOk"), Qt::LeftButton);
        // Confirming the switch-off clears the trusted devices in one call.
        QTRY_COMPARE(callsOf("main_clear_trusted_devices"), 1);
        QTRY_VERIFY(s.find<QCheckBox>("twoFactorSwitch:box") && !s.find<QCheckBox>("twoFactorSwitch:box")->isChecked());
        QVERIFY(!s.find("botSwitch"));
    }

    void trustedDevicesAreRemovedBySelection() {
        Security s(false, [](Security& s) { s.set("2fa", "set"); });
        // The device list is a JSON string holding a JSON array; each device's hwid array is what
        // identifies it when removed.
        const char* devices =
            "\"[{\\\"hwid\\\":[1,2],\\\"time\\\":1700000000000,\\\"id\\\":\\\"111\\\",\\\"name\\\":\\\"ana\\\",\\\"platform\\\":\\\"Windows\\\"},"
            "{\\\"hwid\\\":[3],\\\"time\\\":1690000000000,\\\"id\\\":\\\"222\\\",\\\"name\\\":\\\"bo\\\",\\\"platform\\\":\\\"Linux\\\"},"
            "{\\\"hwid\\\":[255],\\\"time\\\":1680000000000,\\\"id\\\":\\\"333\\\",\\\"name\\\":\\\"cy\\\",\\\"platform\\\":\\\"Mac OS\\\"}]\"";
        DevcoreWindow::scriptAnswer("main_get_trusted_devices", devices);
        QTRY_VERIFY(s.button("manageTrustedDevices"));
        QTest::mouseClick(s.button("manageTrustedDevices"), Qt::LeftButton);
        QTRY_VERIFY(s.find("trustedDevicesDialog"));
        QVERIFY(!s.find<QPushButton>("trustedDelete")->isEnabled());
        s.shoot("security-trusted-devices");
        // Select all, then untick one: the select-all box clears; delete sends only the others.
        QTest::mouseClick(s.find<QCheckBox>("trustedSelectAll"), Qt::LeftButton);
        QTRY_VERIFY(s.find<QCheckBox>("trustedSelectAll")->isChecked());
        QTest::mouseClick(s.find<QCheckBox>("trustedRow1"), Qt::LeftButton);
        QTRY_VERIFY(!s.find<QCheckBox>("trustedSelectAll")->isChecked());
        QTest::mouseClick(s.find<QPushButton>("trustedDelete"), Qt::LeftButton);
        QTRY_VERIFY(s.find("confirmDialog"));
        QTest::mouseClick(s.find<QPushButton>("confirmOk"), Qt::LeftButton);
        QTRY_COMPARE(callsOf("main_remove_trusted_devices"), 1);
        // Only the two devices still selected are sent, by their hwid arrays.
        QCOMPARE(argsOfLast("main_remove_trusted_devices").at(0).toString(), QString("[[1,2],[255]]"));
        // One device remains, shown as row 0, so row 1 is gone.
        QTRY_VERIFY(s.find<QCheckBox>("trustedRow0") && !s.find<QCheckBox>("trustedRow1"));
        QTRY_VERIFY(s.find<QCheckBox>("trustedSelectAll"));
        // Every remaining row selected: one clear.
        QTest::mouseClick(s.find<QCheckBox>("trustedSelectAll"), Qt::LeftButton);
        QTRY_VERIFY(s.find<QPushButton>("trustedDelete")->isEnabled());
        QTest::mouseClick(s.find<QPushButton>("trustedDelete"), Qt::LeftButton);
        QTRY_VERIFY(s.find("confirmDialog"));
        QTest::mouseClick(s.find<QPushButton>("confirmOk"), Qt::LeftButton);
        QTRY_COMPARE(callsOf("main_clear_trusted_devices"), 1);
        QTRY_VERIFY(!s.find<QCheckBox>("trustedRow0"));
        // The dialog stays open once the list is empty.
        QVERIFY(s.find("trustedDevicesDialog"));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every test slot in order.
QTEST_MAIN(TestSettingsSecurity)
#include "test_settings_security.moc"
