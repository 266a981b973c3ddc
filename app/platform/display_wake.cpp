#include "platform/display_wake.h"

#include <QDebug>

namespace {

// This platform has no service the program may call without a session bus; the request is
// logged so that a run shows when the display is meant to stay awake.
class LoggedDisplayWake : public DisplayWake {
public:
    void setKeepAwake(bool on) override { qDebug().noquote() << (on ? "Keep the display awake: on" : "Keep the display awake: off"); }
};

}  // namespace

KeepAwakeCounter::KeepAwakeCounter() = default;

KeepAwakeCounter& KeepAwakeCounter::instance() {
    static KeepAwakeCounter counter;
    return counter;
}

DisplayWake& KeepAwakeCounter::backend() {
    if (!_backend) _backend = std::make_shared<LoggedDisplayWake>();
    return *_backend;
}

void KeepAwakeCounter::setBackend(std::shared_ptr<DisplayWake> backend) { _backend = std::move(backend); }

void KeepAwakeCounter::acquire() {
    if (_holders++ == 0) backend().setKeepAwake(true);
}

void KeepAwakeCounter::release() {
    if (_holders == 0) return;
    if (--_holders == 0) backend().setKeepAwake(false);
}
