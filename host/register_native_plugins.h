#pragma once

#include "engine/kestrova_engine.h"

namespace kestrova::host {

// Registers the eight native plug-ins with the engine's plug-in registry, in their fixed order.
void RegisterNativePlugins(engine::PluginRegistry* registry);

}  // namespace kestrova::host
