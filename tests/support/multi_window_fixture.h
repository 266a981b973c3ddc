#pragma once
// The main window on the real development core plus session sub-windows made by the
// multi-window manager, all on a fresh window host. Every window is driven through a
// FakeWindowControl (installed the moment the host creates it), shares one in-memory window
// core, and records the inter-window calls it receives before its real handler answers them.
// The sub-window entry stands in for the session windows' start: it registers a tab controller,
// installs the handler of its kind and hands the creation parameters to that handler.

#include "devcore_window.h"
#include "host_fakes.h"
#include "platform/window_host.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class WindowContext;

struct ReceivedCall {
    QString method;
    QVariant arg;
    int from = -1;
};

class MultiWindowFixture {
public:
    MultiWindowFixture();
    ~MultiWindowFixture();

    WindowContext& main() { return _main.ctx(); }
    Kestrine& core() { return _main.core(); }
    WindowContext& sub(int id) { return *host.context(id); }
    FakeWindowControl& control(int id) { return *controls.at(id); }

    // Stores a local option in the core.
    void setLocalOption(const QString& key, const QString& value);
    // Waits until the sub-window's entry ran.
    bool waitStarted(int id);
    // Waits until the main window heard "show" from the window `times` times (the window's own
    // start brings it to the front once).
    bool waitShows(int id, int times = 1);
    // The calls a window received, and those of one method.
    QList<ReceivedCall> received(int id) const { return _received.count(id) ? _received.at(id) : QList<ReceivedCall>{}; }
    QList<ReceivedCall> received(int id, const QString& method) const;
    // The creation parameters a sub-window was started with, parsed.
    QJsonObject params(int id) const;

    // When set, a remote-desktop sub-window starts through it (a test builds the real screen)
    // in place of the bare handler; the calls the window receives are still recorded.
    std::function<void(WindowContext& ctx, const QJsonObject& params)> remoteDesktopEntry;

    WindowHost host;
    std::shared_ptr<FakeScreenList> screens = std::make_shared<FakeScreenList>();
    std::map<int, std::shared_ptr<FakeWindowControl>> controls;
    int quitCount = 0;

private:
    void startSubWindow(WindowContext& ctx, const QStringList& args);
    void record(int id, const QString& method, const QVariant& arg, int from);

    WindowHost* _previousHost = nullptr;
    DevcoreWindow _main;
    QWidget _mainWidget;
    QList<int> _started;
    std::map<int, QList<ReceivedCall>> _received;
};
