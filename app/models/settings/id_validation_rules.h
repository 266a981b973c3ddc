#pragma once
// The rules a new ID of this computer is checked against (shown as chips by the change-ID
// dialog). Kept apart from the password rules: both families have a base named ValidationRule.
// Lengths count UTF-16 code units; letters and digits are the ASCII ones.

#include <QRegularExpression>
#include <QString>
#include <memory>
#include <vector>

namespace id_rules {

class ValidationRule {
public:
    virtual ~ValidationRule() = default;
    virtual QString name() const = 0;
    virtual bool validate(const QString& text) const = 0;
};

// True when the text is not empty and the expression matches somewhere in it.
class RegexValidationRule final : public ValidationRule {
public:
    RegexValidationRule(QString name, QRegularExpression regex);
    QString name() const override;
    bool validate(const QString& text) const override;

private:
    QString _name;
    QRegularExpression _regex;
};

// True when the length lies from `minimum` to `maximum`, both included.
class LengthRangeValidationRule final : public ValidationRule {
public:
    LengthRangeValidationRule(int minimum, int maximum) : _minimum(minimum), _maximum(maximum) {}
    QString name() const override;
    bool validate(const QString& text) const override;

private:
    int _minimum;
    int _maximum;
};

// "starts with a letter", length 6 to 16, "allowed characters" (A-Z, a-z, 0-9 and _), in order.
std::vector<std::unique_ptr<ValidationRule>> changeIdRules();

}  // namespace id_rules
