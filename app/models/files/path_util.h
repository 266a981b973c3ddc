#pragma once
// Path rules of the two sides of a file transfer, chosen by a flag: Windows rules (separator "\",
// "/" also read as one; roots "C:\", "\\server\share\" and "\") or POSIX rules (separator and
// root "/"). Pure text routines: nothing here touches a file system.

#include <QString>
#include <QStringList>

namespace PathUtil {

// The longest name a listing may carry (the common file-system limit).
inline constexpr int kMaxNameLength = 255;

// The path with the name appended after one separator. An empty path gives the name, an empty
// name the path. The name is taken as a name: it never replaces the path, even when it looks
// absolute (the callers check names first, see isSafeName).
QString join(const QString& path, const QString& name, bool isWindows);
// The root (when there is one) followed by the components.
QStringList split(const QString& path, bool isWindows);
// The path without its last component; a root is its own dirname; a bare name gives ".".
QString dirname(const QString& path, bool isWindows);
// The length of the path's root ("/", "C:\", "C:", "\\server\share\", "\"), 0 when relative.
int rootLength(const QString& path, bool isWindows);
// The last component (both "/" and "\" separate), as job rows name their files.
QString lastComponent(const QString& path);

// The rename and create-folder check: at least one character; with Windows rules none of
// < > : " / \ | ? *; with POSIX rules neither "/" nor NUL.
bool validName(const QString& name, bool isWindows);
// What a name read from a listing must be before it is joined into a path: validName, and not
// "." or "..", no separator of either kind, no control character, at most kMaxNameLength
// characters, and with Windows rules no trailing blank or dot (Windows drops them, so ".. "
// would mean "..") and no device name (see isWindowsDeviceName). An empty reason means safe.
QString unsafeNameReason(const QString& name, bool isWindows);
// A name that Windows takes as a device whatever folder it is in: CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, CONIN$, CONOUT$, CLOCK$, in any case and with any extension.
bool isWindowsDeviceName(const QString& name);
inline bool isSafeName(const QString& name, bool isWindows) { return unsafeNameReason(name, isWindows).isEmpty(); }
// A relative path of safe names (a recursive listing's entry name), split by the rules'
// separators; empty when safe.
QString unsafeRelativeReason(const QString& relative, bool isWindows);

}  // namespace PathUtil
