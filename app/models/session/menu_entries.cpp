/*
 * Builds the base, divider and checkbox entries of popup menus, and keeps the checkbox value in
 * step with an asynchronous getter and setter. MenuEntrySwitch reads its getter in a detached task
 * as soon as it is constructed. setOption stores through the setter and then reads the getter
 * again, so the checkbox shows the stored value rather than the requested one. Both tasks guard
 * the entry with a QPointer, because the entry may be destroyed while a task is suspended.
 */
#include "models/session/menu_entries.h"

#include "foundation/spawn.h"

#include <QPointer>

MenuEntryBase::MenuEntryBase(bool dismissOnClick, std::function<void()> dismissCallback,
                             std::shared_ptr<Observable<bool>> enabled)
    : dismissOnClick(dismissOnClick), dismissCallback(std::move(dismissCallback)), enabled(std::move(enabled)) {}

MenuEntryBase::~MenuEntryBase() = default;

// A divider never closes the menu and has no callback. With no enabled flag it counts as enabled.
MenuEntryDivider::MenuEntryDivider() : MenuEntryBase(false, {}, {}) {}

MenuEntrySwitchBase::MenuEntrySwitchBase(MenuSwitchType switchType, QString text, std::optional<QMargins> padding,
                                         bool dismissOnClick, std::shared_ptr<Observable<bool>> enabled,
                                         std::function<void()> dismissCallback)
    : MenuEntryBase(dismissOnClick, std::move(dismissCallback), std::move(enabled)),
      switchType(switchType),
      text(std::move(text)),
      padding(padding) {}

MenuEntrySwitch::MenuEntrySwitch(Getter getter, Setter setter, QString text, std::shared_ptr<Observable<bool>> enabled,
                                 std::optional<QMargins> padding, std::function<void()> dismissCallback)
    : MenuEntrySwitchBase(MenuSwitchType::checkbox, std::move(text), padding, true, std::move(enabled),
                          std::move(dismissCallback)),
      _getter(std::move(getter)),
      _setter(std::move(setter)) {
    // The checkbox shows false until the getter answers.
    spawn(readOption(), QStringLiteral("read the menu option \"%1\"").arg(this->text));
}

// The getter and setter run on copies held by the running task: a choice closes the menu, and the
// entry may go with it while the core still answers.
QCoro::Task<> MenuEntrySwitch::readOption() {
    if (!_getter) co_return;
    QPointer<MenuEntrySwitch> self(this);
    const Getter getter = _getter;
    const bool value = co_await getter();
    if (!self) co_return;
    _curOption.set(value);
}

QCoro::Task<> MenuEntrySwitch::setOption(std::optional<bool> value) {
    // An absent value stores nothing and leaves the shown value as it is.
    if (!value) co_return;
    QPointer<MenuEntrySwitch> self(this);
    const Setter setter = _setter;
    const Getter getter = _getter;
    if (setter) co_await setter(*value);
    // Without a getter the shown value stays unchanged after a store.
    if (!self || !getter) co_return;
    const bool stored = co_await getter();
    if (!self) co_return;
    // Observable::set notifies only when the answer differs from what is shown.
    self->_curOption.set(stored);
}
