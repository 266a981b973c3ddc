/*
 * Checks the message-box helpers against a real shown window, finding the widgets they build by
 * object name. Before every test function, init builds a window with a context, a manual clock, a
 * tab controller holding three tabs with the middle one selected, and a fake URL launcher; cleanup
 * tears them down afterwards. Boxes are shown through the overlay dialog manager, whose tag list
 * tells which boxes are still open. Table-driven tests map a box type to its buttons, icon, colour
 * and whether OK closes the selected tab. Other tests cover key handling, replacement of open
 * boxes, the clock-driven reconnect countdown, web-link filtering, splitting text into link spans
 * and translating composite messages.
 */
#include "ui/window_context_builder.h"
#include "foundation/clock.h"
#include "foundation/translate.h"
#include "models/windows/web_link.h"
#include "models/windows/desktop_tab_controller.h"
#include "platform/window_host.h"
#include "host_fakes.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "foundation/window_context.h"
#include "dialog_test_util.h"

#include <QLabel>
#include <QLayout>
#include <QtTest>

using dialogtest::shownEntries;

namespace {

// The object names of the action widgets, left to right.
QStringList actionNames(QWidget* window) {
    QStringList out;
    auto* row = window->findChild<QWidget*>("dialogActions");
    // With no action row the result is an empty list, which fails any comparison with an expected
    // button list.
    if (!row) return out;
    for (int i = 0; i < row->layout()->count(); ++i) {
        // Layout items that hold no widget are skipped, so the list holds only the action widgets
        // in layout order.
        if (QWidget* w = row->layout()->itemAt(i)->widget()) out << w->objectName();
    }
    return out;
}

// The dialog on top (views taken off the screen are deleted first).
CustomAlertDialog* topDialog(QWidget* window) {
    // Flushing pending deferred deletions first keeps dialogs that were already taken down out of
    // the search, so the last one found is the dialog still on top.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto all = window->findChildren<CustomAlertDialog*>();
    return all.isEmpty() ? nullptr : all.last();
}

}  // namespace

// The manual clock lives in the fixture, so countdowns and timers move only when a test calls
// advance.
class TestMsgBox : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    std::unique_ptr<WindowContext> context;
    std::unique_ptr<OverlayDialogManager> dm;
    ManualClock clock;
    // Kept for inspection after being handed to the context with setTabController.
    DesktopTabController* tabs = nullptr;
    // Shared with WindowHost in init, so every URL a box opens is recorded in its opened list
    // instead of being launched.
    std::shared_ptr<FakeUrlLauncher> launcher;

    // Tabs closed since init (the controller starts with three).
    int closedTabs() const { return 3 - tabs->length(); }

