/*
 * Qt Test suite for the theme helpers. It checks the hash-based colour picks, the mapping of
 * stored preference strings to ThemeMode, halfway blends of the theme extensions, and the fixed
 * colours of the light and dark themes. It also checks that each WindowContext carries its own
 * theme mode. The window tests first call buildWindowContext, then attachTo on a widget, then
 * theme().setMode. cleanup puts the light platform palette back after each test, so a dark palette
 * set by the system-mode test does not leak into later tests.
 */
#include "ui/window_context_builder.h"
#include "ui/theme.h"
#include "foundation/window_context.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {
// Returns the colour as a QRgb, so QCOMPARE can match it against the unsigned hex literals below
// with the same type.
quint32 rgba(const QColor& c) { return c.rgba(); }

// The platform palette as a light or a dark system would install it.
QPalette systemPalette(bool dark) {
    // Only Window and WindowText are set; every other role keeps the default QPalette value.
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    return p;
}
}  // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls cleanup after every test function, whether or not it passed.
    void cleanup() { QApplication::setPalette(systemPalette(false)); }

    void str2color() {
        // The alpha argument is carried into the top byte of the result: 127 becomes 0x7F.
        QCOMPARE(rgba(::str2color("abc", 127)), 0x7F017862u);
        QCOMPARE(rgba(::str2color("", 255)), 0xFF000000u);
        // A long text wraps the 64-bit hash without harm and keeps the mask.
        const quint32 c = rgba(::str2color(QString(200, QChar(0xFFFF)), 0));
        QCOMPARE(c & 0xFF008000u, 0u);
    }

    void str2color2_data() {
        QTest::addColumn<QString>("text");
        // The rgba values of colours already taken by other entries.
        QTest::addColumn<QList<quint32>>("existing");
        QTest::addColumn<quint32>("color");
        const QList<quint32> none;
        QTest::newRow("Red by name") << "Red" << none << 0xFFF44336u;
        // A colour name matches without regard to case and wins even when that colour is already
        // taken.
        QTest::newRow("red by name even in use") << "red" << QList<quint32>{0xFFF44336u} << 0xFFF44336u;
        QTest::newRow("Yellow") << "Yellow" << none << 0xFFFFEB3Bu;
        // "x" is 120, 120 % 12 = 0: red, unless in use.
        QTest::newRow("hash 0 free") << "x" << none << 0xFFF44336u;
        // With red taken, the pick moves on to green; with red and green taken (next row), it
        // moves on to blue.
        QTest::newRow("hash 0 red used") << "x" << QList<quint32>{0xFFF44336u} << 0xFF4CAF50u;
        QTest::newRow("hash 0 red green used") << "x" << QList<quint32>{0xFFF44336u, 0xFF4CAF50u} << 0xFF2196F3u;
        // "a" is 97, 97 % 12 = 1: green; the sum uses the text as given ("A" is 65 -> 5: grey).
        QTest::newRow("hash 1") << "a" << none << 0xFF4CAF50u;
        QTest::newRow("hash uses original case") << "A" << none << 0xFF9E9E9Eu;
        // Twelve colours, one for each remainder of the character sum modulo 12.
        const QList<quint32> all = {0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFFF9800, 0xFF9C27B0, 0xFF9E9E9E,
                                    0xFF00BCD4, 0xFFCDDC39, 0xFF009688, 0xFFF48FB1, 0xFF3F51B5, 0xFF795548};
        // When every colour is taken, the pick stays at the hash position: "a" gives 1, which is
        // green.
        QTest::newRow("all in use keeps candidate") << "a" << all << 0xFF4CAF50u;
    }
    void str2color2() {
        QFETCH(QString, text);
        QFETCH(QList<quint32>, existing);
        QFETCH(quint32, color);
        // QFETCH names must match the addColumn names in str2color2_data.
        QCOMPARE(rgba(::str2color2(text, existing)), color);
    }

    void preferenceMapping_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "light" << int(ThemeMode::light);
        QTest::newRow("dark") << "dark" << int(ThemeMode::dark);
        QTest::newRow("system") << "system" << int(ThemeMode::system);
        // An empty string and a differently cased name both fall back to system.
        QTest::newRow("empty") << "" << int(ThemeMode::system);
        QTest::newRow("Dark capital") << "Dark" << int(ThemeMode::system);
    }
    void preferenceMapping() {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        QCOMPARE(int(themeModeFromPreference(stored)), mode);
        // light and dark round-trip back to the stored string. Rows that map to system always
        // print "system", so "" and "Dark" do not come back.
        QCOMPARE(toShortString(ThemeMode(mode)), mode == int(ThemeMode::system) ? QString("system") : stored);
    }

    void halfwayBlend() {
        const ColorThemeExtension& l = ColorThemeExtension::light();
        const ColorThemeExtension& d = ColorThemeExtension::dark();
        // lerp takes the other theme by pointer; passing nullptr (below) returns the receiver
        // unchanged.
        const ColorThemeExtension mid = l.lerp(&d, 0.5);
        // 0xCC is 204 and 0x55 is 85; their midpoint of 144.5 comes out as 0x90, which is 144.
        QCOMPARE(mid.border, QColor(0x90, 0x90, 0x90));  // 0xCC and 0x55 meet at 0x90
        QCOMPARE(mid.toastText, lerpColor(l.toastText, d.toastText, 0.5));
        QCOMPARE(l.lerp(&d, 0.0), l);
        QCOMPARE(l.lerp(&d, 1.0), d);
        QCOMPARE(l.lerp(nullptr, 0.5), l);

        const TabbarTheme half = TabbarTheme::light().lerp(&TabbarTheme::dark(), 0.5);
        // A colour that is the same in both themes stays that colour at any t.
        QCOMPARE(half.selectedTabIconColor, QColor::fromRgba(0xFF0071FF));  // the same in both
        QCOMPARE(half.dividerColor, lerpColor(QColor::fromRgba(0xFFEEEEEE), QColor::fromRgba(0xFF404040), 0.5));
        QCOMPARE(TabbarTheme::light().lerp(nullptr, 0.3), TabbarTheme::light());
    }

    void themesCarryTheirColours() {
        const ThemeData& l = MyTheme::lightTheme();
        const ThemeData& d = MyTheme::darkTheme();
        QCOMPARE(rgba(l.pageBackground), 0xFFFFFFFFu);
        QCOMPARE(rgba(d.pageBackground), 0xFF18191Eu);
        QCOMPARE(rgba(l.colors.toastBackground), 0x99000000u);
        QCOMPARE(rgba(d.colors.toastBackground), 0x99FFFFFFu);
        QCOMPARE(rgba(l.error), 0xFFB00020u);
        QCOMPARE(rgba(d.error), 0xFFCF6679u);
        QCOMPARE(MyTheme::scrollbarTheme().thumbColor(true, true), QColor::fromRgba(0xFF212121));
        QCOMPARE(MyTheme::scrollbarThemeDark().thumbColor(false, true), QColor::fromRgba(0xFFE0E0E0));
        QCOMPARE(MyTheme::scrollbarTheme().thumbColor(false, false), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(MyTheme::dialogContentPadding(true), QMargins(24, 24, 24, 20));
        QCOMPARE(MyTheme::dialogContentPadding(false), QMargins(24, 24, 24, 24));
        QCOMPARE(MyTheme::dialogButtonPadding(), QMargins(24, 0, 0, 0));
    }

    // Each window has its own mode: a sub-window in dark leaves the main window light.
    void themeIsPerWindow() {
        WindowContext mainCtx, subCtx;
        buildWindowContext(mainCtx);
        // The two contexts are built separately, so setting a mode on one leaves the other
        // untouched.
        buildWindowContext(subCtx);
        QWidget mainWin, subWin;
        mainCtx.attachTo(&mainWin);
        subCtx.attachTo(&subWin);
        mainCtx.theme().setMode(ThemeMode::light);
        subCtx.theme().setMode(ThemeMode::dark);
        // A window's palette Window role follows the pageBackground of its own context's theme.
        QCOMPARE(mainWin.palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
        QCOMPARE(subWin.palette().color(QPalette::Window), QColor::fromRgba(0xFF18191E));
        auto* child = new QWidget(&subWin);
        // A child made after setMode reads the dark colours of its sub-window's context.
        QCOMPARE(MyTheme::color(child).toastBackground, QColor::fromRgba(0x99FFFFFF));
        QCOMPARE(MyTheme::tabbar(&mainWin).dividerColor, QColor::fromRgba(0xFFEEEEEE));
        // The theme also puts scrollbar rules into the window's style sheet.
        QVERIFY(subWin.styleSheet().contains("QScrollBar"));
        // A widget outside any window context reads the light theme.
        QWidget loose;
        // A widget with no attached context gets the light extension.
        QCOMPARE(MyTheme::color(&loose), ColorThemeExtension::light());
    }

    // Switching back and forth keeps the new palette also after the event loop ran (the style
    // sheet must not bring back an earlier one), for the window and for a child with its own sheet.
    void switchingSurvivesEventLoop() {
        WindowContext ctx;
        buildWindowContext(ctx);
        QWidget win;
        ctx.attachTo(&win);
        auto* label = new QLabel(QStringLiteral("Pallisant Remote"), &win);
        // A child with its own style sheet takes a separate polish path, so it is checked
        // alongside the window.
        label->setStyleSheet(QStringLiteral("font-size: 19px;"));
        win.show();
        WindowTheme& theme = ctx.theme();
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
            theme.setMode(mode);
            // Lets queued style-sheet repolish events run before the palette and pixels are
            // compared.
            QCoreApplication::processEvents();
            const ThemeData& t = mode == ThemeMode::dark ? MyTheme::darkTheme() : MyTheme::lightTheme();
            QCOMPARE(win.palette().color(QPalette::Window), t.pageBackground);
            const QImage shot = win.grab().toImage();
            // Sampled 2 px in from the bottom-right corner, away from the label at the top-left,
            // so the pixel shows the background.
            QCOMPARE(shot.pixelColor(win.width() - 2, win.height() - 2), t.pageBackground);
            // The label's text is drawn in the theme's text colour.
            bool textSeen = false;
            const QImage text = label->grab().toImage();
            for (int x = 0; x < text.width() && !textSeen; ++x)
                for (int y = 0; y < text.height() && !textSeen; ++y)
                    textSeen = qAbs(text.pixelColor(x, y).lightness() - t.pageBackground.lightness()) > 150;
            QVERIFY(textSeen);
        }
    }

    // Following the system: a platform palette change switches only the windows in system mode.
    void systemModeFollowsPlatformPalette() {
        // Starts from a light platform palette so that follow begins light.
        QApplication::setPalette(systemPalette(false));
        WindowContext followCtx, fixedCtx;
        buildWindowContext(followCtx);
        buildWindowContext(fixedCtx);
        QWidget followWin, fixedWin;
        followCtx.attachTo(&followWin);
        fixedCtx.attachTo(&fixedWin);
        WindowTheme& follow = followCtx.theme();
        follow.setMode(ThemeMode::system);
        fixedCtx.theme().setMode(ThemeMode::light);
        QVERIFY(!follow.isDark());
        // The spy is attached after setup, so it counts only the change made on the next line.
        QSignalSpy brightness(&follow, &WindowTheme::systemBrightnessChanged);
        QApplication::setPalette(systemPalette(true));
        // QTRY is used because the palette change can reach the theme through a later event.
        QTRY_VERIFY(follow.isDark());
        // Exactly one emission, whose first argument is true, meaning dark.
        QCOMPARE(brightness.count(), 1);
        QCOMPARE(brightness.at(0).at(0).toBool(), true);
        QCOMPARE(followWin.palette().color(QPalette::Window), QColor::fromRgba(0xFF18191E));
        // A window fixed to light ignores the platform palette.
        QVERIFY(!fixedCtx.theme().isDark());
        QApplication::setPalette(systemPalette(false));
        QTRY_VERIFY(!follow.isDark());
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
