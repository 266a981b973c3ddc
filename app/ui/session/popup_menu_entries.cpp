/*
 * Turns menu entry descriptions into popup widgets: a divider, a button line or a checkbox line.
 * Both kinds of line derive from one fixed-height item base that paints the hover, takes mouse
 * releases and Return, Enter or Space, and calls the subclass's press(). Button lines rebuild
 * their label from the entry's builder whenever the enabled value changes. Switch lines restyle
 * their text and re-read the stored value from the entry's observables, and send the toggled value
 * through setOption. Each item holds a shared pointer to its entry, so press() can close the menu
 * (deleting the item) and still run the entry's action afterwards.
 */
#include "ui/session/popup_menu_entries.h"

#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "ui/widgets/popup_menu.h"
#include "ui/theme.h"
#include "ui/widgets/plain_text.h"

#include <QCheckBox>
#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

// The colour comes from the theme that applies to `context`, so the same entry can look different
// in different windows.
MenuTextStyle enabledStyle(const QWidget* context) {
    return MenuTextStyle{14, 400, MyTheme::of(context).titleLarge.color};
}

MenuTextStyle disabledStyle() { return MenuTextStyle{14, 400, QColor(Qt::gray)}; }

// Starts from `base` so the family and other attributes stay; only the pixel size and weight
// change. With Qt 6's weight scale, 400 is QFont::Normal.
QFont menuTextFont(const MenuTextStyle& style, const QFont& base) {
    QFont f = base;
    f.setPixelSize(style.size);
    f.setWeight(static_cast<QFont::Weight>(style.weight));
    return f;
}

MenuEntryButton::MenuEntryButton(ChildBuilder childBuilder, std::function<void()> action, QMargins padding,
                                 bool dismissOnClick, std::function<void()> dismissCallback,
                                 std::shared_ptr<Observable<bool>> enabled)
    : MenuEntryBase(dismissOnClick, std::move(dismissCallback), std::move(enabled)),
      childBuilder(std::move(childBuilder)),
      action(std::move(action)),
      padding(padding) {}

// Closes nothing when the entry stays open on a click, the item is null, or the item is not inside
// a popup. The dismiss callback runs only when the menu really was closed here.
void tryPop(MenuEntryBase& entry, QWidget* item) {
    if (!entry.dismissOnClick || !item || !isInPopupMenu(item)) return;
    closePopupMenu(item);
    if (entry.dismissCallback) entry.dismissCallback();
}

namespace {

// Only size, weight and the WindowText colour change; the label keeps its own font family.
void applyLabelStyle(QLabel* label, const MenuTextStyle& style) {
    label->setFont(menuTextFont(style, label->font()));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
}

// One popup item: a line of the menu's item height with a text button inside, in the menu's
// width when it has one. The line takes the press itself, so an entry that stays open on a click
// keeps the menu open, and a disabled one does nothing at all.
class MenuEntryItem : public QWidget {
public:
    // The height is the rounded item height, e.g. 27.6 becomes 28. A width is fixed only when the
    // config gives one; otherwise sizeHint falls back on the layout.
    MenuEntryItem(std::shared_ptr<MenuEntryBase> entry, QWidget* context, const MenuConfig& config, QMargins padding)
        : _entry(std::move(entry)), _context(context) {
        setObjectName(QStringLiteral("menuEntryItem"));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        _itemHeight = qRound(config.itemHeight);
        setFixedHeight(_itemHeight);
        if (config.width) setFixedWidth(qRound(*config.width));
        _row = new QHBoxLayout(this);
        _row->setContentsMargins(padding);
        _row->setSpacing(8);
    }

    MenuEntryBase& entry() const { return *_entry; }

    // Whether the text button takes presses now.
    virtual bool buttonEnabled() const = 0;

