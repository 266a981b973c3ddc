#pragma once
// A window for the account's tests: a WindowContext over a ScriptedKestrine that keeps the local
// options in memory and answers the account's operations, the stand-in API server running on
// 127.0.0.1 with a few accounts, and (on request) a shown window for the dialogs.
//
// Accounts of the server: "ada" / "lovelace-1815" (no code), "mail" / "mail-pass" (e-mail code
// "A1B2C3"), "tfa" / "tfa-pass" (two-factor code "246810"); provider "github" approves after 3
// polls as "ada".

#include "api_standin.h"
#include "bridge/scripted_kestrine.h"
#include "foundation/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>
#include <memory>

class FFI;
class UserModel;
class WindowContext;
class FakeUrlLauncher;

class AccountFixture {
public:
    explicit AccountFixture(bool withWindow = false);
    ~AccountFixture();

    ScriptedKestrine core;
    ApiStandin server;
    QHash<QString, QString> localOptions;
    QString apiServer;  // the server's address unless a test changes it
    bool proxy = false;
    bool accountDisabled = false;
    bool abDisabled = false;
    bool groupPanelDisabled = false;
    // What the core keeps for the address books and groups, and its recent sessions (JSON list
    // texts; "" gives no answer).
    QString abCache;
    QString groupCache;
    QString recentPeers;
    QString newStoredPeers;
    // Local UI options live in localOptions under "ui:" and the key.
    // The core's external login: answers of main_account_auth_result in turn (the last repeats).
    QStringList authResults;
    int authPolls = 0;
    QStringList authCalls;  // "auth github", "cancel"
    ManualClock clock;
    std::shared_ptr<FakeUrlLauncher> launcher;

    WindowContext& ctx() { return *_ctx; }
    QWidget* window() { return _window.get(); }
    FFI& ffi();
    UserModel& user();

    static const QJsonObject& serverData();

private:
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<WindowContext> _ctx;
};
