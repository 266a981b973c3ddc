#pragma once
// The three-bar strength meter under a password field, and the rules a new permanent password is
// checked against (shown as chips by the dialog that sets it).
//
// Strength: libzxcvbn estimates the password's entropy in bits. The number of guesses, 2^bits,
// gives the usual zxcvbn score from 0 to 4 (fewer than 10^3 guesses: 0, 10^6: 1, 10^8: 2,
// 10^10: 3, more: 4); the strength on the 0..1 scale is that score divided by 4. Below 0.33 is
// weak (scores 0 and 1), from 0.67 strong (scores 3 and 4), medium between (score 2).

#include "foundation/observable.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// The estimated strength from 0 (weakest) to 1 (strongest).
double estimatePasswordStrength(const QString& password);

enum class PasswordStrengthLevel { empty, weak, medium, strong };

class PasswordStrengthIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWeakBelow = 0.33;
    static constexpr double kStrongFrom = 0.67;
    static constexpr int kBarHeight = 8;

    explicit PasswordStrengthIndicator(Observable<QString>* password, QWidget* parent = nullptr);

    // The level for a password of the given strength; an empty password is `empty` whatever the
    // estimate says.
    static PasswordStrengthLevel levelFor(const QString& password, double strength);
    // Bar colours (three) and the untranslated label of a level.
    static QList<QColor> barColors(PasswordStrengthLevel level);
    static QString labelKey(PasswordStrengthLevel level);

    PasswordStrengthLevel level() const { return _level; }
    QString labelText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    QPointer<Observable<QString>> _password;
    PasswordStrengthLevel _level = PasswordStrengthLevel::empty;
};

namespace password_rules {

// A rule of the permanent password; `name` is the translated text of its chip.
class ValidationRule {
public:
    virtual ~ValidationRule() = default;
    virtual QString name() const = 0;
    virtual bool validate(const QString& text) const = 0;
};

class DigitValidationRule final : public ValidationRule {
public:
    QString name() const override;
    bool validate(const QString& text) const override;
};

class UppercaseValidationRule final : public ValidationRule {
public:
    QString name() const override;
    bool validate(const QString& text) const override;
};

class LowercaseValidationRule final : public ValidationRule {
public:
    QString name() const override;
    bool validate(const QString& text) const override;
};

class MinCharactersValidationRule final : public ValidationRule {
public:
    explicit MinCharactersValidationRule(int minimum) : _minimum(minimum) {}
    QString name() const override;
    bool validate(const QString& text) const override;

private:
    int _minimum;
};

// Digit, upper case, lower case and at least 8 characters, in this order.
std::vector<std::unique_ptr<ValidationRule>> permanentPasswordRules();

}  // namespace password_rules
