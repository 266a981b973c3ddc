/*
 * Creates a temporary folder and points KESTRINE_DEVCORE_DIR at it; the folder lasts as long as
 * the returned object.
 */
#include "test_env.h"

namespace testenv {

std::unique_ptr<QTemporaryDir> freshDevcoreState() {
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("KESTRINE_DEVCORE_DIR", dir->path().toUtf8());
    return dir;
}

}  // namespace testenv
