#pragma once

// The host's Windows services, stood in for on Qt, so that the host runs unchanged where Windows is
// not: a window is a top-level QWidget (its handle is the QWidget*), Qt's events arrive at the
// window procedure as the messages Windows would send, the current user's registry is a small
// settings file (userSettingsPath) and the message loop runs Qt's event loop.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "os/host_os.h"

class QEventLoop;
class QFileSystemWatcher;
class QObject;
class QScreen;

namespace kestrova::host {

class QtOs : public HostOs {
  public:
    QtOs();  // needs the QApplication
    ~QtOs() override;

    bool attachParentConsole() override;
    bool debuggerPresent() override;
    bool allocConsole() override;
    bool reopenStandardOutputOnConsole() override;
    bool reopenStandardErrorOnConsole() override;
    void duplicateStandardOutputTo(int descriptor) override;
    void resyncStandardStreams() override;
    void initializeCom(std::uint32_t apartment) override;
    void uninitializeCom() override;
    std::optional<std::vector<std::u16string>> commandLineArguments() override;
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

    bool getMessage(Message& message) override;
    void translateMessage(const Message& message) override;
    void dispatchMessage(const Message& message) override;
    void postQuitMessage(int exitCode) override;

    // WideCharToMultiByte for UTF-8, as Windows does it.
    static int convertUtf16ToUtf8(std::uint32_t codePage, std::uint32_t flags, const char16_t* text,
                                  int length, char* out, int outSize);
    // The settings file that stands in for the current user's registry: sections are key paths,
    // 32-bit numbers are written "name=dword:0000001f", as in a registry export.
    static QString userSettingsPath();
    static std::optional<std::uint32_t> readSettingsDword(const QString& path, const std::u16string& subKey,
                                                          const std::u16string& name);

  private:
    class EventRelay;
    struct Window {
        QPointer<QWidget> widget;
        WindowProc procedure = nullptr;
        void* userData = nullptr;
        bool destroying = false;
    };

    friend class EventRelay;
    LResult send(WindowHandle window, Msg message, WParam wparam, LParam lparam);
    QWidget* widgetFor(WindowHandle window);
    void screenChanged(WindowHandle window, QScreen* screen);
    void userSettingsChanged();

    std::map<std::u16string, WindowClass> _classes;
    std::map<WindowHandle, Window> _windows;
    std::map<WindowHandle, QPointer<QWidget>> _children;
    std::deque<Message> _posted;
    QEventLoop* _loop = nullptr;
    std::unique_ptr<EventRelay> _relay;
    std::unique_ptr<QFileSystemWatcher> _settingsWatcher;
};

}  // namespace kestrova::host
