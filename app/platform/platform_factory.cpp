/*
 * Keeps the process's one factory in a plain global pointer; current() throws until install() has
 * supplied one.
 */
#include "platform/platform_factory.h"

#include <stdexcept>

namespace {
PlatformFactory* g_factory = nullptr;
}

PlatformFactory& PlatformFactory::current() {
    if (!g_factory) throw std::logic_error("no platform factory is installed");
    return *g_factory;
}

void PlatformFactory::install(PlatformFactory* factory) { g_factory = factory; }
