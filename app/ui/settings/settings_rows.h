#pragma once
// The building blocks of the settings tabs: the page's own dark scheme, the option check box,
// radio, button and card rows, the indented sub-rows, the labelled text field, the lock card and
// the area it locks, the count-down button and the scroll wrapper of every tab page.
//
// Rows keep no copy of an option: each reads its option when it is built and, after an awaited
// write, reads it back and shows what the core holds.

#include "ui/dialogs/dialog_controls.h"

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ClockTimer;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QTimer;
class QVariantAnimation;
class WindowContext;

// The settings page's fixed dark scheme, whatever the window theme is.
namespace settings_scheme {
inline const QColor kPage = QColor::fromRgba(0xFF111318);
inline const QColor kColumn = QColor::fromRgba(0xFF1A1D24);
inline const QColor kDivider = QColor::fromRgba(0xFF2D3340);
inline const QColor kCard = QColor::fromRgba(0xFF171B22);
inline const QColor kAccent = QColor::fromRgba(0xFFF4C430);
inline const QColor kOnAccent = QColor::fromRgba(0xFF151515);
inline const QColor kMuted = QColor::fromRgba(0xFFB6BAC4);
inline const QColor kText = QColor(Qt::white);
// The large-title text colour at 60 %.
inline const QColor kDisabledText = QColor(255, 255, 255, 153);
inline const QColor kBox = QColor::fromRgba(0xFF12151B);
// The style sheet of a widget in the scheme; every row below it inherits it.
QString styleSheet();
// Puts a widget and everything inside it in the scheme (style sheet, palette, the scoping mark).
void apply(QWidget* root);
}  // namespace settings_scheme

// Takes a part of a settings page off the screen before it is built anew. When the keys were
// inside it, `page` takes them: hidden with them, the part would hand them on to whatever follows
// it in the window (after the last card, the title bar's buttons).
void retireFromPage(QWidget* part, QWidget* page);

// A check box that does not change itself when clicked: it asks, and whoever owns it shows the
// value once the core holds it.
class SettingsCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit SettingsCheckBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

Q_SIGNALS:
    void toggleRequested(bool value);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint&) const override { return true; }
};

// A radio button that asks instead of changing itself.
class SettingsRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit SettingsRadioButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

Q_SIGNALS:
    void chosen();

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint&) const override { return true; }
};

// A whole row that reports a press released inside it.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The chooser of the settings rows: the shared ComboBox drawn in the page's scheme whatever the
// window's theme is.
class SettingsComboBox : public ComboBox {
    Q_OBJECT
public:
    SettingsComboBox(QStringList keys, QStringList values, const QString& initialKey,
                     std::function<void(const QString& key)> onChanged, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    bool _enabledFlag;
};

// ---- _OptionCheckBox ----

struct OptionCheckBoxOptions {
    // Called with the value read back after a change, in the option's own sense.
    std::function<void(bool)> update;
    bool reverse = false;
    bool enabled = true;
    std::optional<bool> fakeValue;
    bool isServer = true;  // core store (true) or local store (false)
    std::function<bool()> optGetter;
    std::function<QCoro::Task<>(QString key, bool value)> optSetter;
    QString tip;           // translated as tooltip when given
};

class OptionCheckBox : public SettingsRow {
    Q_OBJECT
public:
    OptionCheckBox(WindowContext& ctx, const QString& label, const QString& key, OptionCheckBoxOptions options = {});

    SettingsCheckBox* box() const { return _box; }
    QLabel* label() const { return _label; }
    QString key() const { return _key; }
    bool fixed() const { return _fixed; }
    // Whether a click may change the option.
    bool changeable() const { return _enabled && !_fixed; }
    // What the box shows.
    bool shown() const;

