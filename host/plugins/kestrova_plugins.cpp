#include "plugins/kestrova_plugins.h"

#include <sqlite3.h>
#include <QNetworkInformation>

namespace kestrova::plugins {

void RegisterDeepLinksPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

void RegisterConnectivityPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
    // The application's connectivity listener watches QNetworkInformation; it needs a backend.
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
}

// The application saves into the downloads folder and prints through Qt itself; these plug-ins
// have no native set-up of their own beyond being in place.
void RegisterDownloadsPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

void RegisterDatabasePlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
    sqlite3_initialize();
}

void RegisterBluetoothPrinterPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

void RegisterPrintingPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

void RegisterSharePlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    engine::registerPlugin(registrar);
}

}  // namespace kestrova::plugins
