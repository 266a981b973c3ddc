/*
 * Checks the password and id validation rule lists, the translated rule names, the mapping from a
 * strength estimate to a meter level, the meter's bar colours and labels, and a meter that follows
 * an Observable password. The rule tests address rules by their position in the list returned by
 * the factory functions, so the row comments that name each position must match that order.
 * ruleNames installs a translator and removes it again before it ends, so the other slots run
 * without one.
 */
#include "foundation/translate.h"
#include "models/settings/id_validation_rules.h"
#include "ui/widgets/password_strength.h"

#include <QtTest>

namespace {

// The rules (by position) that the text fails.
template <typename Rules>
QList<int> failing(const Rules& rules, const QString& text) {
    // Collects the indices of the rules that reject the text in ascending order, so each row can
    // compare against an ordered list such as {0, 1, 2, 3}.
    QList<int> out;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i]->validate(text)) out << static_cast<int>(i);
    }
    return out;
}

}  // namespace

class TestPasswordRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("fails");  // 0 digit, 1 upper, 2 lower, 3 length
        QTest::newRow("eight with all classes") << "Abcdef12" << QList<int>{};
        QTest::newRow("lower case only fails upper") << "abcdef12" << QList<int>{1};
        QTest::newRow("seven characters fails length only") << "Abcde12" << QList<int>{3};
        QTest::newRow("empty fails all") << "" << QList<int>{0, 1, 2, 3};
        // All eight characters count toward the length, and the digits pass, but the six accented
        // letters satisfy neither the upper-case nor the lower-case rule.
        QTest::newRow("non-ASCII letters do not count") << QString::fromUtf8("ÄÖÜäöü12") << QList<int>{1, 2};
        // The text is eight characters long and has upper- and lower-case letters, so only the
        // digit rule fails: the full-width digit is not taken as a digit.
        QTest::newRow("full-width digit does not count") << QString::fromUtf8("Abcdefg１") << QList<int>{0};
    }
    void passwordRules() {
        QFETCH(QString, text);
        QFETCH(QList<int>, fails);
        QCOMPARE(failing(password_rules::permanentPasswordRules(), text), fails);
    }

    void idRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("fails");  // 0 starts with a letter, 1 length 6..16, 2 allowed characters
        QTest::newRow("good") << "abc_123" << QList<int>{};
        QTest::newRow("five characters") << "abcde" << QList<int>{1};
        // These two rows pin both edges of the 6..16 range: 16 characters pass and 17 fail.
        QTest::newRow("sixteen characters") << "a123456789012345" << QList<int>{};
        QTest::newRow("seventeen characters") << "a1234567890123456" << QList<int>{1};
        QTest::newRow("starts with a digit") << "1abcdef" << QList<int>{0};
        QTest::newRow("hyphen") << "abc-def" << QList<int>{2};
        QTest::newRow("empty") << "" << QList<int>{0, 1, 2};
        QTest::newRow("accented letter") << QString::fromUtf8("abcdéf") << QList<int>{2};
        // The line break makes seven characters, so the length and first-letter rules pass, and
        // only the allowed-characters rule rejects it.
        QTest::newRow("final line break") << "abcdef\n" << QList<int>{2};
    }
    void idRules() {
        QFETCH(QString, text);
        QFETCH(QList<int>, fails);
        QCOMPARE(failing(id_rules::changeIdRules(), text), fails);
    }

    void ruleNames() {
        // Every text comes back bracketed except the length template. Because the translated
        // template still holds %min% and %max%, the id length rule's name shows that the numbers 6
        // and 16 are put in after translation.
        setCoreTranslator([](const QString& s, const QString&) {
            return s == QLatin1String("length %min% to %max%") ? QStringLiteral("de %min% a %max% caracteres") : "[" + s + "]";
        });
        const auto pw = password_rules::permanentPasswordRules();
        QCOMPARE(pw[0]->name(), QStringLiteral("[digit]"));
        QCOMPARE(pw[3]->name(), QStringLiteral("[length>=8]"));
        const auto id = id_rules::changeIdRules();
        QCOMPARE(id[0]->name(), QStringLiteral("[starts with a letter]"));
        QCOMPARE(id[1]->name(), QStringLiteral("de 6 a 16 caracteres"));
        // Clearing the translator keeps its bracketing out of the later slots.
        setCoreTranslator({});
    }

    void strengthLevels_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("strength");
        QTest::addColumn<int>("level");
        // An empty password is empty at any estimate. Otherwise, below 0.33 is weak, from 0.33 to
        // just below 0.67 is medium, and from 0.67 on is strong, as the rows on each side of the
        // boundaries show.
        QTest::newRow("empty, whatever the estimate") << "" << 0.9 << int(PasswordStrengthLevel::empty);
        QTest::newRow("just below weak") << "x" << 0.3299 << int(PasswordStrengthLevel::weak);
        QTest::newRow("0.33 is medium") << "x" << 0.33 << int(PasswordStrengthLevel::medium);
        QTest::newRow("just below strong") << "x" << 0.6699 << int(PasswordStrengthLevel::medium);
        QTest::newRow("0.67 is strong") << "x" << 0.67 << int(PasswordStrengthLevel::strong);
    }
    void strengthLevels() {
        QFETCH(QString, password);
        QFETCH(double, strength);
        QFETCH(int, level);
        QCOMPARE(int(PasswordStrengthIndicator::levelFor(password, strength)), level);
    }

    void meterColoursAndLabels() {
        using L = PasswordStrengthLevel;
        // Each level lights one more of the three bars than the last, except strong, which turns
        // all three green. The empty level has no label key.
        const QColor grey(0xFF9E9E9E), yellow(0xFFFFEB3B), blue(0xFF2196F3), green(0xFF4CAF50);
        QCOMPARE(PasswordStrengthIndicator::barColors(L::empty), QList<QColor>({grey, grey, grey}));
        QCOMPARE(PasswordStrengthIndicator::barColors(L::weak), QList<QColor>({yellow, grey, grey}));
        QCOMPARE(PasswordStrengthIndicator::barColors(L::medium), QList<QColor>({blue, blue, grey}));
        QCOMPARE(PasswordStrengthIndicator::barColors(L::strong), QList<QColor>({green, green, green}));
        QCOMPARE(PasswordStrengthIndicator::labelKey(L::empty), QString());
        QCOMPARE(PasswordStrengthIndicator::labelKey(L::medium), QStringLiteral("Medium"));
    }

    void estimatorOnTheScoreScale() {
        // An empty password scores exactly 0.
        QCOMPARE(estimatePasswordStrength(""), 0.0);
        QVERIFY(estimatePasswordStrength("password") < PasswordStrengthIndicator::kWeakBelow);
        QVERIFY(estimatePasswordStrength("Tr0ub4dour&3-horse-staple-battery") >= PasswordStrengthIndicator::kStrongFrom);
        for (const char* pw : {"a", "abc123", "Xk9#mP2$", "correct horse battery staple"}) {
            const double s = estimatePasswordStrength(QString::fromLatin1(pw));
            // Every estimate lies in 0..1 and is a whole number of quarters: s * 4 has no
            // fractional part, so only 0, 0.25, 0.5, 0.75 and 1 occur.
            QVERIFY2(s >= 0 && s <= 1 && std::fmod(s * 4, 1.0) == 0, pw);  // quarters of the scale
        }
    }

    void meterFollowsThePassword() {
        Observable<QString> password;
        // The meter reads the Observable it was given, so each set() changes level() and
        // labelText() with no further call.
        PasswordStrengthIndicator meter(&password);
        QCOMPARE(meter.level(), PasswordStrengthLevel::empty);
        QCOMPARE(meter.labelText(), QString());
        password.set("password");
        QCOMPARE(meter.level(), PasswordStrengthLevel::weak);
        password.set("Tr0ub4dour&3-horse-staple-battery");
        QCOMPARE(meter.level(), PasswordStrengthLevel::strong);
        QCOMPARE(meter.labelText(), QStringLiteral("Strong"));
        password.set("");
        QCOMPARE(meter.level(), PasswordStrengthLevel::empty);
    }
};

QTEST_MAIN(TestPasswordRules)
#include "test_password_rules.moc"
