/*
 * Implements the code fields declared in the header. The base field wraps a DialogTextField,
 * reacts only when the trimmed text changes and hands its installed change handler a rebuild
 * function and its own error holder. Each subclass installs a handler in its constructor that
 * checks the code, sets or clears that error and fires the ready callback. What is shown under the
 * field is the owner's error when one is set, otherwise the field's own.
 */
#include "ui/account/verification_code_field.h"

#include "foundation/translate.h"
#include "ui/dialogs/dialog_controls.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {
bool allDigits(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    }
    return true;
}
}  // namespace

// Rebuilds the input from its digits alone and moves the cursor back by the characters dropped
// before it. For example, "1a2" with pos 3 becomes "12" with pos 2. It always answers Acceptable,
// so nothing is refused; the text is only reduced.
QValidator::State DigitsOnlyFilter::validate(QString& input, int& pos) const {
    QString digits;
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            digits += c;
            if (i < pos) ++newPos;
        }
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}

DialogVerificationCodeField::DialogVerificationCodeField(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DialogTextField::Params fieldParams;
    fieldParams.title = _params.label;
    fieldParams.helperText = _params.helperText;
    fieldParams.errorText = _params.errorText;
    fieldParams.keyboardType = _params.keyboardType;
    fieldParams.autofocus = false;
    // Reparented so the field owns the filter and deletes it along with itself.
    if (_params.inputFilter) _params.inputFilter->setParent(this);
    fieldParams.inputFormatter = _params.inputFilter;
    _field = new DialogTextField(fieldParams, this);
    _field->setObjectName(QStringLiteral("codeField"));
    layout->addWidget(_field);
    connect(_field->lineEdit(), &QLineEdit::textChanged, this, [this] { onTextChanged(); });

    // The focus is taken on a single-shot delay rather than at once, so it arrives after the field
    // has been placed.
    _focusTimer.setSingleShot(true);
    connect(&_focusTimer, &QTimer::timeout, this, [this] { _field->lineEdit()->setFocus(Qt::OtherFocusReason); });
    _focusTimer.start(kFocusDelayMs);
}

// Stops a focus that is still pending and releases the line edit's focus before the widgets go.
DialogVerificationCodeField::~DialogVerificationCodeField() {
    _focusTimer.stop();
    if (_field && _field->lineEdit()->hasFocus()) _field->lineEdit()->clearFocus();
}

QLineEdit* DialogVerificationCodeField::lineEdit() const { return _field->lineEdit(); }
QString DialogVerificationCodeField::text() const { return _field->lineEdit()->text(); }

void DialogVerificationCodeField::setErrorText(const std::optional<QString>& errorText) {
    _params.errorText = errorText;
    rebuild();
}

// A set owner error hides the field's own error; the field's own error shows only while the
// owner's is none.
std::optional<QString> DialogVerificationCodeField::shownError() const { return _params.errorText ? _params.errorText : _error; }

void DialogVerificationCodeField::rebuild() { _field->setErrorText(shownError()); }

void DialogVerificationCodeField::onTextChanged() {
    const QString trimmed = text().trimmed();
    // Edits that leave the trimmed text unchanged, such as adding a trailing space, never reach
    // the handler.
    if (trimmed == _lastText) return;
    // Remembered before the callback, which may verify and replace the dialog.
    _lastText = trimmed;
    if (_params.onChanged) {
        // Guarded so that a rebuild requested after the callback destroyed the field does nothing.
        QPointer<DialogVerificationCodeField> self(this);
        _params.onChanged([self] { if (self) self->rebuild(); }, _error);
    }
}

Dialog2FaField::Dialog2FaField(Options options, QWidget* parent)
    : DialogVerificationCodeField(
          Params{options.title.value_or(translate(QStringLiteral("2FA code"))), std::nullopt, options.errorText,
                 // Set below: the handler needs the constructed field.
                 {}, Qt::ImhDigitsOnly, new DigitsOnlyFilter},
          parent),
      _options(std::move(options)),
      _message(translate(QStringLiteral("2FA code must be 6 digits."))) {
    setObjectName(QStringLiteral("dialog2FaField"));
    QPointer<Dialog2FaField> self(this);
    // Reached through DialogVerificationCodeField's params.
    auto handler = [self](const std::function<void()>& rebuild, std::optional<QString>& error) {
        if (!self) return;
        if (self->_options.onChanged) self->_options.onChanged();
        // Checked again because the owner's onChanged may have destroyed this field.
        if (!self) return;
        const QString code = self->text().trimmed();
        // Seven or more characters are an error whatever they are.
        if (code.size() >= 7) {
            error = self->_message;
            rebuild();
            return;
        }
        // An empty code counts as all digits, so clearing the field removes a shown error. Six
        // digits fire the ready callback and leave any earlier error in place.
        if (allDigits(code)) {
            if (self->isReady()) {
                if (self->_options.readyCallback) self->_options.readyCallback();
            } else if (error) {
                error.reset();
                rebuild();
            }
            return;
        }
        // Reached only when the code holds a character that is not a digit.
        error = self->_message;
        rebuild();
    };
    setChangeHandler(std::move(handler));
}

bool Dialog2FaField::isAllDigits() const { return allDigits(text().trimmed()); }
bool Dialog2FaField::isReady() const {
    const QString code = text().trimmed();
    return code.size() == 6 && allDigits(code);
}

DialogEmailCodeField::DialogEmailCodeField(Options options, QWidget* parent)
    : DialogVerificationCodeField(Params{translate(QStringLiteral("Verification code")),
                                         translate(QStringLiteral("verification_tip")), options.errorText, {},
                                         Qt::ImhSensitiveData | Qt::ImhNoPredictiveText, nullptr},
                                  parent),
      _options(std::move(options)),
      _message(translate(QStringLiteral("Email verification code must be 6 characters."))) {
    setObjectName(QStringLiteral("dialogEmailCodeField"));
    QPointer<DialogEmailCodeField> self(this);
    setChangeHandler([self](const std::function<void()>& rebuild, std::optional<QString>& error) {
        if (!self) return;
        if (self->_options.onChanged) self->_options.onChanged();
        if (!self) return;
        const qsizetype length = self->text().trimmed().size();
        // The e-mail code is judged by length alone; any characters count.
        if (length >= 7) {
            error = self->_message;
            rebuild();
        } else if (length == 6) {
            // Exactly six characters fire the ready callback without clearing an existing error.
            // Shorter codes only clear it.
            if (self->_options.readyCallback) self->_options.readyCallback();
        } else if (error) {
            error.reset();
            rebuild();
        }
    });
}

bool DialogEmailCodeField::isReady() const { return text().trimmed().size() == 6; }
