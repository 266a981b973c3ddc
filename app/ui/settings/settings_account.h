#pragma once
// The Account tab: "Login" while nobody is signed in, else "Logout" and the user's name. It
// follows the account model's user name while it is shown. Its button opens the account's login
// dialog or log-out confirmation; a hook may replace them (tests do).

#include "ui/settings/settings_tab_page.h"

#include <functional>

struct AccountDialogHooks {
    std::function<void(WindowContext&)> loginDialog;
    std::function<void(WindowContext&)> logOutConfirmDialog;
    static AccountDialogHooks& of(WindowContext& ctx);
};

class AccountSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit AccountSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;
};
