/*
 * Gives the text names of window and desktop types. windowTypeName and desktopTypeName return the
 * enumerator's own spelling, while appTypeOf writes the two transfer roles with a space and treats
 * a missing role as "main".
 */
#include "foundation/consts.h"

QString windowTypeName(WindowType t) {
    switch (t) {
        case WindowType::Main: return QStringLiteral("Main");
        case WindowType::RemoteDesktop: return QStringLiteral("RemoteDesktop");
        case WindowType::FileTransfer: return QStringLiteral("FileTransfer");
        case WindowType::PortForward: return QStringLiteral("PortForward");
        // Unknown breaks out to the fallback, which also catches any value outside the
        // enumerators.
        case WindowType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString desktopTypeName(DesktopType t) {
    switch (t) {
        case DesktopType::main: return QStringLiteral("main");
        case DesktopType::cm: return QStringLiteral("cm");
        case DesktopType::remote: return QStringLiteral("remote");
        case DesktopType::fileTransfer: return QStringLiteral("fileTransfer");
        case DesktopType::portForward: return QStringLiteral("portForward");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString appTypeOf(std::optional<DesktopType> t) {
    // A window without a role opens its event stream as "main".
    if (!t) return QStringLiteral("main");
    switch (*t) {
        case DesktopType::main: return QStringLiteral("main");
        case DesktopType::cm: return QStringLiteral("cm");
        case DesktopType::remote: return QStringLiteral("remote");
        case DesktopType::fileTransfer: return QStringLiteral("file transfer");
        case DesktopType::portForward: return QStringLiteral("port forward");
    }
    return QStringLiteral("main");
}
