#pragma once
// The key names the core takes on the named-key path: first by physical key (HID usage), then by
// logical key id. A key with neither row is named by its label.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace KeyTables {
// The name of a physical key (HID usage), or none when the key has no row.
std::optional<QString> physicalKeyName(quint32 usage);
// The name of a logical key id, or none when the key has no row.
std::optional<QString> logicalKeyName(quint64 id);
// How many rows each table has (the tables are fixed).
int physicalRowCount();
int logicalRowCount();
}  // namespace KeyTables
