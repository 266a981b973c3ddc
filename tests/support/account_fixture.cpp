/*
 * Gives account tests a scripted core and a live local API server. The constructor loads fixed
 * account data into the server and starts it. It then answers each core operation the account code
 * calls, from lambdas that read and write the fixture's public fields. Finally it builds a
 * main-desktop WindowContext over that core and a manual clock, optionally shows it in a window,
 * and initialises the global FFI on it. Tests change the fields between calls to steer the
 * answers.
 */
#include "account_fixture.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "host_fakes.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "platform/window_host.h"
#include "ui/window_context_builder.h"

#include <QJsonDocument>
#include <QTest>

// Parsed once, on the first call, into a function-local static; later calls return the same
// object.
const QJsonObject& AccountFixture::serverData() {
    static const QJsonObject data = QJsonDocument::fromJson(R"({
        "accounts": [
            {"username": "ada", "password": "lovelace-1815", "name": "ada", "email": "ada@example.org", "is_admin": true},
            {"username": "mail", "password": "mail-pass", "name": "mailer", "email": "mail@example.org",
             "verification": "email", "code": "A1B2C3"},
            {"username": "tfa", "password": "tfa-pass", "name": "twofa", "email": "tfa@example.org",
             "verification": "tfa", "code": "246810"}
        ],
        "providers": [{"name": "github", "approve_after_polls": 3, "account": "ada"}]
    })").object();
    return data;
}

