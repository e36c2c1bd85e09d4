/*
 * Registers the native plug-ins by walking a fixed table: for each entry it fetches the registrar
 * kept under the entry's name and hands it to the entry's function.
 */
#include "register_native_plugins.h"

#include "plugins/kestrova_plugins.h"

namespace kestrova::host {

namespace {

struct NativePlugin {
    const char* registrationName;
    void (*registerWith)(engine::PluginRegistrar*);
};

// Array order is registration order. Each name is the key passed to registrarForPlugin, so it must
// stay paired with its own function.
const NativePlugin kNativePlugins[] = {
    {"deep_links", &plugins::RegisterDeepLinksPlugin},
    {"connectivity", &plugins::RegisterConnectivityPlugin},
    {"downloads", &plugins::RegisterDownloadsPlugin},
    {"database", &plugins::RegisterDatabasePlugin},
    {"bluetooth_printer", &plugins::RegisterBluetoothPrinterPlugin},
    {"printing", &plugins::RegisterPrintingPlugin},
    {"share", &plugins::RegisterSharePlugin},
    {"url_launcher", &plugins::RegisterUrlLauncherPlugin},
};

}  // namespace

void RegisterNativePlugins(engine::PluginRegistry* registry) {
    for (const NativePlugin& plugin : kNativePlugins)
        plugin.registerWith(engine::registrarForPlugin(registry, plugin.registrationName));
}

}  // namespace kestrova::host
