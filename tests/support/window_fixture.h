#pragma once
// A main window and sub-windows on a fresh window host (made the process's host for the
// fixture's life, so sub-window ids start at 1), each driven through a
// FakeWindowControl, with one shared in-memory core, a fake screen list and manual clocks.

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "window_core_script.h"
#include "host_fakes.h"
#include "platform/window_host.h"

#include <QWidget>
#include <map>
#include <memory>

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Creates a sub-window (with its own context, the shared core and a fake control).
    int addSubWindow(WindowType type = WindowType::RemoteDesktop);
    WindowContext& sub(int id);
    FakeWindowControl& subControl(int id);

    std::shared_ptr<WindowCoreScript> core = std::make_shared<WindowCoreScript>();
    std::shared_ptr<FakeScreenList> screens = std::make_shared<FakeScreenList>();
    std::shared_ptr<FakeWindowControl> mainControl = std::make_shared<FakeWindowControl>();
    ManualClock clock;
    WindowHost host;
    WindowContext mainContext;

private:
    WindowHost* _previousHost = nullptr;
    QWidget _mainWindow;
    std::map<int, std::shared_ptr<FakeWindowControl>> _subControls;
    QList<int> _subs;
};
