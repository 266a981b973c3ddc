/*
 * Implements the controls placed in dialogs: a push button, a labelled line edit with helper and
 * error notes, a password field built on that text field, and a drop-down chooser. Each control
 * styles itself through style sheets for the light or dark theme found on its top-level window. It
 * re-checks that theme on show, reparenting and palette or style changes, and keeps the last
 * applied choice in _styledDark, which is -1 before the first styling. DialogButton also answers a
 * RebuildEvent by translating its stored key again. PasswordWidget drives its inner
 * DialogTextField's echo mode through an action, and ComboBox keeps parallel key and label lists
 * and reports choices by key.
 */
#include "ui/dialogs/dialog_controls.h"

#include "foundation/translate.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/widgets/refresh_wrapper.h"
#include "ui/widgets/wheel_guard.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Writes the colour as a style sheet rgba() with the alpha as the 0..255 integer QColor stores,
// e.g. QColor(0,0,0,60) gives rgba(0,0,0,60).
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The theme is judged at the top-level window, so controls nested deep inside follow the window's
// choice.
bool darkAt(const QWidget* w) { return dialogstyle::isDark(w->window()); }

}  // namespace

// ---- DialogButton ----

DialogButton::DialogButton(const QString& text, std::function<void()> onPressed, DialogButtonOptions options,
                           QWidget* parent)
    : QPushButton(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("dialogButton"));
    setCursor(Qt::PointingHandCursor);
    // Enter on a focused button presses it (after Tab has moved the focus there).
    setAutoDefault(true);
    if (!_options.icon.isNull()) {
        setIcon(_options.icon);
        setIconSize(QSize(18, 18));
    }
    // A supplied font replaces the current one outright; otherwise the current font is kept at 14
    // px.
    if (_options.style) setFont(*_options.style);
    else {
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
    }
    setKey(text);
    setOnPressed(std::move(onPressed));
    // clicked only fires on an enabled button, and setOnPressed disables the button when there is
    // no action.
    connect(this, &QPushButton::clicked, this, [this] {
        if (_onPressed) {
            // Calling through the copy keeps the callable alive even if setOnPressed replaces
            // _onPressed during the call.
            const auto action = _onPressed;  // the action may replace or delete us
            action();
        }
    });
    restyle();
}

void DialogButton::setKey(const QString& text) {
    _key = text;
    setText(translate(text));
}

void DialogButton::setOnPressed(std::function<void()> onPressed) {
    _onPressed = std::move(onPressed);
    // The enabled state always follows whether an action is set.
    setEnabled(static_cast<bool>(_onPressed));
}

void DialogButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    // The button may be built before it has a window, so the theme is checked again on show;
    // restyle returns at once if nothing changed.
    restyle();
}

void DialogButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A theme switch arrives as a palette change of the window; restyling is a no-op unless the
    // light/dark choice changed.
    if (event->type() == QEvent::ParentChange || (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) restyle();
}

bool DialogButton::event(QEvent* event) {
    if (event->type() == RebuildEvent::type()) {
        // Translates again from the stored key rather than from the displayed text.
        setText(translate(_key));
        restyle();
    }
    return QPushButton::event(event);
}

