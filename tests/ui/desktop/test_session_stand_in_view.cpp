// The plain session view of a remote-desktop window on the development core: it starts the
// session, shows the peer's frames, and the pointer and typed text reach the peer.
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/model.h"
#include "models/shared_states.h"
#include "ui/desktop/screen/session_stand_in_view.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QtTest>

namespace {

// Writes the given peer settings, under a fixed app name, to devcore.json in the window's state
// directory, then resolves the core library's reload entry and calls it so the running core takes
// the new file; a failed open fails the test and returns before the reload.
void configure(const QJsonObject& peer) {
    QFile file(DevcoreWindow::stateDir() + QStringLiteral("/devcore.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"app_name", "Dev Remote"}, {"peer", peer}}).toJson());
    file.close();
    reinterpret_cast<devcore_reload_fn>(DevcoreWindow::library().resolve(DEVCORE_RELOAD))();
}

// The operation names the development core has recorded as called so far; the input and close
// checks below search this list.
QStringList sessionOps() { return DevcoreWindow::calledOperations(); }

}  // namespace

class TestSessionStandInView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The core serves one 800x450 display at 30 fps. The inner block bounds the view's lifetime so
    // the checks after it can see what its destruction left behind.
    void showsFramesAndPassesInputOn() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", 800}, {"height", 450}}}}});
        {
            // The view puts its bundle in the context's registry under the peer id, which the next
            // check compares against the view's own pointer.
            SessionStandInView view(w.ctx(), QJsonObject{{"type", 1}, {"id", "123456789"}});
            view.resize(900, 560);
            view.show();
            QVERIFY(w.ctx().registry().find<FFI>("123456789") == view.ffi());
            QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
            // The status label shows the id in groups of three: "123456789" is shown as "123 456
            // 789".
            QCOMPARE(view.findChild<QLabel*>("sessionStatus")->text(), QString("123 456 789"));
            const QRectF target = view.imageRect();
            QVERIFY(!target.isEmpty());
            // The pointer moves onto the centre of the drawn frame, so the move lands inside the
            // image rather than the margin around it.
            QTest::mouseMove(&view, target.center().toPoint());
            QTest::keyClicks(&view, "hi");
            QTRY_VERIFY(sessionOps().contains("session_send_mouse"));
            QTRY_VERIFY(sessionOps().contains("session_input_string"));
            // Frames made after the input show it.
            const int seen = view.ffi()->imageModel->framesDecoded;
            // Two more decoded frames past the count taken after the input give frames made once
            // the input had reached the peer.
            QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->framesDecoded >= seen + 2, 15000);
            const QImage shot = view.grab().toImage();
            QVERIFY(!shot.isNull());
            // The screenshot is written only when PALLISANT_SHOT_DIR is set to a non-empty
            // directory.
            if (!qEnvironmentVariableIsEmpty("PALLISANT_SHOT_DIR"))
                shot.save(qEnvironmentVariable("PALLISANT_SHOT_DIR") + "/session_stand_in_view.png");
        }
        // The view went: its bundle closed and left the registry, its states too.
        QTRY_VERIFY(!w.ctx().registry().find<FFI>("123456789"));
        // The block-input state kept under the same peer id is gone once the view is gone.
        QVERIFY(!BlockInputState::find(w.ctx().registry(), "123456789"));
        QVERIFY(sessionOps().contains("session_close"));
    }

    // With a password configured, the session first shows the password field, and frames arrive
    // only after "pw" is typed and submitted with Return.
    void asksForThePeerPassword() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"password", "pw"}});
        SessionStandInView view(w.ctx(), QJsonObject{{"type", 1}, {"id", "123456789"}});
        view.show();
        auto* password = view.findChild<QLineEdit*>("sessionPassword");
        QTRY_VERIFY(password->isVisible());
        QTest::keyClicks(password, "pw");
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QVERIFY(!password->isVisible());
    }
};

QTEST_MAIN(TestSessionStandInView)
#include "test_session_stand_in_view.moc"
