// Do-nothing definitions of the engine's and the plug-ins' functions, so that the Windows host can
// be linked by the cross-compile check without a Windows build of Qt. Never shipped.
#include "engine/kestrova_engine.h"
#include "plugins/kestrova_plugins.h"

namespace kestrova::engine {
// Null is the answer for a failed start, so EngineWindow::OnOpened gives up before it reaches the
// plug-ins and HostMain ends with 1. Each signature here has to match its header: with other
// parameter types the definition would be a separate overload and the declared function would stay
// unresolved at link time.
ViewController* createViewController(int, int, const EngineProperties&) {
    return nullptr;
}
void destroyViewController(ViewController*) {}
Engine* controllerEngine(ViewController*) {
    return nullptr;
}
View* controllerView(ViewController*) {
    return nullptr;
}
NativeWindow viewNativeWindow(View*) {
    return nullptr;
}
// No result means "not handled", which sends the message on to HostWindow::HandleMessage.
std::optional<std::intptr_t> handleTopLevelMessage(ViewController*, NativeWindow, std::uint32_t,
                                                   std::uintptr_t, std::intptr_t) {
    return std::nullopt;
}
void reloadSystemFonts(Engine*) {}
void setNextFrameCallback(Engine*, FrameCallback, void*) {}
void forceRedraw(ViewController*) {}
PluginRegistry* pluginRegistry(Engine*) {
    return nullptr;
}
PluginRegistrar* registrarForPlugin(PluginRegistry*, const char*) {
    return nullptr;
}
void registerPlugin(PluginRegistrar*) {}
std::vector<std::string> registeredPlugins(PluginRegistry*) {
    return {};
}
// 96 is the DPI that HostWindow::Open divides by, so the scale is 1.0 and 1280 x 720 stays 1280 x
// 720.
int monitorDpi(NativeMonitor) {
    return 96;
}
void resyncOutputStreams() {}
}  // namespace kestrova::engine

namespace kestrova::plugins {
void RegisterDeepLinksPlugin(engine::PluginRegistrar*) {}
void RegisterConnectivityPlugin(engine::PluginRegistrar*) {}
void RegisterDownloadsPlugin(engine::PluginRegistrar*) {}
void RegisterDatabasePlugin(engine::PluginRegistrar*) {}
void RegisterBluetoothPrinterPlugin(engine::PluginRegistrar*) {}
void RegisterPrintingPlugin(engine::PluginRegistrar*) {}
void RegisterSharePlugin(engine::PluginRegistrar*) {}
void RegisterUrlLauncherPlugin(engine::PluginRegistrar*) {}
}  // namespace kestrova::plugins
