#pragma once
// The account's dialogs: signing in with a user name and password or through an external
// identity provider, the verification-code step the server may ask for after either, and the
// confirmation before signing out. All are overlay dialogs of the window's global bundle and sign
// in and out through its UserModel.
//
// Only one login runs at a time: while one runs, the buttons of the others are disabled and
// Enter starts nothing new.

#include "models/account/api_payloads.h"

#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ClockTimer;
class QLabel;
class WindowContext;

// Completes with true after a sign-in that needed no code and as soon as an external login
// handed over its result, false after Cancel and after a sign-in through the verification step,
// none when the dialog was dismissed otherwise.
QCoro::Task<std::optional<bool>> loginDialog(WindowContext& ctx);
// The code step; true after a successful verification, none after Cancel.
QCoro::Task<std::optional<bool>> verificationCodeDialog(WindowContext& ctx, std::optional<UserPayload> user,
                                                        std::optional<QString> secret, bool isEmailVerification);
// Asks before signing out; OK starts the log-out without waiting for it.
QCoro::Task<> logOutConfirmDialog(WindowContext& ctx);

// "GitHub" for github, "GitLab" for gitlab (any case), otherwise the name with its first
// character in upper case.
QString providerDisplayName(const QString& name);

// One external provider's button: its icon and "Continue with <name>" on the provider's colour.
class ButtonOP : public QPushButton {
    Q_OBJECT
public:
    ButtonOP(const QString& name, const std::optional<QString>& iconSvg, QWidget* parent = nullptr);
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    QString _label;
    QPixmap _icon;
};

// One provider entry: its button, the status line and a Cancel while its login runs. It polls
// the core every second for the login's state while its login runs.
class WidgetOP : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;

    struct Hooks {
        std::function<QString()> currentMethod;
        std::function<void(const QString&)> setCurrentMethod;
        // The login's reply body, once the core has it.
        std::function<void(const QJsonObject&)> onAuthBody;
        // The address to open by hand came or went (manualUrl).
        std::function<void()> manualUrlChanged;
    };
    WidgetOP(WindowContext& ctx, const QJsonObject& provider, Hooks hooks, QWidget* parent = nullptr);
    ~WidgetOP() override;

    QString name() const { return _name; }
    QString stateText() const { return _stateText; }
    QString failedText() const { return _failedText; }
    QString openedUrl() const { return _openedUrl; }
    // The login page's address while this login runs and no browser opened it (none could be
    // started, or the one started reported that it could not open it); the dialog shows it at
    // its full width with a copy button.
    QString manualUrl() const { return _manualUrl; }
    bool polling() const;
    // Follows the current login method (enables, greys, shows or hides parts).
    void refresh();
    // Shows a failure of this provider's login (the body could not be read, for example).
    void showFailure(const QString& text);

private:
    QCoro::Task<> start();
    QCoro::Task<> poll();
    void cancel();
    void stopPolling();
    // No browser took `url`, the page of the login that runs: its address is offered instead.
    void browserFailed(const QString& url);
    void setManualUrl(const QString& url);

    QPointer<WindowContext> _ctx;
    QString _name;
    Hooks _hooks;
    ButtonOP* _button = nullptr;
    QLabel* _status = nullptr;
    QWidget* _cancelRow = nullptr;
    ClockTimer* _poll = nullptr;
    bool _pollBusy = false;
    QString _stateText;
    QString _failedText;
    QString _openedUrl;
    QString _manualUrl;
};
