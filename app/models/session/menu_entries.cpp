#include "models/session/menu_entries.h"

#include "foundation/spawn.h"

#include <QPointer>

MenuEntryBase::MenuEntryBase(bool dismissOnClick, std::function<void()> dismissCallback,
                             std::shared_ptr<Observable<bool>> enabled)
    : dismissOnClick(dismissOnClick), dismissCallback(std::move(dismissCallback)), enabled(std::move(enabled)) {}

MenuEntryBase::~MenuEntryBase() = default;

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
    spawn(readOption(), QStringLiteral("read the menu option \"%1\"").arg(this->text));
}

QCoro::Task<> MenuEntrySwitch::readOption() {
    if (!_getter) co_return;
    QPointer<MenuEntrySwitch> self(this);
    const bool value = co_await _getter();
    if (!self) co_return;
    _curOption.set(value);
}

QCoro::Task<> MenuEntrySwitch::setOption(std::optional<bool> value) {
    if (!value) co_return;
    QPointer<MenuEntrySwitch> self(this);
    if (_setter) co_await _setter(*value);
    if (!self || !_getter) co_return;
    const bool stored = co_await self->_getter();
    if (!self) co_return;
    // Observable::set notifies only when the answer differs from what is shown.
    self->_curOption.set(stored);
}
