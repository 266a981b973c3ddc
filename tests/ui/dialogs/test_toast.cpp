/*
 * Tests the toast overlay on a themed window whose context runs on a manual clock. ToastWindow
 * builds the window with a title and a tall button below it, and collects the live toasts from the
 * entries of the window's overlay host. The tests check that each toast lasts three seconds
 * counted on that clock and that toasts stack with the newest last. They also check that a click
 * reaches the button under a toast, that showing a toast with no window does nothing, and where
 * the bubble sits and what pixel colours it has in the light and dark themes.
 */
#include "ui/window_context_builder.h"
#include "foundation/clock.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Members are destroyed in reverse order: first the window, then the context attached to it, and
// last the clock the context was given.
struct ToastWindow {
    ManualClock clock;
    WindowContext ctx;
    QWidget window;
    QPushButton* button = nullptr;
    explicit ToastWindow(ThemeMode mode) {
        buildWindowContext(ctx);
        ctx.setClock(&clock);
        ctx.attachTo(&window);
        window.resize(480, 320);
        auto* layout = new QVBoxLayout(&window);
        auto* title = new QLabel(QStringLiteral("Pallisant Remote"));
        title->setStyleSheet(QStringLiteral("font-size: 19px;"));
        layout->addWidget(title);
        button = new QPushButton(QStringLiteral("Below the toast"));
        button->setObjectName(QStringLiteral("below"));
        button->setMinimumHeight(120);
        layout->addWidget(button);
        layout->addStretch();
        ctx.theme().setMode(mode);
        window.show();
    }
    // The list is empty when OverlayHost::of finds no host, and entries that are not toasts are
    // skipped.
    QList<ToastEntry*> toasts() const {
        QList<ToastEntry*> out;
        if (OverlayHost* host = OverlayHost::of(&window)) {
            for (QWidget* e : host->entries()) {
                if (auto* t = qobject_cast<ToastEntry*>(e)) out << t;
            }
        }
        return out;
    }
};

// Alpha is ignored, and each colour channel may differ by at most tol.
bool near(const QColor& a, const QColor& b, int tol = 3) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Blends top over an opaque bottom by top's alpha; for example, red 200 at alpha 0.5 over red 100
// gives 150.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor(qRound(top.red() * a + bottom.red() * (1 - a)), qRound(top.green() * a + bottom.green() * (1 - a)),
                  qRound(top.blue() * a + bottom.blue() * (1 - a)));
}
}  // namespace

class TestToast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each toast lives its own 3 seconds on the window's clock; several stack.
    void lifetimeAndStacking() {
        ToastWindow w(ThemeMode::light);
        // A toast can be shown through the context or through any widget in the window, and both
        // land in the same host.
        showToast(&w.ctx, QStringLiteral("first"));
        w.clock.advance(1000);
        showToast(w.button, QStringLiteral("second"));
        QCOMPARE(w.toasts().size(), 2);
        QCOMPARE(w.toasts().last()->text(), QString("second"));  // the newest lies on top
        // The first toast was shown at time 0: at 2999 ms it is still present, and one more
        // millisecond removes it.
        w.clock.advance(1999);
        QCOMPARE(w.toasts().size(), 2);
        w.clock.advance(1);
        QCOMPARE(w.toasts().size(), 1);
        QCOMPARE(w.toasts().first()->text(), QString("second"));
        // The second toast was shown at 1000 ms, so it goes at 4000 ms.
        w.clock.advance(1000);
        QVERIFY(w.toasts().isEmpty());
    }

    // The toast lets the pointer through to the content below it.
    void pointerPassesThrough() {
        ToastWindow w(ThemeMode::light);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        showToast(&w.ctx, QStringLiteral("over the button"));
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        const QPoint centre = w.button->mapTo(&w.window, w.button->rect().center());
        QWidget* hit = w.window.childAt(centre);
        QCOMPARE(hit, w.button);
        QTest::mouseClick(hit, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void noWindowDoesNothing() {
        // This context is never attached to a window.
        WindowContext ctx;
        buildWindowContext(ctx);
        showToast(&ctx, QStringLiteral("nowhere"));
        showToast(static_cast<WindowContext*>(nullptr), QStringLiteral("nowhere"));
        QWidget* none = nullptr;
        showToast(none, QStringLiteral("nowhere"));
    }

    // A themed window with a toast, light and dark, checked by pixel colour.
    void screenshot_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::light);
        QTest::newRow("dark") << int(ThemeMode::dark);
    }
    void screenshot() {
        QFETCH(int, mode);
        ToastWindow w(static_cast<ThemeMode>(mode));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        showToast(&w.ctx, QStringLiteral("Este cliente Pallisant apenas recebe acessos."));
        ToastEntry* toast = w.toasts().value(0);
        QVERIFY(toast);
        const QImage shot = w.window.grab().toImage();
        const QString name = QStringLiteral("/tmp/pallisant_toast_%1.png").arg(QTest::currentDataTag());
        QVERIFY(shot.save(name));

        const ThemeData& theme = mode == int(ThemeMode::dark) ? MyTheme::darkTheme() : MyTheme::lightTheme();
        const QRect bubble = toast->bubbleRect();
        // Alignment 0.8: nine tenths of the free height lie above the bubble; centred across.
        QVERIFY(std::abs(bubble.top() - qRound((w.window.height() - bubble.height()) * 0.9)) <= 1);
        QVERIFY(std::abs(bubble.center().x() - w.window.width() / 2) <= 1);
        // Sampled 3 px in from the bottom-right corner, where only the page background should
        // show.
        const QColor page = shot.pixelColor(w.window.width() - 3, w.window.height() - 3);
        QVERIFY2(near(page, theme.pageBackground), qPrintable(page.name()));
        // Sampled 12 px in from the bubble's left edge at its vertical centre.
        const QColor inBubble = shot.pixelColor(bubble.left() + 12, bubble.center().y());
        // The toast background is partly transparent, so the expected colour is that background
        // blended over the page.
        const QColor expected = over(theme.colors.toastBackground, theme.pageBackground);
        QVERIFY2(near(inBubble, expected), qPrintable(inBubble.name() + " vs " + expected.name()));
        // Some pixel of the text shows the toast's text colour.
        bool textSeen = false;
        // Every pixel of the bubble is scanned with a wide tolerance, because the text's edges are
        // antialiased.
        for (int x = bubble.left(); x < bubble.right() && !textSeen; ++x) {
            for (int y = bubble.top(); y < bubble.bottom() && !textSeen; ++y) {
                textSeen = near(shot.pixelColor(x, y), theme.colors.toastText, 40);
            }
        }
        QVERIFY(textSeen);
    }
};

QTEST_MAIN(TestToast)
#include "test_toast.moc"