private Q_SLOTS:
    // Runs before each test function, so every test starts with a fresh window, context, tabs and
    // manager.
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        context = std::make_unique<WindowContext>();
        buildWindowContext(*context);
        context->attachTo(window.get());
        context->setClock(&clock);
        tabs = new DesktopTabController(DesktopTabType::remoteScreen, context.get(), context.get());
        context->setTabController(tabs);
        // The keys are a, b and c; jumpTo(1) selects b, which is the tab a closing OK is expected
        // to remove.
        for (const char* key : {"a", "b", "c"}) tabs->add(TabInfo{key, key, {}, {}, true, {}, {}, {}});
        tabs->jumpTo(1);
        launcher = std::make_shared<FakeUrlLauncher>();
        WindowHost::instance().setUrlLauncher(launcher);
        window->show();
        // The window must be exposed before dialogs are shown, so that key clicks and widget
        // lookups act on visible widgets.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The manager is created last, after the context is attached and the tabs exist.
        dm = std::make_unique<OverlayDialogManager>(context.get());
    }
    void cleanup() {
        // The manager goes first because it was built on the context, then the window, then the
        // context that was attached to it.
        dm.reset();
        window.reset();
        context.reset();
        // translateText installs a translator, and resetting it here keeps it from reaching later
        // tests.
        setCoreTranslator({});
    }

    void typeWords_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        // When given, 1 asks for Cancel and 0 refuses it.
        QTest::addColumn<int>("hasCancel");  // -1: not given
        QTest::addColumn<bool>("withReconnect");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("portForward");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<uint>("color");
        QTest::addColumn<bool>("okClosesTab");

        // Button lists reused by the rows, in left-to-right order.
        const QStringList ok{"msgboxOk"}, cancel{"msgboxCancel"}, both{"msgboxCancel", "msgboxOk"};
        // A plain error box with default options shows only OK, and pressing OK closes the
        // selected tab.
        QTest::newRow("error") << "error" << "Error" << -1 << false << "" << false << ok << "cancel" << 0xFFE04F5Fu << true;
        // The same kind of box in a port-forward window keeps its tab when OK is pressed.
        QTest::newRow("nocancel-error in a port-forward window")
            << "nocancel-error" << "Error" << -1 << false << "" << true << ok << "cancel" << 0xFFE04F5Fu << false;
        QTest::newRow("custom-nook-nocancel-hasclose") << "custom-nook-nocancel-hasclose" << "Notice" << -1 << false << ""
                                                       << false << QStringList{"msgboxClose"} << "" << 0xFF2C8CFFu << false;
        QTest::newRow("connecting") << "connecting" << "Connecting..." << -1 << false << "" << false << cancel << ""
                                    << 0xFF2C8CFFu << false;
        QTest::newRow("success") << "success" << "Successful" << -1 << false << "" << false << cancel << "check"
                                 << 0xFF32BEA6u << false;
        QTest::newRow("custom-nocancel-info")
            << "custom-nocancel-info" << "Info" << -1 << false << "" << false << ok << "info" << 0xFF2C8CFFu << false;
        // Asking for Cancel adds it to the left of OK.
        QTest::newRow("error with cancel asked") << "error" << "Error" << 1 << false << "" << false << both << "cancel"
                                                 << 0xFFE04F5Fu << true;
        QTest::newRow("input-password") << "input-password" << "Password Required" << -1 << false << "" << false << both
                                        << "" << 0xFFAD448Eu << true;
        QTest::newRow("re-input-password") << "re-input-password" << "Wrong Password" << -1 << false << "" << false
                                           << both << "cancel" << 0xFFE04F5Fu << true;
        QTest::newRow("wait-uac") << "wait-uac" << "Wait" << -1 << false << "" << false << both << "hourglass"
                                  << 0xFF2C8CFFu << true;
        QTest::newRow("wait-remote-accept-nook") << "wait-remote-accept-nook" << "Wait" << -1 << false << "" << false
                                                 << cancel << "hourglass" << 0xFF2C8CFFu << false;
        QTest::newRow("on-uac") << "on-uac" << "UAC" << -1 << false << "" << false << both << "shield" << 0xFF2C8CFFu
                                << true;
        QTest::newRow("restarting") << "restarting" << "Restarting" << -1 << false << "" << false << ok << ""
                                    << 0xFF2C8CFFu << true;
        // A reconnect callback plus the title "Connection Error" adds the reconnect button before
        // OK.
        QTest::newRow("connection error with reconnect")
            << "error" << "Connection Error" << -1 << true << "" << false << QStringList{"reconnectButton", "msgboxOk"}
            << "cancel" << 0xFFE04F5Fu << true;
        // With the title "Error", the same callback adds no reconnect button.
        QTest::newRow("reconnect only for a connection error")
            << "error" << "Error" << -1 << true << "" << false << ok << "cancel" << 0xFFE04F5Fu << true;
        // Shows the full left-to-right order when every button applies: jump link, reconnect,
        // close, cancel, OK.
        QTest::newRow("link, every button")
            << "info-hasclose" << "Connection Error" << 1 << true << "https://example.com/help" << false
            << QStringList{"msgboxJumpLink", "reconnectButton", "msgboxClose", "msgboxCancel", "msgboxOk"} << "info"
            << 0xFF2C8CFFu << true;
    }
    void typeWords() {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, hasCancel);
        QFETCH(bool, withReconnect);
        QFETCH(QString, link);
        QFETCH(bool, portForward);
        QFETCH(QStringList, buttons);
        QFETCH(QString, icon);
        QFETCH(uint, color);
        QFETCH(bool, okClosesTab);

        // desktopType is set before the box is shown, because it decides whether OK closes the
        // tab.
        if (portForward) context->desktopType = DesktopType::portForward;
        MsgBoxOptions options;
        // A value of -1 leaves hasCancel unset, so the box type alone decides whether Cancel
        // appears.
        if (hasCancel >= 0) options.hasCancel = hasCancel == 1;
        // The callback does nothing because only its presence is under test here.
        if (withReconnect) options.reconnect = [](OverlayDialogManager&, const QString&, bool) {};
        msgBox("s1", type, title, "text", link, *dm, options);

        QCOMPARE(actionNames(window.get()), buttons);
        auto* iconBox = window->findChild<QWidget*>("msgboxIcon");
        QVERIFY(iconBox);
        QCOMPARE(iconBox->property("iconName").toString(), icon);
        // The colour is compared as a 32-bit ARGB value.
        QCOMPARE(msgboxColor(type).rgba(), color);
        auto* dialog = topDialog(window.get());
        // The dialog's submit and cancel flags must agree with the OK and Cancel buttons actually
        // shown.
        QCOMPARE(dialog->hasSubmit(), buttons.contains("msgboxOk"));
        QCOMPARE(dialog->hasCancel(), buttons.contains("msgboxCancel"));

        // Only rows that have OK go on to click it; the box always closes, and the tab count tells
        // whether the selected tab went too.
        if (auto* okButton = window->findChild<DialogButton*>("msgboxOk")) {
            QTest::mouseClick(okButton, Qt::LeftButton);
            QVERIFY(dm->tags().isEmpty());
            QCOMPARE(closedTabs(), okClosesTab ? 1 : 0);
            if (okClosesTab) QCOMPARE(tabs->indexOf("b"), -1);  // the selected tab
        }
    }

    void keysFollowTheButtons() {
        // Escape cancels only when Cancel exists; Enter confirms only when OK exists.
        msgBox("s", "connecting", "Connecting...", "", "", *dm);
        // A connecting box has only Cancel, so Escape closes it.
        QTest::keyClick(topDialog(window.get()), Qt::Key_Escape);
        QVERIFY(dm->tags().isEmpty());

        // A box with only Close ignores both Escape and Enter and stays open until Close is
        // clicked.
        msgBox("s", "custom-nook-nocancel-hasclose", "t", "x", "", *dm);
        auto* dialog = topDialog(window.get());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::keyClick(dialog, Qt::Key_Return);
        QCOMPARE(dm->tags().size(), 1);
        QTest::mouseClick(window->findChild<DialogButton*>("msgboxClose"), Qt::LeftButton);
        QVERIFY(dm->tags().isEmpty());

        // Enter on an error box acts like OK: the box closes and the selected tab is closed.
        msgBox("s", "error", "Error", "x", "", *dm);
        QTest::keyClick(topDialog(window.get()), Qt::Key_Return);
        QVERIFY(dm->tags().isEmpty());
        QCOMPARE(closedTabs(), 1);
    }

    void aNewBoxReplacesTheOpenDialogs() {
        // A common box is opened first to show that the next box also removes it.
        msgBoxCommon(*dm, "Common", new QLabel("body"), {});
        msgBox("s", "info", "Title", "same", "", *dm);
        msgBox("s", "info", "Title", "same", "", *dm);
        // The tag matches id, type, title, text and link joined by dashes, with the empty link
        // leaving a trailing dash. The second identical box replaced the first, and only one entry
        // remains on screen.
        QCOMPARE(dm->tags(), QStringList({"s-info-Title-same-"}));
        QCOMPARE(shownEntries(window.get()).size(), 1);

        // The common box lies beside others and Escape closes it.
        msgBoxCommon(*dm, "Common", new QLabel("body"), {dialogButton("OK", [] {})});
        QCOMPARE(dm->tags().size(), 2);
        // Pending deletions are flushed so that only live dialogs are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto dialogs = window->findChildren<CustomAlertDialog*>();
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.last()->findChild<QLabel*>("msgboxTitle")->text(), QStringLiteral("Common"));
        // Escape closes the common box, which has no Cancel button, and leaves the message box
        // open.
        QTest::keyClick(dialogs.last(), Qt::Key_Escape);
        QCOMPARE(dm->tags(), QStringList({"s-info-Title-same-"}));
    }

    void reconnectButton_data() {
        // Any other value is used as the countdown length in seconds.
        QTest::addColumn<int>("timeout");  // -1: plain button
        QTest::newRow("count-down") << 5;
        QTest::newRow("plain") << -1;
    }
    void reconnectButton() {
        QFETCH(int, timeout);
        QStringList calls;
        MsgBoxOptions options;
        // Each call is recorded as id/forceRelay, so a false forceRelay for peer is expected as
        // peer/0.
        options.reconnect = [&calls](OverlayDialogManager&, const QString& id, bool forceRelay) {
            calls << QStringLiteral("%1/%2").arg(id).arg(forceRelay);
        };
        // Without a timeout the default applies, which gives the plain label checked below.
        if (timeout >= 0) options.reconnectTimeout = timeout;
        msgBox("peer", "error", "Connection Error", "Connection reset", "", *dm, options);
        auto* button = window->findChild<DialogButton*>("reconnectButton");
        QVERIFY(button);
        if (timeout >= 0) {
            QStringList seen{button->text()};
            // Seven one-second steps from 5 give labels 4, 3, 2, 1, 0, and then 0 twice more,
            // because the count stops at zero.
            for (int i = 0; i < 7; ++i) {
                clock.advance(1000);
                seen << button->text();
            }
            QCOMPARE(seen, QStringList({"Reconnect (5s)", "Reconnect (4s)", "Reconnect (3s)", "Reconnect (2s)",
                                        "Reconnect (1s)", "Reconnect (0s)", "Reconnect (0s)", "Reconnect (0s)"}));
            // No timer is left pending once the countdown reaches zero.
            QCOMPARE(clock.pending(), 0);  // the timer stopped at 0
        } else {
            QCOMPARE(button->text(), QStringLiteral("Reconnect"));
        }
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, QStringList({"peer/0"}));
        // The first click disables the button, so the programmatic click that follows does
        // nothing, since a disabled button ignores click.
        QVERIFY(!button->isEnabled());
        button->click();
        QCOMPARE(calls.size(), 1);
        // The box stays open, and closing it is left to the reconnect callback.
        QCOMPARE(dm->tags().size(), 1);  // reconnecting leaves the box to the caller
    }

    void jumpLinkOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        // Only http and https addresses with a host and no spaces are accepted, and the scheme is
        // matched without regard to case.
        QTest::newRow("https") << "https://example.com/a?b=c" << true;
        QTest::newRow("http, upper-case scheme") << "HTTP://Example.com" << true;
        QTest::newRow("begins with http, other scheme") << "httpx://example.com" << false;
        QTest::newRow("http without host") << "http:/example" << false;
        QTest::newRow("bare word http") << "httpexample" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("spaces inside") << "https://exa mple.com" << false;
    }
    void jumpLinkOpensOnlyWebAddresses() {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(isWebUrl(link), opens);
        // The jump button is shown even for a link that isWebUrl rejects; clicking it then opens
        // nothing.
        msgBox("s", "custom-info", "t", "x", link, *dm);
        auto* jump = window->findChild<DialogButton*>("msgboxJumpLink");
        QVERIFY(jump);
        QTest::mouseClick(jump, Qt::LeftButton);
        QCOMPARE(launcher->opened.size(), opens ? 1 : 0);
        // The box stays open whether or not the link was opened.
        QCOMPARE(dm->tags().size(), 1);  // the box stays
    }

    void contentSpans_data() {
        QTest::addColumn<QString>("text");
        // A '>' prefix marks a span that is a link.
        QTest::addColumn<QStringList>("shown");    // link spans marked with '>'
        QTest::addColumn<QStringList>("targets");  // targets of the links
        QTest::newRow("no link") << "Just text." << QStringList{"Just text."} << QStringList{};
        // A trailing full stop stays in the shown link text but is left out of the target.
        QTest::newRow("link ends with a full stop")
            << "See https://example.com/help." << QStringList{"See ", ">https://example.com/help."}
            << QStringList{"https://example.com/help"};
        // A run of trailing punctuation such as "?!" or "," is likewise shown but dropped from the
        // target.
        QTest::newRow("two links, punctuation run")
            << "http://a.io?! or https://b.io/x, then" << QStringList{">http://a.io?!", " or ", ">https://b.io/x,", " then"}
            << QStringList{"http://a.io", "https://b.io/x"};
        // An address that fails validation is not linked, and the text around it forms a single
        // plain span.
        QTest::newRow("an address the browser would refuse stays text")
            << "see https://exampl&&e.org/x or https://b.io" << QStringList{"see https://exampl&&e.org/x or ", ">https://b.io"}
            << QStringList{"https://b.io"};
    }
    void contentSpans() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, targets);
        QStringList gotShown, gotTargets;
        for (const auto& s : dialogContentSpans(text)) {
            // The '>' prefix lets link and plain spans be compared in one list.
            gotShown << (s.isLink ? ">" + s.text : s.text);
            if (s.isLink) gotTargets << s.target;
        }
        QCOMPARE(gotShown, shown);
        QCOMPARE(gotTargets, targets);
    }

    void clickedLinkOpensWithoutTrailingPunctuation() {
        QWidget* content = createDialogContent("Read https://example.com/faq. Thanks");
        content->setParent(window.get());
        auto* label = qobject_cast<QLabel*>(content);
        // Links are shown as rich text, so the label must use the RichText format.
        QVERIFY(label && label->textFormat() == Qt::RichText);
        QVERIFY(label->text().contains("https://example.com/faq."));
        // "span:1" refers to the second span, the link, and its target opens without the full
        // stop.
        Q_EMIT label->linkActivated("span:1");
        QCOMPARE(launcher->opened, QList<QUrl>({QUrl("https://example.com/faq")}));
        // Activating a plain span opens nothing.
        Q_EMIT label->linkActivated("span:0");  // not a link span
        QCOMPARE(launcher->opened.size(), 1);
    }

    void translateText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Text is split at ": " and each side is translated on its own.
        QTest::newRow("Failed with one separator") << "Failed to connect: timed out" << "<Failed to connect>: <timed out>";
        QTest::newRow("Failed, separator at the start") << "Failed: x" << "<Failed>: <x>";
        // A leading key ending in _tip is translated apart from the rest of the text that follows
        // its blank.
        QTest::newRow("tip key") << "doc_tip Read more here" << "<doc_tip> <Read more here>";
        QTest::newRow("tip key alone") << "doc_tip" << "<doc_tip>";
        QTest::newRow("plain") << "Connection reset" << "<Connection reset>";
    }
    void translateText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A translation of another length: the rest must start right after the key and a blank.
        setCoreTranslator([](const QString& s, const QString&) { return "<" + s + ">"; });
        QCOMPARE(::translateText(text), expected);
    }
};

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
