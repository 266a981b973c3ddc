/*
 * Builds a window's title from the core's application name, with a prefix for file transfer, port
 * forward and remote desktop windows, and sets the main window's resizable flag through the window
 * host's main-window control.
 */
#include "models/windows/window_name.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QDebug>

QString getWindowName(WindowContext& context, std::optional<WindowType> overrideType) {
    QString name;
    try {
        // If the core call throws, the error is logged and the name stays empty, so a session
        // window still gets its prefix.
        name = context.core().mainGetAppNameSync();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to get the application name: %1").arg(currentExceptionText());
    }
    // An override type wins over the context's own type; with neither, the bare name is returned.
    const std::optional<WindowType> type = overrideType ? overrideType : context.windowType;
    if (!type) return name;
    switch (*type) {
        case WindowType::FileTransfer: return QStringLiteral("File Transfer - ") + name;
        case WindowType::PortForward: return QStringLiteral("Port Forward - ") + name;
        case WindowType::RemoteDesktop: return QStringLiteral("Remote Desktop - ") + name;
        case WindowType::Main:
        case WindowType::Unknown: break;
    }
    return name;
}

void setResizable(WindowContext&, bool resizable) {
    // Does nothing when the host has no main-window control.
    if (WindowControl* control = WindowHost::instance().control(WindowHost::kMainWindowId)) control->setResizable(resizable);
}
