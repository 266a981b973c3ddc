#pragma once
// The local keyboard type ("ISO" or "Not ISO") that the core needs when this computer controls a
// macOS peer. One observable text per window mirrors the core's stored value; anything but the two
// known values counts as unknown.

#include "foundation/observable.h"

#include <QString>

class WindowContext;

namespace KbLayoutTypes {
inline const QString kIso = QStringLiteral("ISO");
inline const QString kNotIso = QStringLiteral("Not ISO");
}  // namespace KbLayoutTypes

// The window's `KBLayoutType`, initially the empty text.
Observable<QString>& kbLayoutType(WindowContext& ctx);

// "Windows" for a peer whose platform is "Mac OS" (this client's keyboard type matters only
// there), otherwise the empty text.
QString getLocalPlatformForKBLayoutType(const QString& peerPlatform);

// The picture of a layout type ("kb_layout_iso", "kb_layout_not_iso"; empty for an unknown type)
// and its asset path.
QString kbLayoutPictureName(const QString& type);
QString kbLayoutPicturePath(const QString& type);

// Re-reads the stored type from the core into the window's value and returns it.
QString reloadKbLayoutType(WindowContext& ctx);

// True when the core holds one of the two known types.
bool isKnownKbLayoutType(const QString& type);
