// The chat window of an outgoing session on the development core: a message of the peer opens
// it over the remote page, and while it is shown the first press on the image only takes the
// focus from it; without a window nothing blocks the image. "Text chat" opens it below the chat
// button; dragged, it keeps inside the page, its place is stored and the next one opens there.
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/session/ffi_model.h"
#include "models/session/model.h"
#include "models/toolbar/session_buttons.h"
#include "ui/cm/chat_page.h"
#include "ui/cm/chat_window.h"
#include "ui/display/image_paint.h"
#include "ui/session/blockable_overlay.h"
#include "ui/session/desktop_remote_screen.h"
#include "ui/session/remote_page.h"
#include "ui/toolbar/toolbar_items.h"

#include "../../../devcore/devcore_control.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("123456789");

// The peer writes `text`; without a text, a chat action that lacks it.
int peerSays(const char* text) {
    auto peer = reinterpret_cast<devcore_peer_fn>(DevcoreWindow::library().resolve(DEVCORE_PEER));
    if (!peer) return -2;
    QJsonObject action{{"action", "chat"}};
    if (text) action.insert("text", QString::fromUtf8(text));
    return peer(QJsonDocument(action).toJson(QJsonDocument::Compact).constData());
}

qsizetype mouseCalls() { return DevcoreWindow::calledOperations().count(QStringLiteral("session_send_mouse")); }

// A click through the top-level window, so that the widget under the point takes it.
void clickThroughWindow(QWidget* at, QPoint local) {
    QWidget* top = at->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at->mapTo(top, local));
}

// A drag with the left button held, from `from` by `by`, in the widget's coordinates.
void drag(QWidget* w, QPoint from, QPoint by) {
    const QPointF start = w->mapToGlobal(QPointF(from));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), start, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), start + QPointF(by), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), start + QPointF(by), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &release);
}

// A remote-desktop tab of the peer on the development core, shown with its first image.
struct Session {
    DevcoreWindow window{DesktopType::remote, 1};
    std::unique_ptr<ConnectionTabPage> tabs;
    RemotePage* view = nullptr;

    explicit Session(QSize size = QSize(1200, 700)) {
        DevcoreWindow::configurePeer(QJsonObject{{"fps", 30}});
        tabs = std::make_unique<ConnectionTabPage>(window.ctx(), QJsonObject{{"id", kPeer}});
        view = tabs->page(kPeer);
        tabs->resize(size);
        tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));
        QTRY_VERIFY_WITH_TIMEOUT(view->ffi()->imageModel->image().has_value(), 15000);
        // The page shows its body (and starts it with the page unblocked) once the peer information
        // is set and a frame came after it; a first frame may come before the peer information
        // is done, which waits for the next one.
        const FfiModel& model = *view->ffi()->ffiModel;
        QTRY_VERIFY_WITH_TIMEOUT(model.pi.isSet.value() && !model.waitForFirstImage.value(), 15000);
    }
    ChatModel& chat() { return *view->ffi()->chatModel; }
    DraggableChatWindow* chatWindow() { return view->findChild<DraggableChatWindow*>(); }
    Draggable* box() { return view->findChild<Draggable*>(QStringLiteral("draggableChatWindow")); }
    QWidget* surface() { return view->imagePaint()->surface(); }
    QPlainTextEdit* input() { return chatWindow() ? chatWindow()->findChild<QPlainTextEdit*>("chatInput") : nullptr; }
    // The toolbar's bar and handle, in the page's coordinates.
    QRegion bar() {
        QWidget* t = view->toolbar();
        return t->mask().translated(t->pos());
    }
    // A key as the user types it: through the window to whatever holds the focus.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(tabs->windowHandle(), key, modifiers); }
};

}  // namespace

class TestChatWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPeerMessageOpensTheWindowOverThePage() {
        Session s;
        QVERIFY(s.view);
        QVERIFY(!s.chatWindow());
        QVERIFY(peerSays("Olá, <b>técnico</b>") >= 1);
        QTRY_VERIFY(s.chatWindow() && s.chatWindow()->isVisible());
        QCOMPARE(s.chatWindow()->size(), QSize(ChatModel::kChatWindowWidth, ChatModel::kChatWindowHeight));
        // Nothing asked for a place: the model's own, in the page's coordinates.
        QCOMPARE(s.box()->windowRect().topLeft(), s.chat().chatWindowPosition);
        QCOMPARE(s.chatWindow()->mapTo(s.view, QPoint(0, 0)), QPoint(20, 80));
        QTRY_COMPARE(s.chatWindow()->page()->bubbleTexts().size(), 1);
        QVERIFY(s.chatWindow()->page()->bubbleTexts().first()->text().contains("&lt;b&gt;"));
        QVERIFY(s.view->overlayState()->middleBlocked.value());
        QVERIFY(s.chat().isWindowFocus.value());

