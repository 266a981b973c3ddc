/*
 * Stores each window's WindowCore in a slot object kept by the WindowContext. When no core has
 * been installed, it supplies an empty implementation.
 */
#include "common/window_core.h"

#include "common/window_context.h"

namespace {

class EmptyWindowCore final : public WindowCore {
public:
    // Reads give empty strings and false flags, writes do nothing, and the coroutines finish at
    // once. A window without a core therefore gets defaults instead of exceptions; appName is the
    // only non-empty answer.
    QString getLocalUiOption(const QString&) override { return {}; }
    QCoro::Task<> setLocalUiOption(QString, QString) override { co_return; }
    QString getPeerUiOption(const QString&, const QString&) override { return {}; }
    void setPeerUiOption(const QString&, const QString&, const QString&) override {}
    QString restoreWindowPositionDisabledEnv() override { return {}; }
    bool isIncomingOnly() override { return false; }
    bool isOutgoingOnly() override { return false; }
    QString appName() override { return QStringLiteral("Pallisant Remote"); }
    bool currentIsWayland() override { return false; }
    QString displays() override { return {}; }
    QString getInputSource() override { return {}; }
    QCoro::Task<> setInputSource(QString, QString) override { co_return; }
};

// The per-window slot (WindowContext keys its objects by type).
struct WindowCoreSlot {
    std::shared_ptr<WindowCore> core;
};

}  // namespace

WindowCore& WindowCore::of(WindowContext& context) {
    auto& slot = context.get<WindowCoreSlot>();
    // The empty core is made on the first call and kept in the slot, so later calls return that
    // same object until install replaces it.
    if (!slot.core) slot.core = std::make_shared<EmptyWindowCore>();
    return *slot.core;
}

void WindowCore::install(WindowContext& context, std::shared_ptr<WindowCore> core) {
    // get<> creates the slot if it is absent. Installing null makes the next of() create a fresh
    // empty core.
    context.get<WindowCoreSlot>().core = std::move(core);
}
