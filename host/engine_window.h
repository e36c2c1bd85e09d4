#pragma once

#include <memory>

#include "engine/kestrova_engine.h"
#include "host_window.h"

namespace kestrova::host {

// The main window as the user-interface engine's window: once created it starts the engine with
// the application library, registers the native plug-ins, takes the engine's view as its content
// and shows itself at the engine's first frame. Every message passes through the engine first.
class EngineWindow : public HostWindow {
  public:
    EngineWindow(HostOs& os, engine::EngineProperties properties);
    ~EngineWindow() override;

    LResult HandleMessage(WindowHandle window, Msg message, WParam wparam, LParam lparam) override;

  protected:
    bool OnOpened() override;
    void OnClosing() override;

  private:
    struct ControllerDeleter {
        void operator()(engine::ViewController* controller) const {
            engine::destroyViewController(controller);
        }
    };

    engine::EngineProperties _properties;
    std::unique_ptr<engine::ViewController, ControllerDeleter> _viewController;
};

}  // namespace kestrova::host
