/*
 * Keeps one process-wide maker in a function-local static, which make calls when one is installed.
 */
#include "models/files/file_dialogs.h"

namespace {
FileDialogs::Maker& maker() {
    static FileDialogs::Maker m;
    return m;
}
}  // namespace

void FileDialogs::installMaker(Maker m) { maker() = std::move(m); }

std::shared_ptr<FileDialogs> FileDialogs::make() { return maker() ? maker()() : nullptr; }
