#pragma once
// The Security tab: permissions, password and approval rules, two-factor authentication with its
// bot and trusted devices, this computer's ID and the other security switches. On an installed
// client it starts locked: the unlock card asks for the unlock PIN (or, without one, the system's
// administrator confirmation), and until then nothing below it takes a pointer or a key. The tab
// stays alive while other tabs are shown, so an unlocked tab stays unlocked.

#include "ui/settings/settings_tab_page.h"

#include <QValidator>

class QLineEdit;
class ServerModel;

// Lets only a whole number from 0 to 65535 without leading zeros, or nothing, stand in a field.
class PortNumberValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class SecuritySettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit SecuritySettingsTab(WindowContext& ctx, QWidget* parent = nullptr);
    bool rebuildOnShow() const override { return false; }
    bool locked() const { return _locked; }
    // As the unlock action does: clears the lock and builds the tab again.
    void unlock();

protected:
    void build(QVBoxLayout* column) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* permissionsCard();
    QWidget* passwordCard();
    QWidget* fillPasswordCard();
    QWidget* twoFactorCard();
    QWidget* idCard();
    QWidget* securityCard();
    QWidget* numberRow(const QString& label, const QString& optionKey, const QString& valueKey, const QString& hint, bool* changed);
    void rebuildSoon();

    bool _locked = false;
    bool _installed = false;
    bool _custom = false;
    bool _built = false;
    bool _portChanged = false;
    bool _timeoutChanged = false;
};
