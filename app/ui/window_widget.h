#pragma once
// The top-level widget of a window context (null before the window exists or after it went).

#include "foundation/window_context.h"

#include <QWidget>

inline QWidget* windowWidget(const WindowContext& context) { return qobject_cast<QWidget*>(context.window()); }
inline QWidget* windowWidget(const WindowContext* context) { return context ? windowWidget(*context) : nullptr; }
