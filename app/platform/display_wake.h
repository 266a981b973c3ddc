#pragma once
// Keeping the display awake while a transfer or a session runs. The display is one for the whole
// process, so its requests are counted across all pages and windows: the display may sleep again
// only when the last holder lets go.

#include <memory>

// The system service that switches the display's sleep off and on again.
class DisplayWake {
public:
    virtual ~DisplayWake() = default;
    virtual void setKeepAwake(bool on) = 0;
};

// The platform's switch: SetThreadExecutionState on Windows; elsewhere the desktop's screen-saver
// inhibit service (org.freedesktop.ScreenSaver on the session bus), with a log line when no such
// service answers. Called on the UI thread only.
std::shared_ptr<DisplayWake> makeSystemDisplayWake();

// The counted requests of the process. The service is switched on with the first holder and off
// with the last one, never in between.
class KeepAwakeCounter {
public:
    static KeepAwakeCounter& instance();

    void acquire();
    // A release without a matching acquire is ignored.
    void release();
    int holders() const { return _holders; }
    // Replaces the service (tests); null puts back the platform's.
    void setBackend(std::shared_ptr<DisplayWake> backend);

private:
    KeepAwakeCounter();
    DisplayWake& backend();
    std::shared_ptr<DisplayWake> _backend;
    int _holders = 0;
};

// One holder: acquires when made, releases when it goes.
class KeepAwakeHold {
public:
    KeepAwakeHold() { KeepAwakeCounter::instance().acquire(); }
    ~KeepAwakeHold() { KeepAwakeCounter::instance().release(); }
    KeepAwakeHold(const KeepAwakeHold&) = delete;
    KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;
};
