#pragma once
// Popup menu lines built from entry descriptions (models/session/menu_entries): buttons, checkbox lines
// and dividers under one `MenuConfig`, shown with the program's popup menu (popup_menu.h). An
// entry can be enabled or disabled while the menu is open, can close the menu before its action
// runs, and can tell its owner that it closed the menu. The remote tab's menu and the file
// manager's menus are made of them.

#include "models/session/menu_entries.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class WindowContext;

// Size 14, weight 400, in the colour of the theme's large titles.
MenuTextStyle enabledStyle(const QWidget* context);
// Size 14, weight 400, grey.
MenuTextStyle disabledStyle();
QFont menuTextFont(const MenuTextStyle& style, const QFont& base = QFont());

// A line whose label is made by the entry's owner.
class MenuEntryButton : public MenuEntryBase {
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget*(const MenuTextStyle&)>;

    MenuEntryButton(ChildBuilder childBuilder, std::function<void()> action, QMargins padding,
                    bool dismissOnClick = false, std::function<void()> dismissCallback = {},
                    std::shared_ptr<Observable<bool>> enabled = {});

    ChildBuilder childBuilder;
    std::function<void()> action;
    QMargins padding;
};

// A label of a button entry: the text in the look the entry is built with. With `changes`, the
// text is asked for again whenever that value changes while the menu is open.
MenuEntryButton::ChildBuilder menuEntryText(std::function<QString()> text, QPointer<ObservableBase> changes = nullptr);

// The popup items of an entry (one item, or one divider). The items keep the entry alive.
QList<QWidget*> buildMenuEntry(const std::shared_ptr<MenuEntryBase>& entry, QWidget* context,
                               const MenuConfig& config);
// The items of every entry, in order.
QList<QWidget*> buildMenuEntries(const QList<std::shared_ptr<MenuEntryBase>>& entries, QWidget* context,
                                 const MenuConfig& config);

// Closes the menu that holds `item` when the entry closes on a click, then runs its dismiss
// callback. Nothing when the entry stays open on a click or no menu holds the item.
void tryPop(MenuEntryBase& entry, QWidget* item);

// Ready-made entries of a remote session's menus that send key combinations to the peer.
class RemoteMenuEntry {
public:
    // "Insert Lock": locks the peer's screen, then runs `dismissCallback`.
    static std::shared_ptr<MenuEntryButton> insertLock(WindowContext& ctx, const QUuid& sessionId,
                                                       std::function<void()> dismissCallback);
    // "Insert Ctrl + Alt + Del": sends the combination, then runs `dismissCallback`.
    static std::shared_ptr<MenuEntryButton> insertCtrlAltDel(WindowContext& ctx, const QUuid& sessionId,
                                                             std::function<void()> dismissCallback);
};
