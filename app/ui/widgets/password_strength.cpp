/*
 * Turns a password into a strength from 0 to 1 with the zxcvbn estimator, which is loaded on first
 * use, and paints that strength as three coloured bars with a translated label; it also defines
 * the permanent-password rules. The indicator watches an Observable<QString>. Each change signal
 * runs refresh, which estimates the strength, maps it to a level through levelFor and schedules a
 * repaint; paintEvent then reads that level through barColors and labelText. The rule classes are
 * independent of the indicator: each checks one property of a text and names itself through
 * translate, and permanentPasswordRules hands out a fresh set in a fixed order.
 */
#include "ui/widgets/password_strength.h"

#include "foundation/translate.h"
#include "ui/widgets/refresh_wrapper.h"

#include <QDebug>
#include <QLibrary>
#include <QPainter>
#include <cmath>
#include <zxcvbn.h>

namespace {

// libzxcvbn and its dictionary are opened when the first password is estimated, not with the
// program: most starts never show a password field.
using ZxcvbnMatchFn = decltype(&ZxcvbnMatch);
// The function-local static resolves ZxcvbnMatch on the first call only; later calls return the
// cached pointer. A failed lookup caches the null pointer as well, so there is no retry and every
// later estimate returns 0.
ZxcvbnMatchFn zxcvbnMatch() {
    static const ZxcvbnMatchFn match = [] {
        // The QLibrary object goes out of scope at the end of this lambda, but Qt does not unload
        // a library when its QLibrary is destroyed, so the resolved pointer stays usable.
        QLibrary library(QStringLiteral("zxcvbn"), 0);
        auto fn = reinterpret_cast<ZxcvbnMatchFn>(library.resolve("ZxcvbnMatch"));
        if (!fn) qDebug().noquote() << "Failed to load the password-strength estimator:" << library.errorString();
        return fn;
    }();
    return match;
}

}  // namespace

// Returns score / 4, so the only possible results are 0, 0.25, 0.5, 0.75 and 1. An empty password,
// or an estimator that could not be loaded, gives 0.
double estimatePasswordStrength(const QString& password) {
    if (password.isEmpty()) return 0;
    const ZxcvbnMatchFn match = zxcvbnMatch();
    if (!match) return 0;
    const QByteArray utf8 = password.toUtf8();
    // No user words are passed and no match details are requested; the return value is the
    // estimated entropy in bits.
    const double bits = match(utf8.constData(), nullptr, nullptr);
    // log10(2^bits) is bits · log10(2). For example, 20 bits gives about 6.02, which is not below
    // 6 but is below 8, so the score is 2.
    const double log10Guesses = bits * std::log10(2.0);
    int score;
    if (log10Guesses < 3) score = 0;
    else if (log10Guesses < 6) score = 1;
    else if (log10Guesses < 8) score = 2;
    else if (log10Guesses < 10) score = 3;
    else score = 4;
    return score / 4.0;
}

// _password is a QPointer, so an observable that has been destroyed reads as null, and refresh
// then treats the password as empty. The call to refresh at the end sets the level from the
// current value before the first paint, because the connection only reacts to later changes.
PasswordStrengthIndicator::PasswordStrengthIndicator(Observable<QString>* password, QWidget* parent)
    : QWidget(parent), _password(password) {
    setObjectName(QStringLiteral("passwordStrengthIndicator"));
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_password) connect(_password, &ObservableBase::changed, this, &PasswordStrengthIndicator::refresh);
    refresh();
}

// The empty check comes first, so no strength the caller passes can lift an empty password out of
// `empty`. Examples: 0.25 gives weak, 0.5 gives medium and 0.75 gives strong.
PasswordStrengthLevel PasswordStrengthIndicator::levelFor(const QString& password, double strength) {
    if (password.isEmpty()) return PasswordStrengthLevel::empty;
    if (strength < kWeakBelow) return PasswordStrengthLevel::weak;
    if (strength < kStrongFrom) return PasswordStrengthLevel::medium;
    return PasswordStrengthLevel::strong;
}

