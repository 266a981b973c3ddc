#pragma once
// Kinds of windows and connections shared by every part of the interface.

#include <QString>
#include <optional>

// Index order matters: the index is the "type" of a sub-window's creation parameters.
enum class WindowType { Main = 0, RemoteDesktop = 1, FileTransfer = 2, PortForward = 3, Unknown = 4 };

// The role of a window; the install window has none.
enum class DesktopType { main, cm, remote, fileTransfer, portForward };

enum class ConnType { defaultConn, fileTransfer, portForward };

inline WindowType windowTypeFromIndex(int index) {
    return (index >= 0 && index <= 4) ? static_cast<WindowType>(index) : WindowType::Unknown;
}
inline int windowTypeIndex(WindowType t) { return static_cast<int>(t); }

QString windowTypeName(WindowType t);
QString desktopTypeName(DesktopType t);

// The application type a window opens its global event stream with ("main", "cm", "remote",
// "file transfer", "port forward").
QString appTypeOf(std::optional<DesktopType> t);
