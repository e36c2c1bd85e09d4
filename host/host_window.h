#pragma once

#include <string>

#include "os/host_os.h"

namespace kestrova::host {

// The host's main window: a plain top-level window, created scaled to its monitor's DPI, that
// follows the user's light or dark title bar, keeps its one child content window filling the
// client area and focused, and can end the message loop when it is destroyed.
class HostWindow {
  public:
    explicit HostWindow(HostOs& os);
    virtual ~HostWindow();

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Every message of the window arrives here (through StaticWindowProc).
    virtual LResult HandleMessage(WindowHandle window, Msg message, WParam wparam, LParam lparam);

    // Origin and size are in logical pixels. True when the window exists and OnOpened succeeded;
    // the window starts hidden.
    bool Open(const std::u16string& title, Point origin, Size size);
    void Close();
    Rect ClientRect();
    void EmbedChild(WindowHandle content);
    void SetQuitWhenClosed(bool quitWhenClosed);
    // Shows the window normally; answers whether it was visible before.
    bool Reveal();
    void ApplySystemTheme(WindowHandle window);

    static LResult StaticWindowProc(HostOs& os, WindowHandle window, Msg message, WParam wparam,
                                    LParam lparam);

  protected:
    virtual bool OnOpened();
    virtual void OnClosing();

    HostOs& os() { return _os; }

  private:
    HostOs& _os;
    bool _quitWhenClosed = false;
    WindowHandle _windowHandle = nullptr;
    WindowHandle _childHandle = nullptr;
};

}  // namespace kestrova::host