// Returns three colours, indexed by the bar loop in paintEvent. The final return covers a level
// value outside the enum's named ones.
QList<QColor> PasswordStrengthIndicator::barColors(PasswordStrengthLevel level) {
    const QColor grey = QColor::fromRgba(0xFF9E9E9E), yellow = QColor::fromRgba(0xFFFFEB3B),
                 blue = QColor::fromRgba(0xFF2196F3), green = QColor::fromRgba(0xFF4CAF50);
    switch (level) {
        case PasswordStrengthLevel::empty: return {grey, grey, grey};
        case PasswordStrengthLevel::weak: return {yellow, grey, grey};
        case PasswordStrengthLevel::medium: return {blue, blue, grey};
        case PasswordStrengthLevel::strong: return {green, green, green};
    }
    return {grey, grey, grey};
}

QString PasswordStrengthIndicator::labelKey(PasswordStrengthLevel level) {
    switch (level) {
        case PasswordStrengthLevel::empty: return {};
        case PasswordStrengthLevel::weak: return QStringLiteral("Weak");
        case PasswordStrengthLevel::medium: return QStringLiteral("Medium");
        case PasswordStrengthLevel::strong: return QStringLiteral("Strong");
    }
    return {};
}

// The empty level has no key, so it gets no label; paintEvent then gives the whole width to the
// bars.
QString PasswordStrengthIndicator::labelText() const {
    const QString key = labelKey(_level);
    return key.isEmpty() ? QString() : translate(key);
}

void PasswordStrengthIndicator::refresh() {
    const QString pw = _password ? _password->value() : QString();
    // update only schedules a repaint, so the new level shows at the next paint.
    _level = levelFor(pw, pw.isEmpty() ? 0 : estimatePasswordStrength(pw));
    update();
}

bool PasswordStrengthIndicator::event(QEvent* event) {
    if (event->type() == RebuildEvent::type()) update();  // the label's language
    return QWidget::event(event);
}

void PasswordStrengthIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QString label = labelText();
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    // The 8 pixels are the gap between the bars and the label. labelWidth includes the gap, and
    // the label's rectangle below takes it off again.
    const int labelWidth = label.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(label) + 8;
    const int barsWidth = qMax(0, width() - labelWidth);
    const QList<QColor> colors = barColors(_level);
    // This centres the bars vertically: at the minimum height of 20, y is (20 − 8) / 2 = 6.
    const int y = (height() - kBarHeight) / 2;
    for (int i = 0; i < 3; ++i) {
        // Integer division splits the width without gaps. For barsWidth 100 the edges fall at 0,
        // 33, 66 and 100, so the bars are 33, 33 and 34 wide and the rounding remainder goes to
        // the last bar.
        const int x0 = barsWidth * i / 3, x1 = barsWidth * (i + 1) / 3;
        p.fillRect(QRect(x0, y, x1 - x0, kBarHeight), colors.at(i));
    }
    if (!label.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(barsWidth + 8, 0, labelWidth - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

namespace password_rules {

namespace {
// Compares single UTF-16 code units against the range, so only these ASCII ranges count; a letter
// such as Ä is not matched by the uppercase rule.
bool containsIn(const QString& text, char16_t from, char16_t to) {
    return std::any_of(text.begin(), text.end(), [from, to](QChar c) { return c.unicode() >= from && c.unicode() <= to; });
}
}  // namespace

QString DigitValidationRule::name() const { return translate(QStringLiteral("digit")); }
bool DigitValidationRule::validate(const QString& text) const { return containsIn(text, u'0', u'9'); }

QString UppercaseValidationRule::name() const { return translate(QStringLiteral("uppercase")); }
bool UppercaseValidationRule::validate(const QString& text) const { return containsIn(text, u'A', u'Z'); }

QString LowercaseValidationRule::name() const { return translate(QStringLiteral("lowercase")); }
bool LowercaseValidationRule::validate(const QString& text) const { return containsIn(text, u'a', u'z'); }

QString MinCharactersValidationRule::name() const {
    // The translation key carries the minimum, for example "length>=8".
    return translate(QStringLiteral("length>=") + QString::number(_minimum));
}
// size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as
// two.
bool MinCharactersValidationRule::validate(const QString& text) const { return text.size() >= _minimum; }

// Each call builds new objects that the caller owns. The order of the rules is the order of the
// chips.
std::vector<std::unique_ptr<ValidationRule>> permanentPasswordRules() {
    std::vector<std::unique_ptr<ValidationRule>> rules;
    rules.push_back(std::make_unique<DigitValidationRule>());
    rules.push_back(std::make_unique<UppercaseValidationRule>());
    rules.push_back(std::make_unique<LowercaseValidationRule>());
    rules.push_back(std::make_unique<MinCharactersValidationRule>(8));
    return rules;
}

}  // namespace password_rules
