#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "ui/cm/chat_window.h"
#include "ui/session/blockable_overlay.h"
#include "ui/session/draggable.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/window_context_builder.h"
#include "window_core_script.h"

#include <QMouseEvent>
#include <QtTest>

namespace {

// Stands in for the remote image: counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        e->accept();
    }
};

// A press delivered as the pointer would: to the topmost widget under `pos` of `top`.
QWidget* pressAt(QWidget* top, QPoint pos) {
    QWidget* target = top->childAt(pos);
    if (!target) target = top;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, pos));
    return target;
}

}  // namespace

class TestRemoteOverlays : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowCoreScript> _core;
    std::unique_ptr<WindowContext> _ctx;
    std::unique_ptr<FFI> _ffi;

private Q_SLOTS:
    void init() {
        _core = std::make_unique<WindowCoreScript>();
        _ctx = std::make_unique<WindowContext>();
        buildWindowContext(*_ctx);
        _ctx->setCore(&_core->kestrine);
        _ffi = std::make_unique<FFI>(*_ctx);
    }
    void cleanup() {
        _ffi.reset();
        _ctx.reset();
        _core.reset();
    }

    // While the chat window blocks the page a press anywhere outside it reaches neither the
    // image nor its input, unblocks, and takes the focus from the chat window; the next press
    // reaches the image.
    void blockedMiddleLayerTakesOnePressAndUnblocks() {
        QWidget page;
        page.resize(600, 400);
        auto* image = new PressCounter;
        auto state = std::make_shared<BlockableOverlayState>(_ctx.get());
        auto* overlay = new BlockableOverlay(image, state, &page);
        overlay->setGeometry(page.rect());
        state->applyFfi(*_ffi);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(dialogsOf(*_ffi).overlayState().key(), overlay);
        QVERIFY(!state->middleBlocked.value());

        QList<bool> heard;
        state->addMiddleBlockedListener([&](bool v) { heard << v; });
        attachChatWindow(*_ctx, *_ffi->chatModel, [state] { return state->state(); }, {}, &page);
        _ffi->chatModel->showChatWindowOverlay();
        QVERIFY(state->middleBlocked.value());
        QVERIFY(_ffi->chatModel->isWindowFocus.value());

        QCOMPARE(pressAt(&page, QPoint(300, 200)), overlay->middleLayer());
        QCOMPARE(image->presses, 0);
        QVERIFY(!state->middleBlocked.value());
        QVERIFY(!_ffi->chatModel->isWindowFocus.value());
        QCOMPARE(heard, QList<bool>({true, false}));

        QCOMPARE(pressAt(&page, QPoint(300, 200)), image);
        QCOMPARE(image->presses, 1);

        // A setter with the same value changes nothing; hiding the chat window unblocks.
        state->setMiddleBlocked(true);
        state->setMiddleBlocked(true);
        _ffi->chatModel->hideChatWindowOverlay();
        QCOMPARE(heard, QList<bool>({true, false, true, false}));
    }

    // The session's dialogs lie above the blocked layer and still take their presses.
    void dialogsLieAboveTheBlockedLayer() {
        QWidget page;
        page.resize(600, 400);
        auto state = std::make_shared<BlockableOverlayState>(_ctx.get());
        auto* overlay = new BlockableOverlay(new PressCounter, state, &page);
        overlay->setGeometry(page.rect());
        state->applyFfi(*_ffi);
        state->setMiddleBlocked(true);
        page.show();
        OverlayHost* host = dialogsOf(*_ffi).overlayState().state();
        QVERIFY(host);
        auto* dialog = new PressCounter;
        host->insert(dialog);
        QCOMPARE(pressAt(&page, QPoint(300, 200)), dialog);
        QCOMPARE(dialog->presses, 1);
        QVERIFY(state->middleBlocked.value());
    }

    void dragStopsAtTheEdges_data() {
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QPointF>("expected");
        // A 100 × 50 window at (250, 100) in a 400 × 300 view.
        QTest::newRow("inside") << QPointF(10, -20) << QPointF(260, 80);
        QTest::newRow("past the right edge: right side on it") << QPointF(100, 0) << QPointF(300, 100);
        QTest::newRow("past the left edge") << QPointF(-400, 0) << QPointF(0, 100);
        QTest::newRow("past the top") << QPointF(0, -500) << QPointF(250, 0);
        QTest::newRow("past the bottom") << QPointF(0, 500) << QPointF(250, 250);
    }
    void dragStopsAtTheEdges() {
        QFETCH(QPointF, delta);
        QFETCH(QPointF, expected);
        DraggablePositions& positions = DraggablePositions::of(*_ctx);
        positions.chat.update(QPointF(250, 100));
        QWidget page;
        page.resize(400, 300);
        auto* window = new Draggable(true, positions.chat, 100, 50, _ffi->chatModel.get(),
                                     [](Draggable*, Draggable::PanHandler) { return new PressCounter; });
        OverlayHost::ensure(&page)->insert(window);
        page.show();
        window->_onPanUpdate(delta);
        QCOMPARE(positions.chat.pos(), expected);
        QCOMPARE(window->child()->geometry(), QRect(expected.toPoint(), QSize(100, 50)));
        QCOMPARE(_ffi->chatModel->chatWindowPosition, expected);
    }

    // In a 1000 × 800 view at canvas scale 1 the bar has scale 2 and size 400 × 90, is first
    // placed centred near the bottom, sends its actions, moves when dragged and leaves the rest
    // of the page to the page.
    void mobileActionsBar() {
        QWidget page;
        page.resize(1000, 800);
        auto* below = new PressCounter;
        below->setParent(&page);
        below->setGeometry(page.rect());
        _ffi->canvasModel->scale = 1;
        DraggableKeyPosition& position = DraggablePositions::of(*_ctx).mobileActions;
        QVERIFY(position.isInvalid());
        int hidden = 0;
        auto* bar = makeDraggableMobileActions(*_ffi, position, [&] { ++hidden; });
        OverlayHost::ensure(&page)->insert(bar);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(bar->scale(), 2.0);
        QCOMPARE(bar->windowRect(), QRectF(300, 550, 400, 90));
        if (const QString dir = qEnvironmentVariable("PALLISANT_SHOT_DIR"); !dir.isEmpty()) {
            below->setStyleSheet(QStringLiteral("background: #6a8caf"));
            below->setAttribute(Qt::WA_StyledBackground);
            page.grab(QRect(250, 500, 500, 200)).save(dir + "/mobile_actions.png");
        }

        QSignalSpy actions(_ffi->inputModel.get(), &InputModel::mobileAction);
        for (const char* name : {"mobileActionBack", "mobileActionHome", "mobileActionRecent"})
            QTest::mouseClick(bar->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
        QTRY_COMPARE(actions.count(), 3);
        QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("back"));
        QCOMPARE(actions.at(1).at(0).toString(), QStringLiteral("home"));
        QCOMPARE(actions.at(2).at(0).toString(), QStringLiteral("apps"));
        QTest::mouseClick(bar->findChild<QWidget*>(QStringLiteral("mobileActionHide")), Qt::LeftButton);
        QCOMPARE(hidden, 1);

        // A drag on the card moves the bar by the pointer's way and presses no button.
        QWidget* card = bar->child();
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(200, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 5), card->mapToGlobal(QPointF(150, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &move);
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(150, 5));
        QCOMPARE(position.pos(), QPointF(250, 550));

        QCOMPARE(pressAt(&page, QPoint(50, 50)), below);

        // A smaller canvas shrinks the bar, never below 0.85.
        _ffi->canvasModel->scale = 0.3;
        Q_EMIT _ffi->canvasModel->changed();
        QCOMPARE(bar->scale(), 0.85);
        QCOMPARE(bar->windowRect().size(), QSizeF(170, 45 * 0.85));
    }
};

QTEST_MAIN(TestRemoteOverlays)
#include "test_remote_overlays.moc"