void DialogButton::restyle() {
    const bool dark = darkAt(this);
    // _styledDark starts at -1, so the first call always styles; later calls only restyle when the
    // light/dark flag differs from the last one applied.
    if (_styledDark == int(dark)) return;
    _styledDark = int(dark);
    QString css;
    // No min-width rule: a fixed minimum would let a narrow dialog squeeze the label; the button's
    // own minimum is its whole label (sizeHint).
    const QString base = QStringLiteral("border-radius: 8px; padding: 0px 16px; min-height: 36px;");
    if (_options.isOutline) {
        const QColor bg = dark ? QColor::fromRgba(0xFF24252B) : QColor::fromRgba(0xFFEFEFF2);
        const QColor fg = dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0xDD000000);
        const QColor border = dark ? QColor::fromRgba(0x1FFFFFFF) : QColor::fromRgba(0x14000000);
        const QColor hover = dark ? QColor::fromRgba(0xFF2D2E35) : QColor::fromRgba(0xFFE0E0E6);
        const QColor disabledFg = dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0x61000000);
        // Placeholders are filled in argument order, so %7, the focus border, is the accent
        // colour.
        css = QStringLiteral("QPushButton { %1 background: %2; color: %3; border: 1px solid %4; }"
                             "QPushButton:hover { background: %5; }"
                             "QPushButton:focus { border: 1px solid %7; }"
                             "QPushButton:disabled { color: %6; }")
                  .arg(base, rgba(bg), rgba(fg), rgba(border), rgba(hover), rgba(disabledFg),
                       rgba(dialogstyle::accent()));
    } else {
        const QColor disabledBg = dark ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0x1F000000);
        const QColor disabledFg = dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0x61000000);
        // %2 is used twice, so a filled button's border matches its accent background; %5 is a
        // focus border chosen per theme.
        css = QStringLiteral("QPushButton { %1 background: %2; color: #ffffff; border: 1px solid %2; }"
                             "QPushButton:hover { background: #1a80ff; border-color: #1a80ff; }"
                             "QPushButton:pressed { background: #0062dd; }"
                             "QPushButton:focus { border: 1px solid %5; }"
                             "QPushButton:disabled { background: %3; color: %4; border-color: transparent; }")
                  .arg(base, rgba(dialogstyle::accent()), rgba(disabledBg), rgba(disabledFg),
                       dark ? QStringLiteral("#9cc4ff") : QStringLiteral("#003d8f"));
    }
    // Extra rules are appended last so they override earlier declarations for the same selector.
    if (!_options.buttonStyle.isEmpty()) css += QStringLiteral("QPushButton { %1 }").arg(_options.buttonStyle);
    setStyleSheet(css);
}

DialogButton* dialogButton(const QString& text, std::function<void()> onPressed, DialogButtonOptions options) {
    // Returns a button without parent; the layout it is added to takes it over.
    return new DialogButton(text, std::move(onPressed), std::move(options));
}

// ---- DialogTextField ----

DialogTextField::DialogTextField(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("dialogTextField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    // Made inside the field: a label shown before it has a parent would open as a window of its
    // own for a moment, and take the activation away from the window the dialog is on.
    _title = new QLabel(_params.title, this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("dialogTextFieldTitle"));
    // An empty title hides the label but keeps it in the layout.
    _title->setVisible(!_params.title.isEmpty());
    column->addWidget(_title);

    _edit = new QLineEdit;
    _edit->setObjectName(QStringLiteral("dialogTextFieldEdit"));
    _edit->setClearButtonEnabled(false);
    _edit->setMinimumWidth(300);
    if (_params.hintText) _edit->setPlaceholderText(*_params.hintText);
    if (_params.inputFormatter) {
        // The validator is reparented to the edit, which from then on owns it.
        _params.inputFormatter->setParent(_edit);
        _edit->setValidator(_params.inputFormatter);
    }
    _edit->setInputMethodHints(_params.keyboardType);
    if (!_params.prefixIcon.isNull()) _edit->addAction(_params.prefixIcon, QLineEdit::LeadingPosition);
    // The suffix action is added without being reparented, so its owner stays the caller.
    if (_params.suffixAction) _edit->addAction(_params.suffixAction, QLineEdit::TrailingPosition);
    _edit->setEchoMode(_params.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    column->addWidget(_edit);

    // Errors are often the core's or a server's own texts: shown as written.
    auto makeNote = [](const QString& name) {
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(name);
        label->setWordWrap(true);
        QFont f = label->font();
        f.setPixelSize(12);
        label->setFont(f);
        // Caps each note at 8 lines of this font, e.g. a line spacing of 15 px allows 120 px.
        label->setMaximumHeight(QFontMetrics(f).lineSpacing() * 8);
        return label;
    };
    _helper = makeNote(QStringLiteral("dialogTextFieldHelper"));
    _error = makeNote(QStringLiteral("dialogTextFieldError"));
    column->addWidget(_helper);
    column->addWidget(_error);
    _helper->setText(_params.helperText.value_or(QString()));
    _helper->setVisible(_params.helperText.has_value() && !_params.helperText->isEmpty());
    // The helper's text is set just above, but setErrorText decides its final visibility and the
    // first styling.
    setErrorText(_params.errorText);
    restyle();
}

QString DialogTextField::text() const { return _edit->text(); }

void DialogTextField::setErrorText(const std::optional<QString>& errorText) {
    _params.errorText = errorText;
    const bool show = errorText.has_value() && !errorText->isEmpty();
    _error->setText(errorText.value_or(QString()));
    _error->setVisible(show);
    // Helper and error are never shown together: a non-empty error hides the helper.
    _helper->setVisible(!show && _params.helperText.has_value() && !_params.helperText->isEmpty());
    // Restyles so the border, focus border and title take the error colour.
    restyle();
}

void DialogTextField::setObscureText(bool obscure) {
    _params.obscureText = obscure;
    _edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void DialogTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
    // Autofocus happens once per widget; later shows do not pull the focus back.
    if (_params.autofocus && !_focusedOnce) {
        _focusedOnce = true;
        QPointer<QLineEdit> edit(_edit);
        // Deferred until the current events are through, with the edit's existence and visibility
        // checked again before focusing.
        QTimer::singleShot(0, this, [edit] {
            if (edit && edit->isVisible()) edit->setFocus(Qt::OtherFocusReason);
        });
    }
}

void DialogTextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) restyle();
    // Palette and style changes only restyle when the theme differs from the one last applied.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && _styledDark != int(darkAt(this))) restyle();
}

