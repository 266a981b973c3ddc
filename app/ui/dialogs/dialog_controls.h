#pragma once
// Controls used inside dialogs: the dialog button, the labelled text field, the password field
// and the drop-down chooser. Each follows the light or dark theme of the window it is shown in.

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QAction;
class QValidator;

struct DialogButtonOptions {
    QIcon icon;
    bool isOutline = false;
    QString buttonStyle;  // extra style sheet rules for the button; elevation stays off
    std::optional<QFont> style;
};

// A dialog button: filled (accent colour) or outlined; its label is the translated text. A button
// without press action is shown disabled.
class DialogButton : public QPushButton {
    Q_OBJECT
public:
    DialogButton(const QString& text, std::function<void()> onPressed, DialogButtonOptions options = {},
                 QWidget* parent = nullptr);
    bool isOutline() const { return _options.isOutline; }
    // The untranslated label.
    QString key() const { return _key; }
    // Changes the press action; an empty one disables the button.
    void setOnPressed(std::function<void()> onPressed);
    void setKey(const QString& text);
    QSize sizeHint() const override {
        const QSize hint = QPushButton::sizeHint();
        return QSize(qMax(hint.width(), 40), hint.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    QString _key;
    std::function<void()> _onPressed;
    DialogButtonOptions _options;
    int _styledDark = -1;
};

DialogButton* dialogButton(const QString& text, std::function<void()> onPressed, DialogButtonOptions options = {});

// A text field that fills its row: label above, the field, then the helper and error texts
// (each wrapping to at most 8 lines). The line edit is the text controller.
class DialogTextField : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        std::optional<QString> errorText;
        std::optional<QString> helperText;
        std::optional<QString> hintText;
        QValidator* inputFormatter = nullptr;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        bool obscureText = false;
        QIcon prefixIcon;
        QAction* suffixAction = nullptr;  // e.g. the password field's eye button
        bool autofocus = true;
    };
    explicit DialogTextField(Params params, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return _edit; }
    QString text() const;
    void setErrorText(const std::optional<QString>& errorText);
    std::optional<QString> errorText() const { return _params.errorText; }
    void setObscureText(bool obscure);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    Params _params;
    QLabel* _title = nullptr;
    QLineEdit* _edit = nullptr;
    QLabel* _helper = nullptr;
    QLabel* _error = nullptr;
    bool _focusedOnce = false;
    int _styledDark = -1;
};

// The password field: a DialogTextField with a lock icon and an eye button that shows or hides
// the password. With `autoFocus` it takes the focus 50 ms after it starts, else never by itself.
class PasswordWidget : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool autoFocus = true;
        std::optional<QString> hintText;
        std::optional<QString> errorText;
        std::optional<QString> title;
    };
    explicit PasswordWidget(Params params, QWidget* parent = nullptr);
    ~PasswordWidget() override;

    QLineEdit* lineEdit() const;
    QString text() const;
    DialogTextField* field() const { return _field; }
    QAction* visibilityAction() const { return _eye; }
    bool passwordShown() const { return _shown; }
    void setPasswordShown(bool shown);
    void setErrorText(const std::optional<QString>& errorText);

private:
    DialogTextField* _field = nullptr;
    QAction* _eye = nullptr;
    QTimer _focusTimer;
    bool _shown = false;
};

// A drop-down chooser over parallel lists of keys and labels. Choosing the label already shown
// does nothing; another label calls `onChanged` with the key of its first occurrence.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(QStringList keys, QStringList values, const QString& initialKey,
             std::function<void(const QString& key)> onChanged, bool enabled = true, QWidget* parent = nullptr);

    QString currentLabel() const { return _current; }
    // Applies a choice of the label at `index` as a user would.
    void choose(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    QStringList _keys;
    QStringList _values;
    QString _current;
    std::function<void(const QString&)> _onChanged;
    bool _enabledFlag;
    int _styledDark = -1;
};
