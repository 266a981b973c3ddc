/*
 * Shared building blocks for the settings pages: a dark scheme (a style sheet scoped by a widget
 * property, plus a palette), hand-painted check box, radio and hover row, a chooser that keeps
 * that scheme, option and radio rows, accent buttons, cards, labeled text fields, a lock card with
 * a locked area, a countdown button and a scroll area with paced wheel scrolling. The check box
 * and radio never flip themselves when clicked; they emit a request, and the owning row decides
 * what state is shown. An option row reads a bool option at construction, writes it asynchronously
 * when toggled, then reads it back and shows what was stored. The lock card unlocks through a PIN
 * prompt that must first be put in the window's registry with installUnlockPinPrompt, or else
 * through the core's superuser check.
 */
#include "ui/settings/settings_rows.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"

#include <QApplication>
#include <QPair>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QIcon>
#include <QPixmap>
#include <QPolygonF>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QTimer>
#include <QWheelEvent>
#include <utility>

namespace settings_scheme {

// Builds the whole sheet as one string; the bodies use %1, %2 and %3 as placeholders for the
// accent, muted and divider colours.
QString styleSheet() {
    // Every rule is scoped under the widget that carries the scheme, so it outranks the window
    // theme's general rules (its "QWidget" and "QPushButton") for everything inside.
    const QString scope = QStringLiteral("*[settingsScheme=\"true\"] ");
    // Each selector here is placed after the scope prefix with a space between them, so it must
    // work as a descendant selector.
    const QList<QPair<QString, QString>> rules{
        {"QWidget", "color: white; font-size: 14px;"},
        {"QLabel", "background: transparent; color: white;"},
        {"QLabel:disabled", "color: rgba(255,255,255,153);"},
        {"QToolTip", "color: white; background: #1A1D24; border: 1px solid %3;"},
        {"QScrollArea", "background: transparent; border: none;"},
        {"QScrollArea > QWidget > QWidget", "background: transparent;"},
        {"QScrollBar:vertical", "background: transparent; width: 8px; margin: 2px;"},
        {"QScrollBar::handle:vertical", "background: %3; border-radius: 3px; min-height: 30px;"},
        {"QScrollBar::add-line:vertical", "height: 0;"},
        {"QScrollBar::sub-line:vertical", "height: 0;"},
        {"QScrollBar::add-page:vertical", "background: transparent;"},
        {"QScrollBar::sub-page:vertical", "background: transparent;"},
        {"QPushButton#settingsAccentButton",
         "background: %1; color: #151515; border: none; border-radius: 6px; padding: 7px 18px; font-weight: 600;"},
        {"QPushButton#settingsAccentButton:hover", "background: #F7D154;"},
        {"QPushButton#settingsAccentButton:pressed", "background: #D9AE28;"},
        {"QPushButton#settingsAccentButton:disabled", "background: #4A4536; color: #8C887C;"},
        {"QComboBox", "background: #12151B; color: white; border: 1px solid %3; border-radius: 6px; padding: 0 12px;"
                      " min-height: 40px;"},
        {"QComboBox:disabled", "color: rgba(255,255,255,120);"},
        {"QComboBox QAbstractItemView", "background: #1A1D24; color: white; selection-background-color: %1;"
                                        " selection-color: #151515; border: 1px solid %3;"},
        {"QLineEdit", "background: #12151B; color: white; border: 1px solid %3; border-radius: 6px; padding: 6px 8px;"},
        {"QLineEdit:focus", "border-color: %1;"},
        {"QLineEdit:read-only", "color: rgba(255,255,255,153);"},
        {"QCheckBox", "color: white; spacing: 8px;"},
        {"QCheckBox::indicator", "width: 14px; height: 14px; border: 2px solid %2; border-radius: 4px; background: transparent;"},
        {"QCheckBox::indicator:checked", "background: %1; border-color: %1;"},
        {"QSlider::groove:horizontal", "height: 4px; background: %3; border-radius: 2px;"},
        {"QSlider::sub-page:horizontal", "background: %1; border-radius: 2px;"},
        {"QSlider::handle:horizontal", "background: %1; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"},
        {"QSlider::handle:horizontal:disabled", "background: %2;"},
        {"QSlider::sub-page:horizontal:disabled", "background: %2;"},
    };
    QString sheet;
    // For example, the pair {"QLabel", "background: transparent; color: white;"} becomes:
    // *[settingsScheme="true"] QLabel { background: transparent; color: white; }
    for (const auto& [selector, body] : rules) sheet += scope + selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    // A single arg call fills every %1, %2 and %3 across all the rules at once, each with a
    // colour's "#rrggbb" name.
    return sheet.arg(kAccent.name(), kMuted.name(), kDivider.name());
}

// The rules match only widgets inside root, through the descendant selector, and not root itself;
// root's own colours come from the palette set below.
void apply(QWidget* root) {
    // The property is set before the sheet, so the attribute selector already matches when the
    // sheet polishes the widgets.
    root->setProperty("settingsScheme", true);
    root->setStyleSheet(styleSheet());
    // Starts from the current palette, so any role not set here keeps its inherited value.
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, kPage);
    pal.setColor(QPalette::WindowText, kText);
    pal.setColor(QPalette::Text, kText);
    pal.setColor(QPalette::Base, kBox);
    pal.setColor(QPalette::Button, kCard);
    pal.setColor(QPalette::ButtonText, kText);
    pal.setColor(QPalette::Highlight, kAccent);
    pal.setColor(QPalette::HighlightedText, kOnAccent);
    root->setPalette(pal);
}

}  // namespace settings_scheme

