/*
 * Sets up a shown window on a scripted core with a window context, a remote-screen tab controller
 * and one FFI session, so dialog tests can inspect the alert dialogs the session shows. The
 * constructor scripts the core first, then builds the context and tabs, then the FFI, and finally
 * shows the window and waits for it to be exposed. Queries go through settle, so deferred
 * deletions have run before dialogs are counted.
 */
#include "session_dialog_fixture.h"

#include "dialog_test_util.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/window_context_builder.h"

#include <QCoreApplication>
#include <QtTest>

SessionDialogFixture::SessionDialogFixture() {
    ScriptedKestrine& k = script.kestrine;
    // These operations answer with an empty QVariant, so the dialogs' calls succeed and stay
    // recorded for calls().
    for (const char* op : {"session_reconnect", "session_login", "session_send2fa", "session_peer_option",
                           "session_input_os_password", "session_on_waiting_for_image_dialog_show",
                           "session_elevate_direct", "session_elevate_with_logon", "session_send_selected_session_id",
                           "session_switch_sides", "session_send_note", "session_restart_remote_device",
                           "session_set_custom_image_quality", "session_set_custom_fps", "main_load_recent_peers"})
        k.script(op, QVariant());
    // The lambdas read the fixture's fields at call time, so a test can change remembered,
    // trustedDevices, publicServer, customQuality or sessionOptions after construction.
    k.script("session_get_remember", [this](const QVariantList&) -> QVariant { return remembered; });
    k.script("session_get_enable_trusted_devices", [this](const QVariantList&) -> QVariant { return trustedDevices; });
    k.script("main_is_using_public_server", [this](const QVariantList&) -> QVariant { return publicServer; });
    k.script("session_get_custom_image_quality", [this](const QVariantList&) -> QVariant {
        // An unset customQuality answers an empty QVariant rather than an empty list.
        if (!customQuality) return QVariant();
        QVariantList out;
        for (int v : *customQuality) out << v;
        return out;
    });
    k.script("session_get_option", [this](const QVariantList& a) -> QVariant {
        // The key is taken from the second argument; a key missing from sessionOptions answers an
        // empty QVariant.
        const QString key = a.value(1).toString();
        return sessionOptions.contains(key) ? QVariant(sessionOptions.value(key)) : QVariant();
    });
    k.script("version_to_number", [](const QVariantList& a) -> QVariant {
        const QStringList parts = a.value(0).toString().split('.');
        qint64 n = 0;
        // Packs three dot-separated parts in base 1000: "1.3.0" gives (1*1000+3)*1000+0 = 1003000.
        // Missing parts count as 0, so "1.3" gives the same number.
        for (int i = 0; i < 3; ++i) n = n * 1000 + parts.value(i).toLongLong();
        return n;
    });
    k.script("main_get_connect_status", QStringLiteral("{}"));

    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    ctx = std::make_unique<WindowContext>();
    ctx->setCore(&k);
    buildWindowContext(*ctx);
    ctx->desktopType = DesktopType::remote;
    ctx->attachTo(window.get());
    ctx->setClock(&clock);
    tabs = new DesktopTabController(DesktopTabType::remoteScreen, ctx.get(), ctx.get());
    ctx->setTabController(tabs);
    // Three tabs keyed a, b and c; jumpTo(1) selects b, and closedTabs() counts down from these
    // three.
    for (const char* key : {"a", "b", "c"}) tabs->add(TabInfo{key, key, {}, {}, true, {}, {}, {}});
    tabs->jumpTo(1);
    ffi = std::make_unique<FFI>(*ctx);
    ffi->id = QStringLiteral("123456789");
    ffi->ffiModel->pi.version = QStringLiteral("1.3.0");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

SessionDialogFixture::~SessionDialogFixture() {
    // Resets in an explicit order: the session, then the window, then the context. Default member
    // destruction would free the context before the window.
    ffi.reset();
    window.reset();
    ctx.reset();
}

QList<QVariantList> SessionDialogFixture::calls(const QString& op) const {
    QList<QVariantList> out;
    for (const ScriptedCall& c : script.kestrine.calls(op)) out << c.args;
    return out;
}

void SessionDialogFixture::settle() {
    // processEvents does not deliver DeferredDelete events, so they are sent explicitly; three
    // rounds let work posted in one round run in the next.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QList<QWidget*> SessionDialogFixture::dialogs() const {
    settle();
    QList<QWidget*> out;
    // A shown entry counts only if it holds a CustomAlertDialog, and the dialog itself is returned
    // rather than the entry.
    for (QWidget* entry : dialogtest::shownEntries(window.get())) {
        if (auto* d = entry->findChild<CustomAlertDialog*>()) out << d;
    }
    return out;
}

QWidget* SessionDialogFixture::topDialog() const {
    const QList<QWidget*> all = dialogs();
    // The last dialog found is the topmost; the result is null when none is shown.
    return all.isEmpty() ? nullptr : all.last();
}
