/*
 * Table tests for chooseLaunchMode, which turns the program's argument list into a LaunchMode with
 * a kind, window type, window id, params and error text. Each row gives the arguments with the
 * expected kind, window type and appType() text, and modes() also requires the error to be empty
 * exactly when the kind is not Invalid. The rows fix the order of choice: "--cm" wins over
 * "--install", and "--install" anywhere else means Install. "multi_window" needs a numeric id and
 * a params argument that is empty or a JSON object with a numeric "type". Anything else starts the
 * main window.
 */
#include "entry/launch_mode.h"

#include <QtTest>

// Lets the enum types serve as QTest data columns.
Q_DECLARE_METATYPE(LaunchMode::Kind)
Q_DECLARE_METATYPE(WindowType)

class TestLaunchMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<LaunchMode::Kind>("kind");
        QTest::addColumn<WindowType>("type");
        QTest::addColumn<QString>("appType");
        using K = LaunchMode::Kind;
        // Empty params are accepted: a sub-window whose type is Unknown, with appType "main".
        QTest::newRow("sub-window without type") << QStringList{"multi_window", "5", ""} << K::MultiWindow
                                                 << WindowType::Unknown << "main";
        QTest::newRow("file transfer") << QStringList{"multi_window", "7", R"({"type":2,"id":"1"})"} << K::MultiWindow
                                       << WindowType::FileTransfer << "file transfer";
        QTest::newRow("remote") << QStringList{"multi_window", "3", R"({"type":1})"} << K::MultiWindow
                                << WindowType::RemoteDesktop << "remote";
        // An unrecognised type number still gives MultiWindow with Unknown, not Invalid.
        QTest::newRow("unknown type") << QStringList{"multi_window", "3", R"({"type":9})"} << K::MultiWindow
                                      << WindowType::Unknown << "main";
        QTest::newRow("cm before install") << QStringList{"--cm", "--install"} << K::ConnectionManager
                                           << WindowType::Unknown << "cm";
        QTest::newRow("install anywhere") << QStringList{"x", "--install"} << K::Install << WindowType::Unknown << "main";
        QTest::newRow("install alone") << QStringList{"--install"} << K::Install << WindowType::Unknown << "main";
        QTest::newRow("empty") << QStringList{} << K::Main << WindowType::Unknown << "main";
        QTest::newRow("connect request") << QStringList{"--connect", "1"} << K::Main << WindowType::Unknown << "main";
        // Only two arguments after "multi_window" is a missing params argument, so the result is
        // Invalid.
        QTest::newRow("missing params") << QStringList{"multi_window", "5"} << K::Invalid << WindowType::Unknown << "main";
        QTest::newRow("bad id") << QStringList{"multi_window", "x", ""} << K::Invalid << WindowType::Unknown << "main";
        QTest::newRow("bad json") << QStringList{"multi_window", "5", "{"} << K::Invalid << WindowType::Unknown << "main";
        QTest::newRow("json array") << QStringList{"multi_window", "5", "[1]"} << K::Invalid << WindowType::Unknown << "main";
        // The type as the text "1" is Invalid, although the number 1 gives RemoteDesktop.
        QTest::newRow("type text") << QStringList{"multi_window", "5", R"({"type":"1"})"} << K::Invalid
                                   << WindowType::Unknown << "main";
    }
    void modes() {
        QFETCH(QStringList, args);
        QFETCH(LaunchMode::Kind, kind);
        QFETCH(WindowType, type);
        QFETCH(QString, appType);
        const LaunchMode mode = chooseLaunchMode(args);
        QCOMPARE(mode.kind, kind);
        QCOMPARE(mode.windowType, type);
        QCOMPARE(mode.appType(), appType);
        QCOMPARE(mode.error.isEmpty(), kind != LaunchMode::Kind::Invalid);
    }

    // The id argument appears both as windowId and inside params under "windowId", and is also set
    // when the params text is empty.
    void subWindowKeepsIdInParams() {
        const auto mode = chooseLaunchMode({"multi_window", "7", R"({"type":2})"});
        QCOMPARE(mode.windowId, std::optional(7));
        QCOMPARE(mode.params.value("windowId").toInt(), 7);
        QCOMPARE(chooseLaunchMode({"multi_window", "5", ""}).windowId, std::optional(5));
    }
};

QTEST_MAIN(TestLaunchMode)
#include "test_launch_mode.moc"