    // Toggles as a click would; does nothing when not changeable.
    void toggle(bool value);
    // The write, the read-back and the update of one toggle.
    QCoro::Task<> write(bool value);

private:
    bool read();
    QPointer<WindowContext> _ctx;
    QString _key;
    OptionCheckBoxOptions _options;
    bool _enabled = true;
    bool _fixed = false;
    SettingsCheckBox* _box = nullptr;
    QLabel* _label = nullptr;
};

// ---- _Radio ----

class SettingsRadio : public SettingsRow {
    Q_OBJECT
public:
    // Without onChanged the row is disabled and its label greyed.
    SettingsRadio(const QString& value, const QString& groupValue, const QString& label,
                  std::function<void(const QString&)> onChanged);
    SettingsRadioButton* button() const { return _button; }
    QString value() const { return _value; }

private:
    QString _value;
    SettingsRadioButton* _button = nullptr;
};

// ---- _Button ----

struct SettingsButtonOptions {
    bool enabled = true;
    QString tip;
    QString style;  // replaces the accent button's style sheet when given
    static SettingsButtonOptions disabledUnless(bool enabled) {
        SettingsButtonOptions o;
        o.enabled = enabled;
        return o;
    }
};
// The accent button with the translated label; not enabled: disabled look and no action.
QPushButton* settingsButton(const QString& label, std::function<void()> action, SettingsButtonOptions options = {});

// ---- _Card ----

class SettingsCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    // The title is an English text key, shown translated.
    explicit SettingsCard(const QString& title, const QList<QWidget*>& titleSuffix = {}, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* rows() const { return _rows; }
    QLabel* title() const { return _title; }

private:
    QLabel* _title = nullptr;
    QVBoxLayout* _rows = nullptr;
};

// ---- indented rows, text field ----

// Indented 48: the translated label, ": ", then the child.
QWidget* subLabeledWidget(const QString& label, QWidget* child, bool enabled);
// Indented 48: the "Set permanent password" button.
QWidget* subButton(std::function<void()> action, bool enabled);

class LabeledTextField : public QWidget {
    Q_OBJECT
public:
    LabeledTextField(const QString& label, const QString& text, const QString& errorText, bool enabled, bool secure);
    QLineEdit* field() const { return _field; }
    QLabel* error() const { return _error; }

private:
    QLineEdit* _field = nullptr;
    QLabel* _error = nullptr;
};

// ---- the lock ----

// The PIN prompt of the lock card: asks for the PIN and runs `onMatch` when the entered text
// equals `pin`. Installed by the security dialogs; without one the lock logs and stays locked.
using UnlockPinPrompt = std::function<void(WindowContext& ctx, const QString& pin, std::function<void()> onMatch)>;
void installUnlockPinPrompt(WindowContext& ctx, UnlockPinPrompt prompt);

// Whether this client is installed, as the core says; none (logged) when it cannot say. A newly
// built Security or Network tab starts locked unless the answer was false: a lock state that
// cannot be read holds the lock.
std::optional<bool> readInstalled(WindowContext& ctx);

// The card with the unlock button, shown only while locked (hidden otherwise).
class SettingsLockCard : public QFrame {
    Q_OBJECT
public:
    SettingsLockCard(WindowContext& ctx, bool locked, const QString& label, std::function<void()> unlock);
    QPushButton* button() const { return _button; }
    // The press: the stored PIN's prompt, or without a PIN the system's elevation.
    QCoro::Task<> press();

private:
    QPointer<WindowContext> _ctx;
    std::function<void()> _unlock;
    QPushButton* _button = nullptr;
};

// The rows of a locked tab: while locked the whole area is disabled, so neither a pointer nor a
// key reaches any control inside (the focus leaves it).
class SettingsLockedArea : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLockedArea(QWidget* content, bool locked = true, QWidget* parent = nullptr);
    bool locked() const { return _locked; }
    void setLocked(bool locked);
    QWidget* content() const { return _content; }

private:
    QWidget* _content;
    bool _locked = true;
};

// ---- _CountDownButton ----

// Runs its action, then stays disabled showing "N s" while it counts down once a second on the
// window's clock: a 5-second button shows 5 s ... 0 s and is idle again about 6 s after a press.
class CountDownButton : public QPushButton {
    Q_OBJECT
public:
    CountDownButton(WindowContext& ctx, const QString& label, int seconds, std::function<void()> onPressed);
    bool counting() const { return _counting; }

private:
    void press();
    void tick();
    void show();
    QString _label;
    int _seconds;
    int _count = 0;
    bool _counting = false;
    std::function<void()> _onPressed;
    ClockTimer* _timer;
};

// ---- DesktopScrollWrapper ----

// The scroll area of a settings list: a wheel turn scrolls five usual steps in a 50 ms ease-out
// animation, moving at most once per 50 ms; the middle button and the keyboard do not scroll.
// Wheel steps smaller than a notch (a smooth wheel, a touchpad) add up to whole notches, the rest
// kept for the next event; pixel steps (where the device gives them) scroll by their pixels.
// What arrives within 50 ms of a move is not lost: it is taken together with the next move.
class DesktopScrollWrapper : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kStepMs = 50;
    static constexpr int kStepFactor = 5;
    explicit DesktopScrollWrapper(QWidget* child, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void takeStep();
    QVariantAnimation* _animation;
    QTimer* _pendingTimer;
    qint64 _lastWheelMs = -1'000'000;
    int _angleRemainder = 0;  // eighths of a degree not yet a whole notch
    int _pendingPixels = 0;   // scroll distance not yet taken
};

// A tab page's column of cards with the page margins, inside a scroll wrapper.
struct SettingsList {
    DesktopScrollWrapper* scroll = nullptr;
    QVBoxLayout* column = nullptr;
};
SettingsList makeSettingsList(QWidget* owner);

// A muted line of text inside a card; selectable when asked.
QLabel* settingsText(const QString& text, bool selectable = false, bool muted = false);
