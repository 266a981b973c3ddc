/*
 * Fills a window context with its platform link, window state, theme, multi-window manager and
 * connection-manager window, each built from the context. It then installs the peer picker and
 * keyboard activation, which Return uses to press buttons.
 */
#include "ui/window_context_builder.h"

#include "foundation/window_context.h"
#include "models/cm/cm_window.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/native_model.h"
#include "models/windows/state_model.h"
#include "ui/plugins/peer_selection_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/keyboard_activation.h"

void buildWindowContext(WindowContext& ctx) {
    ctx.setPlatform(std::make_shared<PlatformFFI>(ctx));
    ctx.setState(std::make_shared<StateGlobal>(ctx));
    ctx.setTheme(std::make_shared<WindowTheme>(ctx));
    ctx.setWindowManager(std::make_shared<KestrineMultiWindowManager>(ctx));
    ctx.setCmWindow(std::make_shared<CmWindow>(ctx));
    installPeerPicker(ctx);
    // Once per process: Return presses a focused button in every window.
    installKeyboardActivation();
}
