#pragma once
// A shown window on a scripted core with one session bundle whose dialogs appear on the window,
// a tab controller with three tabs (the second selected) and a manual clock. The session
// operations the dialogs call are scripted to succeed and are recorded by the core.

#include "window_core_script.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QWidget>
#include <memory>

struct SessionDialogFixture {
    WindowCoreScript script;
    ManualClock clock;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<WindowContext> ctx;
    DesktopTabController* tabs = nullptr;
    std::unique_ptr<FFI> ffi;
    bool remembered = false;
    bool trustedDevices = false;
    bool publicServer = false;
    std::optional<QList<int>> customQuality;
    QHash<QString, QString> sessionOptions;

    SessionDialogFixture();
    ~SessionDialogFixture();

    OverlayDialogManager& dm() { return dialogsOf(*ffi); }
    QString sid() const { return ffi->sessionIdText(); }
    // Tabs closed since the start (three at first).
    int closedTabs() const { return 3 - tabs->length(); }
    // The recorded calls of an operation, as their argument lists.
    QList<QVariantList> calls(const QString& op) const;
    // The dialogs shown on the window, bottom to top (taken-off ones deleted first).
    QList<QWidget*> dialogs() const;
    QWidget* topDialog() const;
    // Runs queued work (spawned tasks, posted events).
    static void settle();
};