    // A fixed width makes maximumWidth smaller than QWIDGETSIZE_MAX, so that width is reported;
    // otherwise the row's hint is used, padding included.
    QSize sizeHint() const override {
        // The layout's hint holds the padding.
        const int w = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : _row->sizeHint().width();
        return QSize(w, _itemHeight);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    virtual void press() = 0;

    void refreshEnabled() {
        setCursor(buttonEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

    // Nothing is drawn unless the entry is enabled and either hovered or focused; otherwise the
    // menu's background shows through.
    void paintEvent(QPaintEvent*) override {
        if (!buttonEnabled() || (!_hover && !hasFocus())) return;
        QPainter p(this);
        p.fillRect(rect(), MyTheme::of(this).hover);
    }
    // The press is accepted so it stops here and does not pass on to the widgets below.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Acts only on a left-button release inside the item, so pressing and then dragging out
    // cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && buttonEnabled())
            press();
    }
    // Keys other than Return, Enter and Space go to QWidget as usual.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            event->accept();
            if (buttonEnabled()) press();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        _hover = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        _hover = false;
        update();
        QWidget::leaveEvent(event);
    }

    // The look of the entry's texts: the theme of the window that opens the menu (the item
    // itself is built before it lies in that window).
    MenuTextStyle enabledLook() const { return enabledStyle(_context ? _context.data() : this); }

    // Shared ownership of the entry: the item keeps it alive. `_context` becomes null once that
    // window is deleted, and enabledLook then uses the item's own theme.
    std::shared_ptr<MenuEntryBase> _entry;
    QPointer<QWidget> _context;
    QHBoxLayout* _row = nullptr;
    // Replaced in the constructor by the config's item height.
    int _itemHeight = 20;
    bool _hover = false;
};

class MenuButtonItem : public MenuEntryItem {
public:
    // A missing enabled value is created as true, since buttonEnabled dereferences it
    // unconditionally.
    MenuButtonItem(const std::shared_ptr<MenuEntryButton>& entry, QWidget* context, const MenuConfig& config)
        : MenuEntryItem(entry, context, config, entry->padding), _button(entry.get()) {
        setObjectName(QStringLiteral("menuEntryButton"));
        // The entry keeps the observable it is given here for as long as it lives.
        if (!entry->enabled) entry->enabled = std::make_shared<Observable<bool>>(true);
        connect(entry->enabled.get(), &ObservableBase::changed, this, [this] { rebuildChild(); });
        rebuildChild();
    }

    bool buttonEnabled() const override { return _button->enabled->value(); }

protected:
    // Once tryPop runs, the item may be gone, so only the local copy of the entry is used
    // afterwards. The menu closes before the action runs.
    void press() override {
        const std::shared_ptr<MenuEntryBase> keep = _entry;  // closing the menu deletes this item
        auto* button = static_cast<MenuEntryButton*>(keep.get());
        tryPop(*button, this);
        if (button->action) button->action();
    }

private:
    // Runs on every enabled change, because the style is passed to the builder and fixed in the
    // built widget. Without a builder an empty widget fills the slot. The child ignores the mouse
    // so presses reach this line.
    void rebuildChild() {
        if (_child) _child->deleteLater();
        const MenuTextStyle style = buttonEnabled() ? enabledLook() : disabledStyle();
        _child = _button->childBuilder ? _button->childBuilder(style) : new QWidget;
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _row->addWidget(_child, 1, Qt::AlignLeft | Qt::AlignVCenter);
        refreshEnabled();
        updateGeometry();
    }

    // Points into the entry that `_entry` keeps alive.
    MenuEntryButton* _button;
    QPointer<QWidget> _child;
};

class MenuSwitchItem : public MenuEntryItem {
public:
    // A missing padding counts as zero margins. A missing text style is created from the enabled
    // look of the opening window.
    MenuSwitchItem(const std::shared_ptr<MenuEntrySwitchBase>& entry, QWidget* context, const MenuConfig& config)
        : MenuEntryItem(entry, context, config, entry->padding.value_or(QMargins())), _switch(entry.get()) {
        setObjectName(QStringLiteral("menuEntrySwitch"));
        if (!entry->textStyle) entry->textStyle = std::make_shared<Observable<MenuTextStyle>>(enabledLook());
        _label = plain_text::label(entry->text);
        _label->setObjectName(QStringLiteral("menuEntrySwitchText"));
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        _check = new QCheckBox;
        _check->setObjectName(QStringLiteral("menuEntrySwitchCheck"));
        _check->setFocusPolicy(Qt::NoFocus);
        // The line takes every press: a press on the box changes the value exactly like one on
        // the text, and the box always shows the stored value, never the click.
        _check->setAttribute(Qt::WA_TransparentForMouseEvents);
        _row->addWidget(_label, 0, Qt::AlignVCenter);
        _row->addStretch(1);
        _row->addWidget(_check, 0, Qt::AlignRight | Qt::AlignVCenter);
        connect(entry->textStyle.get(), &ObservableBase::changed, this, [this] { refresh(); });
        // The enabled value is optional here; without it only the text style and the stored value
        // trigger a refresh.
        connect(&entry->currentValue(), &ObservableBase::changed, this, [this] { refresh(); });
        if (entry->enabled) connect(entry->enabled.get(), &ObservableBase::changed, this, [this] { refresh(); });
        refresh();
    }

