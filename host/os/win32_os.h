/*
 * Declares the Windows side of HostOs: console and COM set-up, command line and text conversion,
 * windows, monitors, the registry and the message loop, reached by callers through the base class.
 * The class declares no data members, so what must last between calls lives in Windows or with the
 * caller. Calls depend on one another as in Win32: a window class is registered before a window is
 * created from it, and its windows are gone before it is unregistered.
 */
#pragma once

// The host's Windows services, as the Win32 calls themselves. Built only for Windows.

#include "os/host_os.h"

namespace kestrova::host {

class Win32Os : public HostOs {
  public:
    Win32Os();
    ~Win32Os() override;

    bool attachParentConsole() override;
    bool debuggerPresent() override;
    bool allocConsole() override;
    bool reopenStandardOutputOnConsole() override;
    bool reopenStandardErrorOnConsole() override;
    void duplicateStandardOutputTo(int descriptor) override;
    void resyncStandardStreams() override;
    // COM counts initialisations per thread, so a successful one must be paired with
    // uninitializeCom on the same thread.
    void initializeCom(std::uint32_t apartment) override;
    void uninitializeCom() override;
    std::optional<std::vector<std::u16string>> commandLineArguments() override;
    // As in Win32, an outSize of 0 writes nothing and returns the size needed; a length of -1
    // reads up to the terminating null and counts it.
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text, int length,
                            char* out, int outSize) override;
    std::u16string executableFolder() override;
    char16_t pathSeparator() override;

    bool registerWindowClass(const WindowClass& windowClass) override;
    void unregisterWindowClass(const std::u16string& name) override;
    WindowHandle createWindow(std::uint32_t exStyle, const std::u16string& className,
                              const std::u16string& title, std::uint32_t style, int x, int y, int width,
                              int height, WindowHandle parent, void* creationParameter) override;
    void destroyWindow(WindowHandle window) override;
    LResult defaultWindowProc(WindowHandle window, Msg message, WParam wparam, LParam lparam) override;
    // Meaningful only for the lparam of a creation message such as WM_NCCREATE, which carries the
    // pointer given to createWindow.
    void* creationParameter(LParam lparam) override;
    Rect rectParameter(LParam lparam) override;
    void setUserData(WindowHandle window, void* data) override;
    void* userData(WindowHandle window) override;
    void enableNonClientDpiScaling(WindowHandle window) override;
    Rect clientRect(WindowHandle window) override;
    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) override;
    void setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags) override;
    bool showWindow(WindowHandle window, int command) override;
    void setParent(WindowHandle child, WindowHandle parent) override;
    void setFocus(WindowHandle window) override;
    MonitorHandle monitorFromPoint(Point point, std::uint32_t flags) override;
    int monitorDpi(MonitorHandle monitor) override;
    std::optional<std::uint32_t> readUserDword(const std::u16string& subKey,
                                               const std::u16string& name) override;
    void setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                            std::uint32_t size) override;

    // GetMessage reports WM_QUIT, which postQuitMessage requests, as false; a message loop ends on
    // that.
    bool getMessage(Message& message) override;
    void translateMessage(const Message& message) override;
    void dispatchMessage(const Message& message) override;
    void postQuitMessage(int exitCode) override;
};

}  // namespace kestrova::host
