#pragma once

// The host's native plug-ins, one registration function each. The host hands each one the
// registrar that the engine keeps under the plug-in's name (kestrova::host::RegisterNativePlugins).

#include "engine/kestrova_engine.h"

#if defined(_WIN32)
#if defined(KESTROVA_PLUGINS_BUILD)
#define KESTROVA_PLUGINS_API __declspec(dllexport)
#else
#define KESTROVA_PLUGINS_API __declspec(dllimport)
#endif
#else
#define KESTROVA_PLUGINS_API __attribute__((visibility("default")))
#endif

namespace kestrova::plugins {

KESTROVA_PLUGINS_API void RegisterDeepLinksPlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterConnectivityPlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterDownloadsPlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterDatabasePlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterBluetoothPrinterPlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterPrintingPlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterSharePlugin(engine::PluginRegistrar* registrar);
KESTROVA_PLUGINS_API void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace kestrova::plugins
