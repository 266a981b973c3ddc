#pragma once
// The window sizes of an incoming-only build: the home page's content size as the home page
// measured it (kept in the window state), the window size made from it, and the settings size.

#include <QSizeF>

class WindowContext;

// The size the incoming-only home page renders at; the home page replaces it.
void setIncomingOnlyHomeContentSize(WindowContext& context, const QSizeF& size);
QSizeF getIncomingOnlyHomeSize(WindowContext& context);
QSizeF getIncomingOnlySettingsSize();
