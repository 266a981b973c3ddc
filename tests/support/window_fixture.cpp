/*
 * Sets up a main window context and sub-windows on the fixture's scripted core, registered with a
 * WindowHost that is the process instance for the fixture's life. Every context gets the manual
 * clock and is built before the core is set on it. Sub-window fake controls are kept by id for
 * subControl.
 */
#include "window_fixture.h"

#include "ui/window_context_builder.h"
#include "platform/window_host.h"

WindowFixture::WindowFixture() {
    // The previous host is kept so the destructor can put it back.
    _previousHost = WindowHost::setInstance(&host);
    mainContext.desktopType = DesktopType::main;
    mainContext.setClock(&clock);
    buildWindowContext(mainContext);
    // The core is set after buildWindowContext here and in addSubWindow.
    mainContext.setCore(&core->kestrine);
    host.setMainWindow(&mainContext, &_mainWindow);
    host.setControl(WindowHost::kMainWindowId, mainControl);
    host.setScreens(screens);
}

WindowFixture::~WindowFixture() {
    WindowHost::setInstance(_previousHost);
}

int WindowFixture::addSubWindow(WindowType type) {
    // The id returned by createWindow keys the context, the fake control and the _subs list.
    const int id = host.createWindow(QStringLiteral(R"({"type":%1})").arg(windowTypeIndex(type)));
    WindowContext& ctx = *host.context(id);
    ctx.windowType = type;
    ctx.setClock(&clock);
    buildWindowContext(ctx);
    ctx.setCore(&core->kestrine);
    auto control = std::make_shared<FakeWindowControl>();
    host.setControl(id, control);
    _subControls[id] = control;
    _subs << id;
    return id;
}

WindowContext& WindowFixture::sub(int id) { return *host.context(id); }
// at throws std::out_of_range for an id that addSubWindow did not return.
FakeWindowControl& WindowFixture::subControl(int id) { return *_subControls.at(id); }