        // The first press on the image only takes the focus from the chat window.
        const QPoint away = s.surface()->rect().bottomRight() - QPoint(80, 80);
        const qsizetype before = mouseCalls();
        clickThroughWindow(s.surface(), away);
        QVERIFY(!s.view->overlayState()->middleBlocked.value());
        QVERIFY(!s.chat().isWindowFocus.value());
        QCoreApplication::processEvents();
        QCOMPARE(mouseCalls(), before);
        clickThroughWindow(s.surface(), away - QPoint(40, 30));
        QTRY_VERIFY(mouseCalls() > before);
        // A press in the chat window gives it the focus back.
        QTest::mouseClick(s.chatWindow()->titleBar(), Qt::LeftButton);
        QVERIFY(s.chat().isWindowFocus.value());
        QVERIFY(s.view->overlayState()->middleBlocked.value());
    }

    // With nowhere to show the window, a message of the peer is filed and blocks nothing.
    void withoutAWindowNoPressIsSwallowed() {
        Session s;
        s.chat().setChatWindowHost(nullptr);
        QVERIFY(peerSays("oi") >= 1);
        QTRY_VERIFY(s.chat().thread(MessageKey(kPeer, ChatModel::clientModeID)));
        QVERIFY(!s.chat().isChatWindowShown());
        QVERIFY(!s.view->overlayState()->middleBlocked.value());
        const qsizetype before = mouseCalls();
        clickThroughWindow(s.surface(), s.surface()->rect().center());
        QTRY_VERIFY(mouseCalls() > before);
    }

    // "Text chat" opens the window 12 pixels below the chat button while no place is stored; a
    // drag moves it inside the page and stores the place, and the next window opens there.
    void theWindowIsDraggedAndReopensWhereItWasLeft() {
        Session s;
        // A chat button's top-left corner away from the bar, in the window's coordinates.
        const QPointF button(s.view->mapTo(s.view->window(), QPoint(40, 120)));
        toggleTextChat(*s.view->ffi(), button);
        QTRY_VERIFY(s.box());
        const QPointF opened = s.box()->windowRect().topLeft();
        QCOMPARE(opened, QPointF(40, 132));
        QCOMPARE(s.chatWindow()->geometry().topLeft(), opened.toPoint());

        DevcoreWindow::clearCallLog();
        drag(s.chatWindow()->titleBar(), QPoint(60, 19), QPoint(120, 60));
        const QPointF moved = opened + QPointF(120, 60);
        QCOMPARE(s.box()->windowRect().topLeft(), moved);
        QCOMPARE(s.chat().chatWindowPosition, moved);
        const QString stored = QStringLiteral("%1.0,%2.0").arg(moved.x()).arg(moved.y());
        QTRY_VERIFY(DevcoreWindow::callLog().contains(QJsonObject{
            {"op", "set_local_ui_option"}, {"args", QJsonArray{"draggablePositionChat", stored}}}));

        toggleTextChat(*s.view->ffi(), button);
        QTRY_VERIFY(!s.box());
        QVERIFY(!s.view->overlayState()->middleBlocked.value());
        toggleTextChat(*s.view->ffi(), QPointF(700, 4));
        QTRY_VERIFY(s.box());
        QCOMPARE(s.box()->windowRect().topLeft(), moved);

        // Past the right edge, the window stops with its right side on it.
        drag(s.chatWindow()->titleBar(), QPoint(60, 19), QPoint(5000, 0));
        QCOMPARE(s.box()->windowRect().left(), s.view->width() - ChatModel::kChatWindowWidth);
        drag(s.chatWindow()->titleBar(), QPoint(60, 19), QPoint(0, -5000));
        QCOMPARE(s.box()->windowRect().top(), 0.0);
    }

    // Opened from the bar's chat button, the window lies below the bar, at the button's left edge:
    // every button of the bar (chat, record, close) still takes the pointer.
    void theWindowOpensBelowTheBar_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1300x740") << QSize(1300, 740);
        QTest::newRow("800x500") << QSize(800, 500);
    }
    void theWindowOpensBelowTheBar() {
        QFETCH(QSize, size);
        Session s(size);
        IconSubmenuButton* chatButton = nullptr;
        QTRY_VERIFY((chatButton = [&]() -> IconSubmenuButton* {
            for (auto* b : s.view->toolbar()->findChildren<IconSubmenuButton*>())
                if (b->toolTip() == QLatin1String("Chat") && b->isVisible()) return b;
            return nullptr;
        }()));
        toggleTextChat(*s.view->ffi(), QPointF(chatButton->mapTo(chatButton->window(), QPoint(0, 0))));
        QTRY_VERIFY(s.chatWindow() && s.chatWindow()->isVisible());
        const QRect opened(s.chatWindow()->mapTo(s.view, QPoint(0, 0)), s.chatWindow()->size());
        QCOMPARE(opened.left(), chatButton->mapTo(s.view, QPoint(0, 0)).x());
        QCOMPARE(opened.top(), s.bar().boundingRect().bottom() + 1 + int(ChatWindowOverlay::kGapBelowBar));
        QVERIFY(s.view->rect().contains(opened));
        const QList<QAbstractButton*> buttons = s.view->toolbar()->findChildren<QAbstractButton*>();
        QVERIFY(buttons.size() >= 3);
        for (QAbstractButton* b : buttons) {
            if (!b->isVisible()) continue;
            QWidget* hit = s.tabs->childAt(b->mapTo(s.tabs.get(), b->rect().center()));
            QVERIFY2(hit == b || b->isAncestorOf(hit), qPrintable(b->toolTip()));
        }
        // The button that opened it closes it.
        toggleTextChat(*s.view->ffi(), QPointF(chatButton->mapTo(chatButton->window(), QPoint(0, 0))));
        QTRY_VERIFY(!s.box());
    }

    // Keys typed into the chat stay in the chat: the peer gets none, neither those the input takes
    // nor those it ignores (Escape, F5, Ctrl+Alt+Delete, a lone Shift); a key held in the view goes
    // up when the chat takes the focus. Back on the image, the keys reach the peer again.
    void keysTypedIntoTheChatStayThere() {
        Session s;
        // The focus moves as in an active window (the session's start may have taken it away).
        s.tabs->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.tabs.get()));
        const QPoint away = s.surface()->rect().bottomRight() - QPoint(80, 80);
        clickThroughWindow(s.surface(), away);
        QTRY_VERIFY(s.view->hasFocus());
        DevcoreWindow::clearCallLog();
        QTest::keyPress(s.tabs->windowHandle(), Qt::Key_A);
        QTRY_COMPARE(DevcoreWindow::keysSent(), QList<bool>{true});

        QVERIFY(peerSays("hello") >= 1);
        QTRY_VERIFY(s.input() && s.input()->hasFocus());
        QTRY_COMPARE(DevcoreWindow::keysSent(), (QList<bool>{true, false}));
        QTest::keyRelease(s.tabs->windowHandle(), Qt::Key_A);
        for (Qt::Key key : {Qt::Key_O, Qt::Key_K, Qt::Key_Escape, Qt::Key_F5, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta})
            s.type(key);
        s.type(Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
        s.type(Qt::Key_Return);
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_send_chat"));
        QCOMPARE(DevcoreWindow::keysSent().size(), 2);

        // The first press only takes the focus from the chat window; the next one is the image's.
        clickThroughWindow(s.surface(), away);
        clickThroughWindow(s.surface(), away - QPoint(40, 30));
        QTRY_VERIFY(s.view->hasFocus());
        s.type(Qt::Key_B);
        QTRY_COMPARE(DevcoreWindow::keysSent().size(), 4);
    }

    // kestrine-probe in another process makes the peer write: the running session shows it. Once
    // the session has closed, the window's core no longer takes the step, and the probe says so.
    void aPeerInAnotherProcessWritesInTheChat() {
        const QString probe = QCoreApplication::applicationDirPath() + "/kestrine-probe";
        if (!QFile::exists(probe)) QSKIP("kestrine-probe is built beside the tests by the full build");
        auto session = std::make_optional<Session>();
        Session& s = *session;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTRINE_DEVCORE_DIR", DevcoreWindow::stateDir());
        env.remove("KESTRINE_DEVCORE_CALL_LOG");
        process.setProcessEnvironment(env);
        process.start(probe, {"peer", R"({"action":"chat","text":"do outro lado"})"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.chatWindow() && s.chatWindow()->page()->bubbleTexts().size() == 1, 10000);
        QCOMPARE(s.chatWindow()->page()->bubbleTexts().first()->text(), QStringLiteral("do outro lado"));
        process.start(probe, {"peer", R"({"action":"wave"})"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);  // the running core refused it: the probe says so
        QCOMPARE(peerSays(nullptr), -1);
        session.reset();
        QTRY_COMPARE_WITH_TIMEOUT(peerSays("ninguém"), 0, 10000);
        process.start(probe, {"peer", R"({"action":"chat","text":"ainda aí?"})"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains("refused: no remote-desktop session is open"), qPrintable(err));
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("PALLISANT_SCREENSHOT_DIR is not set");
        Session s;
        QVERIFY(peerSays("Olá! Pode abrir a pasta de relatórios?") >= 1);
        QTRY_VERIFY(s.chatWindow());
        s.chat().send(QStringLiteral("Claro, um momento."));
        QCoreApplication::processEvents();
        QVERIFY(s.tabs->grab().save(QDir(dir).filePath("session_chat_window.png")));
    }
};

QTEST_MAIN(TestChatWindow)
#include "test_chat_window.moc"
