#pragma once

// The Windows services that the host uses, behind one small interface, so that the host's logic is
// plain C++ and runs unchanged on Windows (win32_os), on the Qt stand-in for other systems (qt_os)
// and against the recording fake of the tests. Handles, messages and parameters keep the shapes of
// their Win32 counterparts (HWND, UINT, WPARAM, LPARAM, LRESULT).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::host {

using WindowHandle = void*;
using MonitorHandle = void*;
using Msg = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

class HostOs;

// A window procedure. The system calls it with itself, so the procedure reaches the same services.
using WindowProc = LResult (*)(HostOs& os, WindowHandle window, Msg message, WParam wparam, LParam lparam);

struct WindowClass {
    std::u16string name;
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
    int iconResourceId = 0;  // an icon resource of the executable
    int cursorId = 0;        // a system cursor
};

struct Message {
    WindowHandle window = nullptr;
    Msg message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint32_t time = 0;
    Point point;
};

class HostOs {
  public:
    virtual ~HostOs() = default;

    // Process: console, COM, command line, text conversion, where the executable lies.
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual bool allocConsole() = 0;
    virtual bool reopenStandardOutputOnConsole() = 0;
    virtual bool reopenStandardErrorOnConsole() = 0;
    // Makes `descriptor` a duplicate of standard output's descriptor.
    virtual void duplicateStandardOutputTo(int descriptor) = 0;
    virtual void resyncStandardStreams() = 0;
    virtual void initializeCom(std::uint32_t apartment) = 0;
    virtual void uninitializeCom() = 0;
    // The process's command line split by the system's parser, program path first; none when the
    // parser fails.
    virtual std::optional<std::vector<std::u16string>> commandLineArguments() = 0;
    // WideCharToMultiByte: `length` -1 means up to and including the terminating NUL; with
    // `outSize` 0 it answers the size needed; 0 means failure.
    virtual int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text,
                                    int length, char* out, int outSize) = 0;
    virtual std::u16string executableFolder() = 0;
    virtual char16_t pathSeparator() = 0;

    // Window classes and windows.
    virtual bool registerWindowClass(const WindowClass& windowClass) = 0;
    virtual void unregisterWindowClass(const std::u16string& name) = 0;
    virtual WindowHandle createWindow(std::uint32_t exStyle, const std::u16string& className,
                                      const std::u16string& title, std::uint32_t style, int x, int y,
                                      int width, int height, WindowHandle parent,
                                      void* creationParameter) = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual LResult defaultWindowProc(WindowHandle window, Msg message, WParam wparam, LParam lparam) = 0;
    // The creation parameter carried by the lparam of WM_NCCREATE.
    virtual void* creationParameter(LParam lparam) = 0;
    // The rectangle that the lparam of WM_DPICHANGED points at.
    virtual Rect rectParameter(LParam lparam) = 0;
    virtual void setUserData(WindowHandle window, void* data) = 0;
    virtual void* userData(WindowHandle window) = 0;
    // Calls EnableNonClientDpiScaling for the window when the system has it.
    virtual void enableNonClientDpiScaling(WindowHandle window) = 0;
    virtual Rect clientRect(WindowHandle window) = 0;
    virtual void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) = 0;
    virtual void setWindowPos(WindowHandle window, int x, int y, int width, int height,
                              std::uint32_t flags) = 0;
    // Answers whether the window was visible before.
    virtual bool showWindow(WindowHandle window, int command) = 0;
    virtual void setParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void setFocus(WindowHandle window) = 0;

    // Monitors and DPI. The real systems answer the DPI through the engine library.
    virtual MonitorHandle monitorFromPoint(Point point, std::uint32_t flags) = 0;
    virtual int monitorDpi(MonitorHandle monitor) = 0;

    // The current user's settings (the registry under HKEY_CURRENT_USER): a value read as a 32-bit
    // number, none when it is missing or of another type.
    virtual std::optional<std::uint32_t> readUserDword(const std::u16string& subKey,
                                                       const std::u16string& name) = 0;
    virtual void setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                                    std::uint32_t size) = 0;

    // The thread's message loop. getMessage answers false for the quit message.
    virtual bool getMessage(Message& message) = 0;
    virtual void translateMessage(const Message& message) = 0;
    virtual void dispatchMessage(const Message& message) = 0;
    virtual void postQuitMessage(int exitCode) = 0;
};

}  // namespace kestrova::host