AccountFixture::AccountFixture(bool withWindow) {
    // A non-empty text from load describes why the data was refused; qFatal ends the test process
    // instead of running tests against a half-loaded server.
    const QString problem = server.load(serverData());
    if (!problem.isEmpty()) qFatal("stand-in data: %s", qPrintable(problem));
    if (!server.start()) qFatal("the stand-in server could not listen");
    // Filled only after start succeeds, because the base URL needs the listening port. The lambda
    // below reads the field at each call, so a test can point it elsewhere.
    apiServer = server.baseUrl();

    // Every lambda captures this and reads the fields when called, so a value a test sets later is
    // seen by the next call.
    core.script(QStringLiteral("main_get_local_option"), [this](const QVariantList& a) -> QVariant {
        // An unknown key gives an empty QString.
        return localOptions.value(a.value(0).toString());
    });
    core.script(QStringLiteral("main_set_local_option"), [this](const QVariantList& a) -> QVariant {
        localOptions.insert(a.value(0).toString(), a.value(1).toString());
        return {};
    });
    core.script(QStringLiteral("main_get_api_server"), [this](const QVariantList&) -> QVariant { return apiServer; });
    // These fixed values are answered whatever the arguments.
    core.script(QStringLiteral("main_get_my_id"), QStringLiteral("123456789"));
    core.script(QStringLiteral("main_get_uuid"), QStringLiteral("0b5c6a9e-2f4d-4c1e-9a51-5d3c7e1f2a40"));
    core.script(QStringLiteral("main_get_login_device_info"), QStringLiteral(R"({"os":"linux","type":"client","name":"test-host"})"));
    core.script(QStringLiteral("main_get_proxy_status"), [this](const QVariantList&) -> QVariant { return proxy; });
    core.script(QStringLiteral("is_disable_account"), [this](const QVariantList&) -> QVariant { return accountDisabled; });
    // UI options share the localOptions hash under a "ui:" prefix; a request for "theme" reads the
    // entry "ui:theme".
    core.script(QStringLiteral("get_local_ui_option"), [this](const QVariantList& a) -> QVariant {
        return localOptions.value(QStringLiteral("ui:") + a.value(0).toString());
    });
    core.script(QStringLiteral("is_disable_ab"), [this](const QVariantList&) -> QVariant { return abDisabled; });
    core.script(QStringLiteral("is_disable_group_panel"), [this](const QVariantList&) -> QVariant { return groupPanelDisabled; });
    core.script(QStringLiteral("main_load_ab"), [this](const QVariantList&) -> QVariant { return abCache; });
    core.script(QStringLiteral("main_save_ab"), [this](const QVariantList& a) -> QVariant {
        abCache = a.value(0).toString();
        return {};
    });
    core.script(QStringLiteral("main_clear_ab"), [this](const QVariantList&) -> QVariant {
        abCache.clear();
        return {};
    });
    core.script(QStringLiteral("main_load_group"), [this](const QVariantList&) -> QVariant { return groupCache; });
    core.script(QStringLiteral("main_save_group"), [this](const QVariantList& a) -> QVariant {
        groupCache = a.value(0).toString();
        return {};
    });
    core.script(QStringLiteral("main_clear_group"), [this](const QVariantList&) -> QVariant {
        groupCache.clear();
        return {};
    });
    core.script(QStringLiteral("main_get_new_stored_peers"), [this](const QVariantList&) -> QVariant { return newStoredPeers; });
    core.script(QStringLiteral("main_load_recent_peers_for_ab"), [this](const QVariantList&) -> QVariant { return recentPeers; });
    core.script(QStringLiteral("option_synced"), true);
    // Answers a null QVariant and stores nothing, so set UI options never appear in localOptions.
    core.script(QStringLiteral("set_local_ui_option"), QVariant());
    core.script(QStringLiteral("main_account_auth"), [this](const QVariantList& a) -> QVariant {
        authCalls << QStringLiteral("auth ") + a.value(0).toString();
        // Resetting the poll count makes the next result poll start again at the first scripted
        // answer.
        authPolls = 0;
        return {};
    });
    core.script(QStringLiteral("main_account_auth_cancel"), [this](const QVariantList&) -> QVariant {
        authCalls << QStringLiteral("cancel");
        return {};
    });
    core.script(QStringLiteral("main_account_auth_result"), [this](const QVariantList&) -> QVariant {
        ++authPolls;
        if (authResults.isEmpty()) return QString();
        // Poll n answers authResults[n-1] until the list runs out, then repeats the last one. With
        // two answers, polls 1, 2 and 3 give answers 0, 1 and 1.
        const QString result = authPolls <= authResults.size() ? authResults.at(authPolls - 1) : authResults.last();
        // Like the core, keep the token of a finished login as the local option.
        const QJsonValue token = QJsonDocument::fromJson(result.toUtf8()).object().value("auth_body").toObject().value("access_token");
        // Only a string access_token under auth_body is kept; any other answer leaves the stored
        // token alone.
        if (token.isString()) localOptions.insert(QStringLiteral("access_token"), token.toString());
        return result;
    });

    launcher = std::make_shared<FakeUrlLauncher>();
    // The launcher is set on the process-wide WindowHost, so it stays installed until another
    // fixture replaces it.
    WindowHost::instance().setUrlLauncher(launcher);

    _ctx = std::make_unique<WindowContext>();
    _ctx->desktopType = DesktopType::main;
    buildWindowContext(*_ctx);
    // The core and clock are set after buildWindowContext has filled the context.
    _ctx->setCore(&core);
    _ctx->setClock(&clock);
    if (withWindow) {
        _window = std::make_unique<QWidget>();
        _window->resize(900, 680);
        _ctx->attachTo(_window.get());
        _window->show();
        // A window that is never exposed only warns, so the test still runs and fails on its own
        // checks.
        if (!QTest::qWaitForWindowExposed(_window.get())) qWarning("the account window was not exposed");
    }
    // Runs last, once the context is complete and, when requested, attached to the shown window.
    initGlobalFFI(*_ctx);
}

// Members are destroyed in reverse order of declaration, which would free _ctx before _window. The
// explicit resets destroy the window first, while the context it was attached to still exists.
AccountFixture::~AccountFixture() {
    _window.reset();
    _ctx.reset();
}

// Goes through initGlobalFFI on every call rather than keeping a pointer.
FFI& AccountFixture::ffi() { return *initGlobalFFI(*_ctx); }
UserModel& AccountFixture::user() { return *ffi().userModel; }