    bool buttonEnabled() const override { return _switch->isEnabled(); }

protected:
    // The next value is read before the menu closes and is the negation of the stored one.
    // setOption runs as a spawned task; the checkbox changes only when the stored value changes
    // and refresh runs.
    void press() override {
        const std::shared_ptr<MenuEntryBase> keep = _entry;  // closing the menu deletes this item
        auto* entry = static_cast<MenuEntrySwitchBase*>(keep.get());
        const bool next = !entry->currentValue().value();
        tryPop(*entry, this);
        spawn(entry->setOption(next), QStringLiteral("set the menu option \"%1\"").arg(entry->text));
    }

private:
    // A disabled line always uses the grey style, whatever its text style holds.
    void refresh() {
        const bool on = buttonEnabled();
        applyLabelStyle(_label, on ? _switch->textStyle->value() : disabledStyle());
        _check->setChecked(_switch->currentValue().value());
        _check->setEnabled(on);
        refreshEnabled();
    }

    MenuEntrySwitchBase* _switch;
    QLabel* _label = nullptr;
    QCheckBox* _check = nullptr;
};

}  // namespace

// A null entry or an unknown kind yields an empty list; unknown kinds are logged with their class
// name. The divider is checked first, then buttons, then switches. The divider's height is rounded
// like the items'.
QList<QWidget*> buildMenuEntry(const std::shared_ptr<MenuEntryBase>& entry, QWidget* context,
                               const MenuConfig& config) {
    if (!entry) return {};
    if (std::dynamic_pointer_cast<MenuEntryDivider>(entry))
        return {new PopupMenuDivider(qRound(config.dividerHeight))};
    if (auto button = std::dynamic_pointer_cast<MenuEntryButton>(entry)) return {new MenuButtonItem(button, context, config)};
    if (auto sw = std::dynamic_pointer_cast<MenuEntrySwitchBase>(entry)) return {new MenuSwitchItem(sw, context, config)};
    qDebug().noquote() << "Failed to build menu entry: unknown kind" << entry->metaObject()->className();
    return {};
}

// Entries that yield no item leave no gap in the list.
QList<QWidget*> buildMenuEntries(const QList<std::shared_ptr<MenuEntryBase>>& entries, QWidget* context,
                                 const MenuConfig& config) {
    QList<QWidget*> items;
    for (const auto& e : entries) items += buildMenuEntry(e, context, config);
    return items;
}

// The text function is called once when the label is built; a missing function gives an empty
// label. The connection uses the label as its context, so it ends when the label is deleted.
// `changes` is checked only when the label is built.
MenuEntryButton::ChildBuilder menuEntryText(std::function<QString()> text, QPointer<ObservableBase> changes) {
    return [text = std::move(text), changes](const MenuTextStyle& style) -> QWidget* {
        auto* label = plain_text::label(text ? text() : QString());
        label->setObjectName(QStringLiteral("menuEntryText"));
        applyLabelStyle(label, style);
        if (changes) {
            QObject::connect(changes.data(), &ObservableBase::changed, label, [label, text] {
                if (text) label->setText(text());
            });
        }
        return label;
    };
}

namespace {

// A fixed label with 8 pixels on the left and 5 on the right. The entry closes the menu on a
// click, before `send` runs.
std::shared_ptr<MenuEntryButton> remoteKeyEntry(const QString& label, std::function<void()> send) {
    return std::make_shared<MenuEntryButton>(menuEntryText([label] { return label; }), std::move(send),
                                             QMargins(8, 0, 5, 0), true);
}

}  // namespace

// The window context is guarded, so if it is gone the lock request is skipped but
// `dismissCallback` still runs. The callback belongs to the action, not to the entry, so tryPop
// does not call it a second time.
std::shared_ptr<MenuEntryButton> RemoteMenuEntry::insertLock(WindowContext& ctx, const QUuid& sessionId,
                                                             std::function<void()> dismissCallback) {
    QPointer<WindowContext> context(&ctx);
    return remoteKeyEntry(translate(QStringLiteral("Insert Lock")), [context, sessionId, dismissCallback] {
        if (context) spawn(context->core().sessionLockScreen(sessionId), QStringLiteral("lock the remote screen"));
        if (dismissCallback) dismissCallback();
    });
}

// Only the word "Insert" goes through translation; the key names stay as written.
std::shared_ptr<MenuEntryButton> RemoteMenuEntry::insertCtrlAltDel(WindowContext& ctx, const QUuid& sessionId,
                                                                   std::function<void()> dismissCallback) {
    QPointer<WindowContext> context(&ctx);
    return remoteKeyEntry(translate(QStringLiteral("Insert")) + QStringLiteral(" Ctrl + Alt + Del"),
                          [context, sessionId, dismissCallback] {
                              if (context)
                                  spawn(context->core().sessionCtrlAltDel(sessionId),
                                        QStringLiteral("send Ctrl + Alt + Del"));
                              if (dismissCallback) dismissCallback();
                          });
}
