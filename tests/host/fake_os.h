#pragma once

// A recording stand-in of the host's Windows services: windows are records, messages reach the
// registered window procedure as Windows would send them, and the registry holds typed values.
// Text conversion is the Qt stand-in's, which follows WideCharToMultiByte.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/host_os.h"

namespace kestrova::host::test {

class FakeOs : public HostOs {
  public:
    struct Window {
        std::u16string className;
        std::u16string title;
        std::uint32_t style = 0;
        Rect rect;  // for a top-level window the client area equals the window here
        WindowHandle parent = nullptr;
        void* userData = nullptr;
        bool visible = false;
        bool alive = true;
        std::optional<bool> darkTitleBar;
        std::vector<int> showCommands;
        int repaints = 0;
        std::uint32_t lastPositionFlags = 0;
    };

    enum class RegistryType { dword, text };
    struct RegistryValue {
        RegistryType type = RegistryType::dword;
        std::uint32_t number = 0;
    };

    // Set up by the tests.
    std::optional<std::vector<std::u16string>> commandLine =
        std::vector<std::u16string>{u"C:\\Kestrova\\kestrova.exe"};
    std::u16string folder = u"C:\\Kestrova";
    char16_t separator = u'\\';
    int dpi = 96;
    bool failWindowCreation = false;
    std::map<std::u16string, RegistryValue> registry;  // "subkey\name"
    // Runs when the message queue is empty; without one, or when it posts nothing for a while, the
    // loop ends as if the quit message had come and `stalled` is set.
    std::function<void(FakeOs&)> onIdle;

    // Recorded.
    std::map<WindowHandle, Window> windows;
    std::set<std::u16string> registeredClasses;
    WindowHandle focus = nullptr;
    std::optional<int> quitCode;
    std::vector<Msg> defaultHandled;
    std::optional<Point> monitorQueried;
    int comInitialised = 0;
    int comUninitialised = 0;
    bool stalled = false;

    // Sends a message to a window as the system would.
    LResult send(WindowHandle window, Msg message, WParam wparam = 0, LParam lparam = 0);
    // The user closes the window (WM_CLOSE, whose default handling destroys it).
    void close(WindowHandle window);
    // The only top-level window created so far, or null.
    WindowHandle mainWindow() const;
    Window& window(WindowHandle handle) { return windows[handle]; }
    static std::u16string registryKey(const std::u16string& subKey, const std::u16string& name);

    bool attachParentConsole() override { return true; }
    bool debuggerPresent() override { return false; }
    bool allocConsole() override { return false; }
    bool reopenStandardOutputOnConsole() override { return false; }
    bool reopenStandardErrorOnConsole() override { return false; }
    void duplicateStandardOutputTo(int) override {}
    void resyncStandardStreams() override {}
    void initializeCom(std::uint32_t) override { ++comInitialised; }
    void uninitializeCom() override { ++comUninitialised; }
    std::optional<std::vector<std::u16string>> commandLineArguments() override { return commandLine; }
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text, int length,
                            char* out, int outSize) override;
    std::u16string executableFolder() override { return folder; }
    char16_t pathSeparator() override { return separator; }

    bool registerWindowClass(const WindowClass& windowClass) override;
    void unregisterWindowClass(const std::u16string& name) override;
    WindowHandle createWindow(std::uint32_t exStyle, const std::u16string& className,
                              const std::u16string& title, std::uint32_t style, int x, int y, int width,
                              int height, WindowHandle parent, void* creationParameter) override;
    void destroyWindow(WindowHandle window) override;
    LResult defaultWindowProc(WindowHandle window, Msg message, WParam wparam, LParam lparam) override;
    void* creationParameter(LParam lparam) override;
    Rect rectParameter(LParam lparam) override;
    void setUserData(WindowHandle window, void* data) override { windows[window].userData = data; }
    void* userData(WindowHandle window) override;
    void enableNonClientDpiScaling(WindowHandle) override {}
    Rect clientRect(WindowHandle window) override;
    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) override;
    void setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags) override;
    bool showWindow(WindowHandle window, int command) override;
    void setParent(WindowHandle child, WindowHandle parent) override { windows[child].parent = parent; }
    void setFocus(WindowHandle window) override { focus = window; }
    MonitorHandle monitorFromPoint(Point point, std::uint32_t flags) override;
    int monitorDpi(MonitorHandle) override { return dpi; }
    std::optional<std::uint32_t> readUserDword(const std::u16string& subKey,
                                               const std::u16string& name) override;
    void setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                            std::uint32_t size) override;

    bool getMessage(Message& message) override;
    void translateMessage(const Message&) override {}
    void dispatchMessage(const Message& message) override;
    void postQuitMessage(int exitCode) override;

  private:
    std::map<std::u16string, WindowProc> _procedures;
    std::deque<Message> _queue;
    std::uintptr_t _nextHandle = 0x1000;
};

}  // namespace kestrova::host::test
