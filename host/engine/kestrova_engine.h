#pragma once

// The user-interface engine library, as the host sees it: plain C++ with opaque handles, so that
// the host's Windows side compiles without Qt. The engine runs on Qt Widgets; it loads the
// application library and starts its entry point (see app_entry_point.h).
//
// Native handles: on Windows a window is an HWND and a monitor an HMONITOR; on the Qt stand-in a
// window is the QWidget* and a monitor the QScreen*.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(KESTROVA_ENGINE_BUILD)
#define KESTROVA_ENGINE_API __declspec(dllexport)
#else
#define KESTROVA_ENGINE_API __declspec(dllimport)
#endif
#else
#define KESTROVA_ENGINE_API __attribute__((visibility("default")))
#endif

namespace kestrova::engine {

// What the engine is started with, in this order.
struct EngineProperties {
    std::u16string assetsPath;
    std::u16string icuDataPath;
    std::u16string applicationLibraryPath;
    std::string entryPointName;  // empty: the application library's default entry point
    std::vector<std::string> entryPointArguments;
    std::int32_t gpuPreference = 0;
    std::int32_t uiThreadPolicy = 0;
};

struct ViewController;
struct Engine;
struct View;
struct PluginRegistry;
struct PluginRegistrar;

using NativeWindow = void*;
using NativeMonitor = void*;
using FrameCallback = void (*)(void* userData);

// Creates the engine and its view (width x height physical pixels), loads the application library
// and starts its entry point with the entry-point arguments. Null when any of it fails.
KESTROVA_ENGINE_API ViewController* createViewController(int width, int height,
                                                         const EngineProperties& properties);
// Shuts the engine down and destroys its view.
KESTROVA_ENGINE_API void destroyViewController(ViewController* controller);
KESTROVA_ENGINE_API Engine* controllerEngine(ViewController* controller);
KESTROVA_ENGINE_API View* controllerView(ViewController* controller);
KESTROVA_ENGINE_API NativeWindow viewNativeWindow(View* view);
// Offers a message of the top-level window; a result means the engine handled it.
KESTROVA_ENGINE_API std::optional<std::intptr_t> handleTopLevelMessage(ViewController* controller,
                                                                       NativeWindow window,
                                                                       std::uint32_t message,
                                                                       std::uintptr_t wparam,
                                                                       std::intptr_t lparam);
KESTROVA_ENGINE_API void reloadSystemFonts(Engine* engine);
// Calls `callback` once, after the engine's next frame.
KESTROVA_ENGINE_API void setNextFrameCallback(Engine* engine, FrameCallback callback, void* userData);
KESTROVA_ENGINE_API void forceRedraw(ViewController* controller);
KESTROVA_ENGINE_API PluginRegistry* pluginRegistry(Engine* engine);
KESTROVA_ENGINE_API PluginRegistrar* registrarForPlugin(PluginRegistry* registry, const char* pluginName);
// Called by a plug-in's registration function: the plug-in is in place.
KESTROVA_ENGINE_API void registerPlugin(PluginRegistrar* registrar);
// Names of the registered plug-ins, in the order of their registration.
KESTROVA_ENGINE_API std::vector<std::string> registeredPlugins(PluginRegistry* registry);
KESTROVA_ENGINE_API int monitorDpi(NativeMonitor monitor);
// Re-synchronises the engine's own output streams after the host attached a console.
KESTROVA_ENGINE_API void resyncOutputStreams();

}  // namespace kestrova::engine
