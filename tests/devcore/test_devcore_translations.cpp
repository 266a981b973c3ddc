// The development core's translations: every key the interface passes to translate has an
// English text (collected from the interface's sources), and the language in force is the local
// option "lang" when it names one, else the locale the interface passes.
#include "await_task.h"
#include "devcore_window.h"

#include "bridge/kestrine.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Keys the interface asks the core to translate: literals handed to translate() or
// translateText() that are keys (no blank, with "_" or "-"), and every literal named like a key
// ("..._tip", "..._tooltip", "..._msg") that is not read as a JSON value.
QSet<QString> interfaceKeys() {
    static const QRegularExpression direct(QStringLiteral(
        "translate(?:Text)?\\(\\s*(?:QStringLiteral\\(|QString\\(|QLatin1String\\()?\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression named(QStringLiteral(
        "(value\\(\\s*)?(?:QStringLiteral\\()?\"([A-Za-z0-9]+(?:_[A-Za-z0-9]+)*_(?:tip|tooltip|msg))\""));
    QSet<QString> keys;
    QDirIterator it(QStringLiteral(PALLISANT_SOURCE_DIR "/app"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = direct.globalMatch(source); m.hasNext();) {
            const QString text = m.next().captured(1);
            if (!text.contains(QLatin1Char(' ')) && (text.contains(QLatin1Char('_')) || text.contains(QLatin1Char('-'))))
                keys.insert(text);
        }
        for (auto m = named.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            if (match.captured(1).isEmpty()) keys.insert(match.captured(2));
        }
    }
    return keys;
}

}  // namespace

class TestDevcoreTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKeyOfTheInterfaceHasAnEnglishText() {
        const QSet<QString> keys = interfaceKeys();
        // The scan itself works: the keys that once reached the screen raw are among them.
        for (const char* known : {"verify_kestrine_password_tip", "identical_file_tip", "enable-2fa-title",
                                  "auto_disconnect_option_tip", "show_monitors_tip", "swap-left-right-mouse"})
            QVERIFY2(keys.contains(QString::fromLatin1(known)), known);
        DevcoreWindow window;
        QStringList missing;
        for (const QString& key : keys) {
            const QString text = window.core().translate(key, QStringLiteral("en_US"));
            if (text == key || text.isEmpty()) missing << key;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("keys without an English text: " + missing.join(", ")));
    }

    void theLanguageInForceIsTheChosenOneElseTheSystems_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default follows the system") << "" << "de_DE" << "Cancel" << "Abbrechen";
        QTest::newRow("a custom client's default too") << "default" << "de-de" << "Settings" << "Einstellungen";
        QTest::newRow("chosen over the system") << "de" << "en_US" << "Language" << "Sprache";
        QTest::newRow("English chosen on a German system") << "en" << "de_DE" << "Cancel" << "Cancel";
        QTest::newRow("a key in German") << "de" << "en_US" << "logout_tip" << "Möchten Sie sich wirklich abmelden?";
        QTest::newRow("a key without German text") << "de" << "en_US" << "whitelist_tip"
                                                    << "Only whitelisted IP addresses can access me";
        QTest::newRow("a language without texts") << "zh-cn" << "en_US" << "logout_tip" << "Are you sure you want to log out?";
    }
    void theLanguageInForceIsTheChosenOneElseTheSystems() {
        QFETCH(QString, lang);
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DevcoreWindow window;
        testawait::run(window.core().mainSetLocalOption(QStringLiteral("lang"), lang));
        QCOMPARE(window.core().translate(name, locale), expected);
    }
};

QTEST_MAIN(TestDevcoreTranslations)
#include "test_devcore_translations.moc"
