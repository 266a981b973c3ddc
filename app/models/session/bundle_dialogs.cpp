/*
 * Keeps one maker for the whole process, which the interface installs, and builds each bundle's
 * dialogs through it; `make` refuses when no maker is installed.
 */
#include "models/session/bundle_dialogs.h"

#include <stdexcept>

namespace {
BundleDialogs::Maker& maker() {
    static BundleDialogs::Maker m;
    return m;
}
}  // namespace

std::unique_ptr<BundleDialogs> BundleDialogs::make(WindowContext& context) {
    if (!maker()) throw std::logic_error("no interface installed the bundle dialogs");
    return maker()(context);
}

void BundleDialogs::installMaker(Maker m) { maker() = std::move(m); }
