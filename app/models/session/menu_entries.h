#pragma once
// Descriptions of popup menu lines that hold no widgets: the look shared by one menu
// (`MenuConfig`), the common part of every entry (`MenuEntryBase`), the divider and the
// checkbox lines with their stored value. The ui turns them into popup menu items
// (ui/desktop/widgets/popup_menu_entries), where the button entry, which builds its own label,
// lives as well.

#include "foundation/observable.h"

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The look of one menu.
struct MenuConfig {
    double itemHeight = 20;            // height of each item and of the line inside it
    double dividerHeight = 12;         // height of a divider item
    std::optional<double> width;       // fixed width of each item; none: natural width
};

// The text look of an entry's label.
struct MenuTextStyle {
    int size = 14;
    int weight = 400;
    QColor color;
    bool operator==(const MenuTextStyle&) const = default;
};

// What every entry has. Values chosen in these menus are plain variants, so the entry needs no
// type of its own for them.
class MenuEntryBase : public QObject {
    Q_OBJECT
public:
    MenuEntryBase(bool dismissOnClick, std::function<void()> dismissCallback,
                  std::shared_ptr<Observable<bool>> enabled);
    ~MenuEntryBase() override;

    // Choosing the entry first closes the menu.
    bool dismissOnClick = false;
    // Runs after the menu was closed that way.
    std::function<void()> dismissCallback;
    // Absent: enabled.
    std::shared_ptr<Observable<bool>> enabled;

    bool isEnabled() const { return !enabled || enabled->value(); }
};

class MenuEntryDivider : public MenuEntryBase {
    Q_OBJECT
public:
    MenuEntryDivider();
};

enum class MenuSwitchType { checkbox };

// A line with a text and a checkbox.
class MenuEntrySwitchBase : public MenuEntryBase {
    Q_OBJECT
public:
    MenuEntrySwitchBase(MenuSwitchType switchType, QString text, std::optional<QMargins> padding, bool dismissOnClick,
                        std::shared_ptr<Observable<bool>> enabled, std::function<void()> dismissCallback = {});

    MenuSwitchType switchType;
    QString text;
    std::optional<QMargins> padding;
    // Made on the first build, in the enabled look.
    std::shared_ptr<Observable<MenuTextStyle>> textStyle;

    // The value the checkbox shows.
    virtual Observable<bool>& currentValue() = 0;
    // Stores a value; nothing for an absent one.
    virtual QCoro::Task<> setOption(std::optional<bool> value) = 0;
};

// A checkbox line backed by an asynchronous getter and setter (an option of the core). The
// getter is read once on construction and again after every store.
class MenuEntrySwitch : public MenuEntrySwitchBase {
    Q_OBJECT
public:
    using Getter = std::function<QCoro::Task<bool>()>;
    using Setter = std::function<QCoro::Task<>(bool)>;

    MenuEntrySwitch(Getter getter, Setter setter, QString text, std::shared_ptr<Observable<bool>> enabled = {},
                    std::optional<QMargins> padding = std::nullopt, std::function<void()> dismissCallback = {});

    Observable<bool>& currentValue() override { return _curOption; }
    QCoro::Task<> setOption(std::optional<bool> value) override;

private:
    QCoro::Task<> readOption();

    Getter _getter;
    Setter _setter;
    Observable<bool> _curOption{false};
};
