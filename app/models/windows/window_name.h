#pragma once
// The window's title and the main window's resizable flag.

#include "foundation/consts.h"

#include <QString>
#include <optional>

class WindowContext;

// The window's title: the application name, prefixed for the session windows.
QString getWindowName(WindowContext& context, std::optional<WindowType> overrideType = std::nullopt);

// The main window's resizable flag.
void setResizable(WindowContext& context, bool resizable);
