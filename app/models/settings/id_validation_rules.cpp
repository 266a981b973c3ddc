/*
 * Implements the change-ID rules. Each rule names itself in the current language and checks a
 * text, and changeIdRules builds the three rules in the order they are shown.
 */
#include "models/settings/id_validation_rules.h"

#include "foundation/translate.h"

namespace id_rules {

RegexValidationRule::RegexValidationRule(QString name, QRegularExpression regex)
    : _name(std::move(name)), _regex(std::move(regex)) {}

// Translated on each call, so a language change shows up in the next name.
QString RegexValidationRule::name() const { return translate(_name); }

bool RegexValidationRule::validate(const QString& text) const {
    // An empty text fails even a pattern that matches nothing, such as the allowed-characters one
    // with its trailing *.
    return !text.isEmpty() && _regex.match(text).hasMatch();
}

QString LengthRangeValidationRule::name() const {
    QString text = translate(QStringLiteral("length %min% to %max%"));
    text.replace(QLatin1String("%min%"), QString::number(_minimum));
    text.replace(QLatin1String("%max%"), QString::number(_maximum));
    return text;
}

bool LengthRangeValidationRule::validate(const QString& text) const {
    // For 6 to 16: "abcde" (5) fails, while "abcdef" (6) and a sixteen-character text pass.
    return text.size() >= _minimum && text.size() <= _maximum;
}

std::vector<std::unique_ptr<ValidationRule>> changeIdRules() {
    std::vector<std::unique_ptr<ValidationRule>> rules;
    rules.push_back(std::make_unique<RegexValidationRule>(QStringLiteral("starts with a letter"),
                                                          QRegularExpression(QStringLiteral("^[a-zA-Z]"))));
    rules.push_back(std::make_unique<LengthRangeValidationRule>(6, 16));
    // The ASCII word characters up to the very end ("$" would also accept a final line break).
    rules.push_back(std::make_unique<RegexValidationRule>(QStringLiteral("allowed characters"),
                                                          QRegularExpression(QStringLiteral("^[A-Za-z0-9_]*\\z"))));
    return rules;
}

}  // namespace id_rules
