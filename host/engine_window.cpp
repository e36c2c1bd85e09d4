/*
 * Ties the engine's lifetime to that of the native window. Opening the window creates the
 * controller, embeds its view and requests a frame, and that frame's callback reveals the window.
 * Messages go to the engine while a controller exists and otherwise straight to the base class.
 * Closing drops the controller before the base class destroys the native window.
 */
#include "engine_window.h"

#include <utility>

#include "os/win_values.h"
#include "register_native_plugins.h"

namespace kestrova::host {

EngineWindow::EngineWindow(HostOs& os, engine::EngineProperties properties)
    : HostWindow(os), _properties(std::move(properties)) {}

// When the base destructor runs Close, OnClosing no longer reaches this class, so the controller
// is released here.
EngineWindow::~EngineWindow() {
    _viewController.reset();
}

bool EngineWindow::OnOpened() {
    if (!HostWindow::OnOpened()) return false;

    const Rect frame = ClientRect();
    _viewController.reset(engine::createViewController(frame.width(), frame.height(), _properties));
    engine::Engine* engine = engine::controllerEngine(_viewController.get());
    engine::View* view = engine::controllerView(_viewController.get());
    // Both accessors pass a null controller on as null, so this one test also covers a failed
    // createViewController.
    if (!engine || !view) return false;

    RegisterNativePlugins(engine::pluginRegistry(engine));
    EmbedChild(engine::viewNativeWindow(view));
    // Destroying the controller clears pending callbacks, so the raw pointer to this window is not
    // used after that.
    engine::setNextFrameCallback(
        engine, [](void* window) { static_cast<EngineWindow*>(window)->Reveal(); }, this);
    engine::forceRedraw(_viewController.get());
    return true;
}

LResult EngineWindow::HandleMessage(WindowHandle window, Msg message, WParam wparam, LParam lparam) {
    if (_viewController) {
        const std::optional<LResult> result =
            engine::handleTopLevelMessage(_viewController.get(), window, message, wparam, lparam);
        if (result) return *result;
    }
    if (message == win::kWmFontChange && _viewController)
        engine::reloadSystemFonts(engine::controllerEngine(_viewController.get()));
    return HostWindow::HandleMessage(window, message, wparam, lparam);
}

void EngineWindow::OnClosing() {
    // Released first, so that messages sent while the engine shuts down find no controller.
    auto controller = std::move(_viewController);
    controller.reset();
}

}  // namespace kestrova::host