using namespace settings_scheme;

// Hides a part of a page; if the keyboard focus sits in that part, it is first moved to the page,
// so the focus does not go wherever Qt would send it from a hidden widget. A null page leaves the
// focus to Qt.
void retireFromPage(QWidget* part, QWidget* page) {
    // The window's focus widget, also while another window is active: the keys come back there.
    QWidget* focus = part->window()->focusWidget();
    if (page && focus && (focus == part || part->isAncestorOf(focus))) page->setFocus(Qt::OtherFocusReason);
    part->hide();
}

namespace {

// The check box, radio and row paint in the page's scheme.
void paintFocus(QPainter& p, const QRectF& r, bool focus) {
    // Draws a ring 2 px outside r with 5 px corners, and only while the widget has the focus.
    if (!focus) return;
    p.setPen(QPen(QColor(244, 196, 48, 120), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), 5, 5);
}

}  // namespace

// ---- check box and radio ----

SettingsCheckBox::SettingsCheckBox(QWidget* parent) : QCheckBox(parent) {
    // With the 3 px inset used when painting, the box itself is 16×16 (22 − 6), which leaves room
    // for the focus ring drawn 2 px outside it.
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
}

// A click does not change the shown state; it only emits the state the user asked for. The box
// changes only when its owner calls setChecked.
void SettingsCheckBox::nextCheckState() { Q_EMIT toggleRequested(!isChecked()); }

void SettingsCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    QColor fill = on ? kAccent : Qt::transparent;
    QColor border = on ? kAccent : kMuted;
    // A disabled box uses the same shapes with alpha 90, so the checked and unchecked states can
    // still be told apart.
    if (!enabled) {
        fill = on ? QColor(244, 196, 48, 90) : Qt::transparent;
        border = on ? QColor(244, 196, 48, 90) : QColor(182, 186, 196, 90);
    }
    p.setPen(QPen(border, 2));
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    if (on) {
        QPainterPath mark;
        // The check mark's three points are fractions of the box; in the 16 px box the first point
        // is (3 + 3.52, 3 + 8.32).
        mark.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
        mark.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
        mark.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30);
        p.setPen(QPen(kOnAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(mark);
    }
    paintFocus(p, r, hasFocus());
}

SettingsRadioButton::SettingsRadioButton(QWidget* parent) : QRadioButton(parent) {
    setFixedSize(22, 22);
    // Exclusivity is not left to Qt: the checked state comes only from comparing the row's value
    // with the group's value.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
}

// As with the check box, a click only emits chosen; whoever handles it decides the new selection.
void SettingsRadioButton::nextCheckState() { Q_EMIT chosen(); }

void SettingsRadioButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool on = isChecked();
    QColor ring = on ? kAccent : kMuted;
    if (!isEnabled()) ring.setAlpha(90);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        // The inner dot's radius is a quarter of the ring's width: 0.25 × 16 = 4 px, so the dot is
        // 8 px across.
        p.drawEllipse(r.center(), r.width() * 0.25, r.height() * 0.25);
    }
    paintFocus(p, r, hasFocus());
}