void DialogTextField::restyle() {
    const bool dark = darkAt(this);
    // Unlike DialogButton, this restyle always rebuilds the styles, since the error state may have
    // changed.
    _styledDark = int(dark);
    const bool hasError = _params.errorText.has_value() && !_params.errorText->isEmpty();
    const QColor error = dialogstyle::errorColor(dark);
    // Without an error the border is transparent and the focus border is the accent; with one both
    // use the error colour.
    const QColor border = hasError ? error : QColor(Qt::transparent);
    const QColor focus = hasError ? error : dialogstyle::accent();
    _edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 7px 10px; font-size: 14px; selection-background-color: %6;"
                       " lineedit-password-character: 8226; }"
                       "QLineEdit:focus { border: 1px solid %4; }"
                       "QLineEdit:disabled { color: %5; }")
            .arg(rgba(dialogstyle::fieldFill(dark)), rgba(dialogstyle::textColor(dark)), rgba(border), rgba(focus),
                 rgba(dialogstyle::hintColor(dark)), rgba(dialogstyle::accent())));
    QPalette pal = _edit->palette();
    // The placeholder colour is set through the palette rather than the style sheet.
    pal.setColor(QPalette::PlaceholderText, dialogstyle::hintColor(dark));
    _edit->setPalette(pal);
    const QColor secondary = dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0x99000000);
    // The title turns to the error colour while an error is shown.
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(rgba(hasError ? error : secondary)));
    _helper->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(secondary)));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(error)));
}

// ---- PasswordWidget ----

PasswordWidget::PasswordWidget(Params params, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("passwordWidget"));
    // The timer is a member object, parented to the widget and named so it can be found among its
    // children.
    _focusTimer.setParent(this);
    _focusTimer.setObjectName(QStringLiteral("passwordFocusTimer"));
    _eye = new QAction(this);
    _eye->setObjectName(QStringLiteral("passwordVisibility"));
    DialogTextField::Params fieldParams;
    // Defaults and caller texts are both passed through translate; the error text is passed as
    // written.
    fieldParams.title = translate(params.title.value_or(QStringLiteral("Password")));
    fieldParams.hintText = translate(params.hintText.value_or(QStringLiteral("Enter your password")));
    fieldParams.errorText = params.errorText;
    fieldParams.obscureText = true;
    fieldParams.prefixIcon = dialogstyle::icon(QStringLiteral("lock"), QColor::fromRgba(0xFF8A8A8E), 20);
    fieldParams.suffixAction = _eye;
    // The inner field's own autofocus is off; focusing is decided here by autoFocus through
    // _focusTimer.
    fieldParams.autofocus = false;
    _field = new DialogTextField(fieldParams);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_field);
    connect(_eye, &QAction::triggered, this, [this] { setPasswordShown(!_shown); });
    // Starts hidden, which sets the echo mode and the eye icon together.
    setPasswordShown(false);

    if (params.autoFocus) {
        _focusTimer.setSingleShot(true);
        _focusTimer.setInterval(50);
        // Fires once, 50 ms after the constructor starts the timer.
        connect(&_focusTimer, &QTimer::timeout, this, [this] { _field->lineEdit()->setFocus(Qt::OtherFocusReason); });
        _focusTimer.start();
    }
}

PasswordWidget::~PasswordWidget() {
    // Stopping the timer keeps a pending timeout from focusing the edit during teardown; the edit
    // also gives up focus if it holds it.
    _focusTimer.stop();
    if (_field && _field->lineEdit()->hasFocus()) _field->lineEdit()->clearFocus();
}

