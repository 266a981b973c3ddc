#pragma once
// The colour of an address-book tag that has none yet: a named colour for the palette's names,
// otherwise one of the palette picked from the name, avoiding colours already given.

#include <QList>
#include <QString>
#include <QtGlobal>

// The colour as 0xAARRGGBB.
quint32 tagColorValue(const QString& tag, const QList<quint32>& existing = {});
