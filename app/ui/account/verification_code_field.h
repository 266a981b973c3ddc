#pragma once
// The fields in which the user types a code sent by e-mail or made by an authenticator. A field
// takes the focus 50 ms after it is made, checks the code while it is typed (changes of the
// trimmed text only), shows its own error under it (the owner's error, when given, wins) and
// calls its ready callback when the code is complete, so the dialog around it can verify at once.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>

class DialogTextField;
class QLineEdit;

// Lets the digits 0 to 9 through and drops every other character (so a pasted "123 456" keeps
// its digits).
class DigitsOnlyFilter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class DialogVerificationCodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFocusDelayMs = 50;
    // Receives the field's rebuild function and its error holder.
    using ChangeCallback = std::function<void(const std::function<void()>& rebuild, std::optional<QString>& error)>;

    struct Params {
        QString label;
        std::optional<QString> helperText;
        std::optional<QString> errorText;  // the owner's
        ChangeCallback onChanged;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        QValidator* inputFilter = nullptr;  // taken over by the field
    };
    explicit DialogVerificationCodeField(Params params, QWidget* parent = nullptr);
    ~DialogVerificationCodeField() override;

    QLineEdit* lineEdit() const;
    QString text() const;
    // The owner's error text (none: the field's own error shows).
    void setErrorText(const std::optional<QString>& errorText);
    // The error shown under the field.
    std::optional<QString> shownError() const;

protected:
    void setChangeHandler(ChangeCallback handler) { _params.onChanged = std::move(handler); }

private:
    void onTextChanged();
    void rebuild();

    Params _params;
    DialogTextField* _field = nullptr;
    QTimer _focusTimer;
    QString _lastText;
    std::optional<QString> _error;
};

// The two-factor code: 6 digits.
class Dialog2FaField : public DialogVerificationCodeField {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onChanged;
        std::optional<QString> errorText;
        std::function<void()> readyCallback;
        std::optional<QString> title;
    };
    explicit Dialog2FaField(Options options, QWidget* parent = nullptr);
    bool isAllDigits() const;
    bool isReady() const;

private:
    Options _options;
    QString _message;
};

// The e-mail code: 6 characters of any kind.
class DialogEmailCodeField : public DialogVerificationCodeField {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> errorText;
        std::function<void()> onChanged;
        std::function<void()> readyCallback;
    };
    explicit DialogEmailCodeField(Options options, QWidget* parent = nullptr);
    bool isReady() const;

private:
    Options _options;
    QString _message;
};
