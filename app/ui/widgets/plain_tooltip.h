#pragma once
// Texts from outside (a client's name, a peer's path) in a tooltip: a tooltip that looks like
// markup is drawn as rich text, so such a text goes in escaped, as a paragraph of its own.

#include <QString>

// Tooltip text that shows `text` exactly as written; the empty text stays empty (no tooltip).
QString plainToolTip(const QString& text);
