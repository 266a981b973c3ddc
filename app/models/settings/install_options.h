#pragma once
// The install window's shortcut choices as the core offers them (`install_install_options`, a
// JSON object with the members "STARTMENUSHORTCUTS" and "DESKTOPSHORTCUTS").

#include <QString>
#include <utility>

// The start-menu and desktop shortcut choices: each on unless its member reads "0". A text that
// is empty (none chosen yet) turns both on; one that is not a JSON object too, logged.
std::pair<bool, bool> readInstallOptions(const QString& optionsJson);
