#pragma once
// Windows for tab-bar tests: a main window whose context runs on the real development core,
// registered with a fresh window host (the process's host for the fixture's life), and
// sub-windows of the host whose contexts run on the same core. Every window is driven through a
// FakeWindowControl and the fixture's manual clock; the main window records the inter-window
// methods it receives.

#include "foundation/clock.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "platform/window_host.h"

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>
#include <map>
#include <memory>

class TabbarFixture {
public:
    TabbarFixture();
    ~TabbarFixture();

    WindowContext& mainCtx() { return main->ctx(); }
    QWidget& mainWindow() { return *_mainWindow; }

    // A sub-window of the given kind on the devcore, with a fake control.
    int addSubWindow(WindowType type = WindowType::RemoteDesktop);
    WindowContext& sub(int id) { return *host.context(id); }
    QWidget& subWindow(int id) { return *qobject_cast<QWidget*>(host.window(id)); }
    FakeWindowControl& subControl(int id) { return *_subControls.at(id); }

    // Puts a widget into a window's layout and gives the window a size.
    static void place(QWidget& window, QWidget* content, QSize size = QSize(900, 560));
    // Writes the widget's picture to $PALLISANT_SCREENSHOT_DIR/<name>.png when that is set.
    static void saveShot(QWidget& widget, const QString& name);

    std::unique_ptr<DevcoreWindow> main;
    ManualClock clock;
    std::shared_ptr<FakeWindowControl> mainControl = std::make_shared<FakeWindowControl>();
    std::shared_ptr<FakeFolderPicker> folderPicker = std::make_shared<FakeFolderPicker>();
    std::shared_ptr<FakeUrlLauncher> urlLauncher = std::make_shared<FakeUrlLauncher>();
    // (method, argument, sender) received by the main window.
    QList<std::tuple<QString, QVariant, int>> mainCalls;
    WindowHost host;

private:
    WindowHost* _previousHost = nullptr;
    std::unique_ptr<QWidget> _mainWindow;
    std::map<int, std::shared_ptr<FakeWindowControl>> _subControls;
};