QLineEdit* PasswordWidget::lineEdit() const { return _field->lineEdit(); }
QString PasswordWidget::text() const { return _field->text(); }

void PasswordWidget::setPasswordShown(bool shown) {
    _shown = shown;
    // Showing the password means the field is not obscured.
    _field->setObscureText(!shown);
    // The eye keeps the light theme's primary colour in both themes.
    _eye->setIcon(dialogstyle::icon(shown ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                    dialogstyle::primary(), 20));
}

void PasswordWidget::setErrorText(const std::optional<QString>& errorText) { _field->setErrorText(errorText); }

// ---- ComboBox ----

ComboBox::ComboBox(QStringList keys, QStringList values, const QString& initialKey,
                   std::function<void(const QString&)> onChanged, bool enabled, QWidget* parent)
    : QComboBox(parent), _keys(std::move(keys)), _values(std::move(values)), _onChanged(std::move(onChanged)),
      _enabledFlag(enabled) {
    setObjectName(QStringLiteral("comboBox"));
    addItems(_values);
    const qsizetype at = _keys.indexOf(initialKey);
    // An unknown initial key falls back to index 0, e.g. keys {a,b} with initialKey "c" show the
    // first label.
    const int index = at < 0 ? 0 : int(at);
    // With an empty label list nothing is selected and _current stays empty.
    if (index < _values.size()) {
        setCurrentIndex(index);
        _current = _values.at(index);
    }
    // The extra 5 px matches the margin-bottom in the style sheet, which paintEvent also subtracts
    // when centring the arrow.
    setFixedHeight(42 + 5);
    guardWheel(this);
    setEnabled(enabled);
    // Only an enabled box connects activated, so a disabled one never reaches choose through the
    // user.
    if (enabled) connect(this, qOverload<int>(&QComboBox::activated), this, &ComboBox::choose);
    restyle();
}

void ComboBox::choose(int index) {
    // Disabled boxes and out-of-range indexes are ignored.
    if (!_enabledFlag || index < 0 || index >= _values.size()) return;
    const QString label = _values.at(index);
    if (label == _current) return;
    _current = label;
    // With duplicate labels the first occurrence wins, e.g. labels {X,Y,X} with Y current and
    // choose(2) select index 0 and report the key at 0.
    const qsizetype first = _values.indexOf(label);
    setCurrentIndex(int(first));
    // The callback only runs when the keys list is long enough to hold a key at that index.
    if (_onChanged && first < _keys.size()) _onChanged(_keys.at(first));
}

void ComboBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    restyle();
}

void ComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::ParentChange) restyle();
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && _styledDark != int(darkAt(this))) restyle();
}

void ComboBox::restyle() {
    const bool dark = darkAt(this);
    _styledDark = int(dark);
    // A disabled box uses a fixed border colour in both themes and its text at 60% of the theme's
    // alpha.
    const QColor border = _enabledFlag ? dialogstyle::fieldBorder(dark) : QColor::fromRgba(0xFFCCCCCC);
    QColor text = dialogstyle::textColor(dark);
    if (!_enabledFlag) text.setAlphaF(text.alphaF() * 0.6);
    // The built-in arrow is hidden; paintEvent draws its own icon inside the 40 px right padding.
    setStyleSheet(QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 8px; margin-bottom: 5px;"
                                 " padding-left: 15px; padding-right: 40px; font-size: 15px; color: %2;"
                                 " background: transparent; }"
                                 "QComboBox::drop-down { border: none; width: 40px; }"
                                 "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
                                 "QComboBox QAbstractItemView { font-size: 15px; }")
                      .arg(rgba(border), rgba(text)));
}

void ComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    QColor c = dialogstyle::textColor(darkAt(this));
    if (!_enabledFlag) c.setAlphaF(c.alphaF() * 0.6);
    const int size = 20;
    // The 20 px icon sits 15 px from the right edge and is centred in the height above the 5 px
    // margin, e.g. a height of 47 gives y=(47-5-20)/2=11.
    const QRect box(width() - 15 - size, (height() - 5 - size) / 2, size, size);
    // The pixmap is made at the device pixel ratio so the icon stays sharp on high-density
    // screens.
    p.drawPixmap(box, dialogstyle::iconPixmap(QStringLiteral("expand_more"), c, size, devicePixelRatioF()));
}