SettingsRow::SettingsRow(QWidget* parent) : QWidget(parent) {
    // WA_Hover makes entering and leaving repaint the row, and paintEvent relies on underMouse for
    // its highlight.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(36);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The row taps only when the left button is released inside it; a press dragged out and
    // released elsewhere does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void SettingsRow::paintEvent(QPaintEvent*) {
    // A disabled or unhovered row paints nothing, so only an enabled row under the pointer gets
    // the faint highlight.
    if (!isEnabled() || !underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 10));
    p.drawRoundedRect(rect(), 6, 6);
}

// ---- chooser ----

SettingsComboBox::SettingsComboBox(QStringList keys, QStringList values, const QString& initialKey,
                                   std::function<void(const QString& key)> onChanged, bool enabled)
    : ComboBox(std::move(keys), std::move(values), initialKey, std::move(onChanged), enabled), _enabledFlag(enabled) {
    restyle();
}

// The drop-down's arrow image is set to nothing and the right padding keeps the 40 px drop-down
// area free; paintEvent draws the chevron there. The text colour follows _enabledFlag, not
// isEnabled().
void SettingsComboBox::restyle() {
    const QString sheet = QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 6px; padding-left: 14px; padding-right: 40px;"
                                 " font-size: 15px; color: %2; background: %3; min-height: 40px; }"
                                 "QComboBox::drop-down { border: none; width: 40px; }"
                                 "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
                                 "QComboBox QAbstractItemView { font-size: 15px; background: #1A1D24; color: white;"
                                 " selection-background-color: %4; selection-color: #151515; border: 1px solid %1; }")
                      .arg(kDivider.name(), _enabledFlag ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,120)"),
                           kBox.name(), kAccent.name());
    // Setting the same sheet again would announce a style change once more.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

// The shared chooser restyles itself for the window's theme on these events; this one keeps the
// page's scheme instead, so it skips that step.
void SettingsComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    // A new parent can bring new inherited sheets, so the chooser's own sheet is applied again.
    if (event->type() == QEvent::ParentChange) restyle();
}

void SettingsComboBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    // The sheet is checked again each time the chooser is shown; restyle sets it only if it
    // differs.
    restyle();
}

void SettingsComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = kMuted;
    if (!_enabledFlag) c.setAlpha(110);
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron is centred 26 px from the right edge, inside the 40 px drop-down area. For a
    // 200×40 chooser, mid is (174, 20) and the points are (169, 17.5), (174, 22.5) and (179,
    // 17.5).
    const QPointF mid(width() - 26, height() / 2.0);
    p.drawPolyline(QPolygonF{mid + QPointF(-5, -2.5), mid + QPointF(0, 2.5), mid + QPointF(5, -2.5)});
}

// ---- _OptionCheckBox ----

OptionCheckBox::OptionCheckBox(WindowContext& ctx, const QString& label, const QString& key, OptionCheckBoxOptions options)
    : _ctx(&ctx), _key(key), _options(std::move(options)) {
    // Object names are built from the key: a key k gives "option:k", "option:k:box" and
    // "option:k:label".
    setObjectName(QStringLiteral("option:") + key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    _box = new SettingsCheckBox;
    _box->setObjectName(QStringLiteral("option:") + key + QStringLiteral(":box"));
    _label = new QLabel(translate(label));
    _label->setObjectName(QStringLiteral("option:") + key + QStringLiteral(":label"));
    row->addWidget(_box);
    row->addWidget(_label, 1);
    if (!_options.tip.isEmpty()) setToolTip(translate(_options.tip));

    _enabled = _options.enabled;
    bool value = false;
    // If reading fails, the row is still built: value stays false, _fixed keeps its default, and
    // the error is logged.
    try {
        value = read();
        _fixed = isOptionFixed(ctx, key);
    } catch (...) {
        qDebug().noquote() << "Failed to read the option" << key << ":" << currentExceptionText();
    }
    // A fake value replaces whatever was read and always disables the row.
    if (_options.fakeValue) {
        value = *_options.fakeValue;
        _enabled = false;
    }
    // A fake value is shown as it is; otherwise reverse inverts the stored value, so a stored true
    // with reverse set shows an unchecked box.
    _box->setChecked(_options.fakeValue ? value : (_options.reverse ? !value : value));
    _box->setEnabled(changeable());
    // A fixed option keeps its normal label beside the disabled box.
    _label->setStyleSheet(_enabled ? QString() : QStringLiteral("color: rgba(255,255,255,153);"));
    setCursor(changeable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A click on the box passes on the state it asked for; a tap anywhere on the row asks for the
    // opposite of what is shown. Both go through toggle.
    connect(_box, &SettingsCheckBox::toggleRequested, this, [this](bool v) { toggle(v); });
    connect(this, &SettingsRow::tapped, this, [this] { toggle(!_box->isChecked()); });
}

// The shown state, which is the stored value inverted when reverse is set.
bool OptionCheckBox::shown() const { return _box->isChecked(); }

// A custom getter takes precedence; otherwise isServer picks a server or a local option. This can
// throw, which is why the constructor catches around it.
bool OptionCheckBox::read() {
    if (_options.optGetter) return _options.optGetter();
    return _options.isServer ? mainGetBoolOptionSync(*_ctx, _key) : mainGetLocalBoolOptionSync(*_ctx, _key);
}

// The box is not changed here; it is updated only after write has stored the value and read it
// back.
void OptionCheckBox::toggle(bool value) {
    if (!changeable()) return;
    spawn(write(value), QStringLiteral("set the option ") + _key);
}

// Runs as a coroutine, so the row or the window can be destroyed while it waits. The key and the
// setter are copied before awaiting, and the guards are checked again afterwards.
QCoro::Task<> OptionCheckBox::write(bool shownValue) {
    QPointer<OptionCheckBox> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    const QString key = _key;
    // Converts the shown state into the stored value; with reverse set, a checked box stores
    // false.
    const bool value = _options.reverse ? !shownValue : shownValue;
    if (_options.optSetter) {
        auto setter = _options.optSetter;
        co_await setter(key, value);
    } else if (_options.isServer) {
        co_await mainSetBoolOption(ctx, key, value);
    } else {
        co_await mainSetLocalBoolOption(ctx, key, value);
    }
    // Nothing from this object may be touched after the await unless both the row and the window
    // still exist.
    if (!self || !ctx) co_return;
    // The value is read back rather than trusting the request, so the box shows what the store
    // actually holds. The update callback then receives the stored value, not the shown one.
    const bool stored = read();
    _box->setChecked(_options.reverse ? !stored : stored);
    if (_options.update) {
        auto update = _options.update;
        update(stored);
    }
}

// ---- _Radio ----

SettingsRadio::SettingsRadio(const QString& value, const QString& groupValue, const QString& label,
                             std::function<void(const QString&)> onChanged)
    : _value(value) {
    setObjectName(QStringLiteral("radio:") + value);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    _button = new SettingsRadioButton;
    _button->setObjectName(QStringLiteral("radio:") + value + QStringLiteral(":button"));
    // The radio is checked only when its value equals the group's value; nothing here changes that
    // afterwards.
    _button->setChecked(value == groupValue);
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);  // a choice may be named by the core
    QFont f = text->font();
    f.setPixelSize(15);
    text->setFont(f);
    row->addWidget(_button);
    row->addWidget(text, 1);
    // A radio without a callback is shown disabled and dimmed, and neither its button nor its row
    // does anything.
    const bool enabled = static_cast<bool>(onChanged);
    _button->setEnabled(enabled);
    text->setStyleSheet(enabled ? QStringLiteral("font-size: 15px;")
                                : QStringLiteral("font-size: 15px; color: rgba(255,255,255,153);"));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (enabled) {
        // The button and the row both report this radio's own value to the callback.
        auto choose = [value, onChanged] { onChanged(value); };
        connect(_button, &SettingsRadioButton::chosen, this, choose);
        connect(this, &SettingsRow::tapped, this, choose);
    }
}

// ---- _Button ----

QPushButton* settingsButton(const QString& label, std::function<void()> action, SettingsButtonOptions options) {
    // The button shows the translated label, and the settingsLabel property keeps the untranslated
    // one.
    auto* button = new QPushButton(translate(label));
    button->setObjectName(QStringLiteral("settingsAccentButton"));
    button->setProperty("settingsLabel", label);
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(options.enabled);
    if (!options.tip.isEmpty()) button->setToolTip(translate(options.tip));
    if (!options.style.isEmpty()) button->setStyleSheet(options.style);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached by Tab; a click leaves the keyboard where it was. What a button does can change
    // under the user's hands (Login turns into Logout when a code dialog it opened ends at the
    // code's last character), and an Enter typed after it must not press it again.
    button->setFocusPolicy(Qt::TabFocus);
    // The action is moved into the slot; an empty action makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

// ---- _Card ----

SettingsCard::SettingsCard(const QString& title, const QList<QWidget*>& titleSuffix, QWidget* parent) : QFrame(parent) {
    // The sheet's type selector applies to SettingsCard frames only, so the card's border does not
    // spread to its child widgets.
    setObjectName(QStringLiteral("card:") + title);
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("SettingsCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(kCard.name(), kDivider.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 16);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    _title = new QLabel(translate(title));
    _title->setObjectName(QStringLiteral("cardTitle"));
    _title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    head->addWidget(_title);
    // Suffix widgets come right after the title and before the stretch, so they stay next to it on
    // the left.
    for (QWidget* w : titleSuffix) head->addWidget(w);
    head->addStretch(1);
    column->addLayout(head);
    column->addSpacing(4);
    _rows = new QVBoxLayout;
    _rows->setSpacing(4);
    column->addLayout(_rows);
}

// Rows are appended to the inner layout below the heading.
void SettingsCard::addRow(QWidget* row) { _rows->addWidget(row); }

// ---- indented rows, text field ----

QWidget* subLabeledWidget(const QString& label, QWidget* child, bool enabled) {
    // Indents the row by 48 px and adds ": " after the translated label; enabled only dims the
    // label, and the child's own state is left as it is.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(48, 0, 0, 0);
    auto* text = new QLabel(translate(label) + QStringLiteral(": "));
    if (!enabled) text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    layout->addWidget(text);
    layout->addWidget(child);
    layout->addStretch(1);
    return row;
}

QWidget* subButton(std::function<void()> action, bool enabled) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(48, 0, 0, 0);
    // The label is always "Set permanent password", and the button is disabled unless enabled is
    // true.
    layout->addWidget(settingsButton(QStringLiteral("Set permanent password"), std::move(action), SettingsButtonOptions::disabledUnless(enabled)));
    layout->addStretch(1);
    return row;
}

LabeledTextField::LabeledTextField(const QString& label, const QString& text, const QString& errorText, bool enabled,
                                   bool secure) {
    auto* grid = new QHBoxLayout(this);
    grid->setContentsMargins(0, 4, 0, 4);
    auto* name = new QLabel(translate(label) + QStringLiteral(":"));
    // A right-aligned name at least 140 px wide lines the fields of several rows up in one column.
    name->setMinimumWidth(140);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->setEnabled(enabled);
    auto* column = new QVBoxLayout;
    _field = new QLineEdit(text);
    // A field that is not enabled is both read-only and disabled, so it can neither be edited nor
    // focused.
    _field->setReadOnly(!enabled);
    _field->setEnabled(enabled);
    if (secure) _field->setEchoMode(QLineEdit::Password);
    _error = new QLabel(errorText);
    _error->setTextFormat(Qt::PlainText);  // the core's check of a server address quotes it
    _error->setStyleSheet(QStringLiteral("color: #FF6B6B; font-size: 12px;"));
    // The error line takes no space while its text is empty.
    _error->setVisible(!errorText.isEmpty());
    column->addWidget(_field);
    column->addWidget(_error);
    grid->addWidget(name);
    grid->addLayout(column, 1);
}

// ---- the lock ----

namespace {
// The registry key under which the PIN prompt is stored and looked up by press.
const QString kPinPromptTag = QStringLiteral("settings.unlockPinPrompt");
}

// Any exception while asking the core yields nullopt instead of a value, and is logged.
std::optional<bool> readInstalled(WindowContext& ctx) {
    try {
        return ctx.core().mainIsInstalled();
    } catch (...) {
        qDebug().noquote() << "Failed to read main_is_installed, the settings stay locked:" << currentExceptionText();
        return std::nullopt;
    }
}

void installUnlockPinPrompt(WindowContext& ctx, UnlockPinPrompt prompt) {
    // Stored as permanent under kPinPromptTag, where every lock card's press looks it up.
    ctx.registry().put(kPinPromptTag, std::make_unique<UnlockPinPrompt>(std::move(prompt)), /*permanent=*/true);
}

SettingsLockCard::SettingsLockCard(WindowContext& ctx, bool locked, const QString& label, std::function<void()> unlock)
    : _ctx(&ctx), _unlock(std::move(unlock)) {
    setObjectName(QStringLiteral("settingsLockCard"));
    setFixedWidth(SettingsCard::kWidth);
    setStyleSheet(QStringLiteral("SettingsLockCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(kCard.name(), kDivider.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    // Pressing runs press as a spawned task, so the button's click handler returns at once.
    _button = settingsButton(label, [this] { spawn(press(), QStringLiteral("unlock the settings")); });
    _button->setObjectName(QStringLiteral("settingsAccentButton"));
    // The padlock is drawn on a 32×32 transparent pixmap and shown at 16×16. The arc's angles are
    // in sixteenths of a degree, so 180 * 16 draws the upper half of the shackle.
    QPixmap lock(32, 32);
    lock.fill(Qt::transparent);
    {
        QPainter p(&lock);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kOnAccent, 3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
        p.drawLine(QPointF(9, 11), QPointF(9, 14));
        p.drawLine(QPointF(23, 11), QPointF(23, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(kOnAccent);
        p.drawRoundedRect(QRectF(5, 14, 22, 16), 3, 3);
    }
    _button->setIcon(QIcon(lock));
    _button->setIconSize(QSize(16, 16));
    layout->addWidget(_button);
    layout->addStretch(1);
    // The card is shown only while the area is locked.
    setVisible(locked);
}

// If the core returns a non-empty unlock PIN, the installed prompt checks it and unlocks through a
// callback; without a prompt, the attempt is only logged. With no PIN, the core's superuser check
// is awaited instead.
QCoro::Task<> SettingsLockCard::press() {
    QPointer<SettingsLockCard> self(this);
    QPointer<WindowContext> ctx = _ctx;
    if (!ctx) co_return;
    const QString pin = ctx->core().mainGetUnlockPin();
    if (!pin.isEmpty()) {
        UnlockPinPrompt* prompt = ctx->registry().find<UnlockPinPrompt>(kPinPromptTag);
        if (!prompt || !*prompt) {
            qDebug().noquote() << "Failed to ask for the unlock PIN: no PIN prompt is installed";
            co_return;
        }
        (*prompt)(*ctx, pin, [self] {
            if (self && self->_unlock) self->_unlock();
        });
        co_return;
    }
    const bool granted = co_await callMainCheckSuperUserPermission(ctx);
    // self is checked again because the card can be destroyed while the check is being awaited.
    if (self && granted && _unlock) _unlock();
}

SettingsLockedArea::SettingsLockedArea(QWidget* content, bool locked, QWidget* parent)
    : QWidget(parent), _content(content) {
    setObjectName(QStringLiteral("settingsLockedArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setLocked(locked);
}

void SettingsLockedArea::setLocked(bool locked) {
    _locked = locked;
    // Disabling the container keeps both the pointer and the keyboard away from every control;
    // a control that had the focus gives it up.
    _content->setEnabled(!locked);
    // Unlocking does not give the focus back; only locking clears it.
    if (locked) {
        if (QWidget* focus = QApplication::focusWidget(); focus && _content->isAncestorOf(focus)) focus->clearFocus();
    }
}

// ---- _CountDownButton ----

CountDownButton::CountDownButton(WindowContext& ctx, const QString& label, int seconds, std::function<void()> onPressed)
    : _label(label), _seconds(seconds), _onPressed(std::move(onPressed)), _timer(new ClockTimer(ctx.clock(), this)) {
    setObjectName(QStringLiteral("settingsAccentButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // This show is the class's own, defined below: it sets the initial label and enabled state
    // from the counter.
    connect(this, &QPushButton::clicked, this, &CountDownButton::press);
    show();
}

void CountDownButton::press() {
    // Presses during a countdown are ignored; the callback runs before the countdown starts.
    if (_counting) return;
    if (_onPressed) _onPressed();
    _counting = true;
    _count = _seconds;
    _timer->start(1000, [this] { tick(); });
    show();
}

// With seconds = 3, a press shows "3 s", then the ticks show "2 s", "1 s" and "0 s", and the
// fourth tick stops the timer and restores the label. The button is disabled for about four
// seconds.
void CountDownButton::tick() {
    if (_count > 0) {
        --_count;
    } else {
        _counting = false;
        _timer->stop();
    }
    show();
}

void CountDownButton::show() {
    setEnabled(!_counting);
    // The label is translated each time it is shown again, not only once.
    setText(_counting ? QString::number(_count) + QStringLiteral(" s") : translate(_label));
}

// ---- DesktopScrollWrapper ----

DesktopScrollWrapper::DesktopScrollWrapper(QWidget* child, QWidget* parent)
    : QScrollArea(parent), _animation(new QVariantAnimation(this)), _pendingTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("desktopScrollWrapper"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no focus and keys ignored (see keyPressEvent), key presses reach the parent widgets
    // instead of scrolling this area.
    setFocusPolicy(Qt::NoFocus);
    setWidget(child);
    viewport()->setAutoFillBackground(false);
    child->setAutoFillBackground(false);
    _animation->setDuration(kStepMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives the scroll bar's value directly, frame by frame.
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    _pendingTimer->setSingleShot(true);
    // The single-shot timer runs a delayed step when the wheel moves faster than one step per
    // kStepMs.
    connect(_pendingTimer, &QTimer::timeout, this, &DesktopScrollWrapper::takeStep);
}

void DesktopScrollWrapper::wheelEvent(QWheelEvent* event) {
    event->accept();
    // A pixel delta, when given, is used as it is; otherwise the angle is counted in units of 120
    // per notch. Positive values scroll up, so they are subtracted.
    const int pixels = event->pixelDelta().y();
    if (pixels != 0) {
        _pendingPixels -= pixels;
    } else {
        const int angle = event->angleDelta().y();
        // A turn the other way starts afresh.
        if ((angle > 0 && _angleRemainder < 0) || (angle < 0 && _angleRemainder > 0)) _angleRemainder = 0;
        _angleRemainder += angle;
        // Leftovers carry over between events: two events of +60 each give 0 notches, then 1 notch
        // with a remainder of 0, which moves singleStep × kStepFactor pixels up.
        const int notches = _angleRemainder / 120;
        _angleRemainder -= notches * 120;
        _pendingPixels -= notches * verticalScrollBar()->singleStep() * kStepFactor;
    }
    takeStep();
}

void DesktopScrollWrapper::takeStep() {
    // Pixels keep adding up while a step waits; the delayed step then moves them all at once.
    if (_pendingPixels == 0) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 since = now - _lastWheelMs;
    // A negative gap, when the clock went backwards, is not waited out, so the step runs at once.
    if (since >= 0 && since < kStepMs) {  // at most one move per 50 ms: the rest waits for it
        if (!_pendingTimer->isActive()) _pendingTimer->start(int(kStepMs - since));
        return;
    }
    // The time is recorded even if the step then turns out not to move.
    _lastWheelMs = now;
    const int delta = std::exchange(_pendingPixels, 0);
    QScrollBar* bar = verticalScrollBar();
    // While an animation runs, the new step starts from that animation's target, so quick steps
    // add up. For example, a value of 100 heading to 160, plus a delta of 60, gives 220 (clamped
    // to the bar's range).
    const int from = _animation->state() == QAbstractAnimation::Running ? _animation->endValue().toInt() : bar->value();
    const int target = qBound(bar->minimum(), from + delta, bar->maximum());
    // The pending pixels are already cleared at this point, so a step that is clamped away is
    // simply dropped.
    if (target == bar->value()) return;
    _animation->stop();
    _animation->setStartValue(bar->value());
    _animation->setEndValue(target);
    _animation->start();
}

void DesktopScrollWrapper::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void DesktopScrollWrapper::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // A middle click is accepted and goes no further, neither to QScrollArea's handling nor to
        // the parents.
        event->accept();
        return;
    }
    QScrollArea::mousePressEvent(event);
}

SettingsList makeSettingsList(QWidget* owner) {
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("settingsListContent"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(30, 22, 30, 30);
    column->setSpacing(16);
    // The top-left alignment keeps the cards at their fixed width, packed from the top, instead of
    // spreading them through the page.
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The scroll area is owned by owner; callers fill the returned column with cards.
    auto* scroll = new DesktopScrollWrapper(inner, owner);
    return {scroll, column};
}

QLabel* settingsText(const QString& text, bool selectable, bool muted) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // facts and names from the core, a server or a plugin
    label->setWordWrap(true);
    // Selectable text can be selected with the mouse only, not by keyboard; muted text uses the
    // scheme's muted colour.
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (muted) label->setStyleSheet(QStringLiteral("color: %1;").arg(kMuted.name()));
    return label;
}
