/*
 * Plays the window system in memory for the host's tests. A created window becomes a record in
 * `windows`; send finds the record, then the procedure registered for its class, and calls it. The
 * default handling turns a close message into destruction, but the record stays, so a test can
 * look at it afterwards. getMessage is the link to Qt: while nothing is queued it runs Qt's events
 * and the test's onIdle. A class has to be registered before a window of it can be created.
 */
#include "host/fake_os.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>

#include "os/qt_os.h"
#include "os/win_values.h"

namespace kestrova::host::test {

namespace {

struct CreationRecord {
    void* parameter;
};

// Each idle round sleeps at least 1 ms, so a silent loop waits about two seconds or more before it
// counts as stalled.
constexpr int kIdleRounds = 2000;

}  // namespace

// Dead or unknown windows, and those whose class is gone, answer 0, which createWindow reads as a
// refusal.
LResult FakeOs::send(WindowHandle window, Msg message, WParam wparam, LParam lparam) {
    const auto found = windows.find(window);
    if (found == windows.end() || !found->second.alive) return 0;
    const auto procedure = _procedures.find(found->second.className);
    if (procedure == _procedures.end()) return 0;
    return procedure->second(*this, window, message, wparam, lparam);
}

void FakeOs::close(WindowHandle window) {
    send(window, win::kWmClose);
}

WindowHandle FakeOs::mainWindow() const {
    // Records made on the fly for handles never created here, such as an embedded child, have no
    // class name and are passed over. A destroyed window still counts.
    for (const auto& [handle, window] : windows)
        if (!window.className.empty()) return handle;
    return nullptr;
}

std::u16string FakeOs::registryKey(const std::u16string& subKey, const std::u16string& name) {
    return subKey + u"\\" + name;
}

int FakeOs::wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text, int length,
                                char* out, int outSize) {
    return QtOs::convertUtf16ToUtf8(codePage, flags, text, length, out, outSize);
}

bool FakeOs::registerWindowClass(const WindowClass& windowClass) {
    // A second registration under the same name fails and keeps the first procedure.
    if (!registeredClasses.insert(windowClass.name).second) return false;
    _procedures[windowClass.name] = windowClass.procedure;
    return true;
}

void FakeOs::unregisterWindowClass(const std::u16string& name) {
    registeredClasses.erase(name);
    _procedures.erase(name);
}

WindowHandle FakeOs::createWindow(std::uint32_t, const std::u16string& className, const std::u16string& title,
                                  std::uint32_t style, int x, int y, int width, int height,
                                  WindowHandle parent, void* creationParameter) {
    if (failWindowCreation || !registeredClasses.count(className)) return nullptr;
    const auto handle = reinterpret_cast<WindowHandle>(_nextHandle++);
    Window& window = windows[handle];
    window.className = className;
    window.title = title;
    window.style = style;
    window.rect = Rect{x, y, x + width, y + height};
    window.parent = parent;
    CreationRecord record{creationParameter};
    // The window has to be in `windows` by now, or send would not find it. `record` lives in this
    // stack frame, so the address in lparam holds only during this message.
    if (send(handle, win::kWmNcCreate, 0, reinterpret_cast<LParam>(&record)) == 0) {
        windows.erase(handle);
        return nullptr;
    }
    window.visible = (style & win::kWsVisible) != 0;
    return handle;
}

void FakeOs::destroyWindow(WindowHandle window) {
    const auto found = windows.find(window);
    if (found == windows.end() || !found->second.alive) return;
    // Sent while the window is still alive, because send drops messages to dead ones.
    send(window, win::kWmDestroy);
    found->second.alive = false;
    found->second.visible = false;
}

LResult FakeOs::defaultWindowProc(WindowHandle window, Msg message, WParam, LParam) {
    defaultHandled.push_back(message);
    // A 0 here would make createWindow erase the record and return null.
    if (message == win::kWmNcCreate) return 1;
    if (message == win::kWmClose) destroyWindow(window);
    return 0;
}

void* FakeOs::creationParameter(LParam lparam) {
    return reinterpret_cast<CreationRecord*>(lparam)->parameter;
}

Rect FakeOs::rectParameter(LParam lparam) {
    return *reinterpret_cast<const Rect*>(lparam);
}

void* FakeOs::userData(WindowHandle window) {
    const auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.userData;
}

Rect FakeOs::clientRect(WindowHandle window) {
    const auto found = windows.find(window);
    if (found == windows.end()) return {};
    return Rect{0, 0, found->second.rect.width(), found->second.rect.height()};
}

void FakeOs::moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    // An unknown handle gets a record here, which lets a test embed a child it never created. No
    // size message follows.
    Window& moved = windows[window];
    moved.rect = Rect{x, y, x + width, y + height};
    if (repaint) ++moved.repaints;
}

void FakeOs::setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags) {
    Window& placed = windows[window];
    placed.rect = Rect{x, y, x + width, y + height};
    placed.lastPositionFlags = flags;
}

bool FakeOs::showWindow(WindowHandle window, int command) {
    Window& shown = windows[window];
    const bool wasVisible = shown.visible;
    shown.showCommands.push_back(command);
    shown.visible = command != 0;
    return wasVisible;
}

MonitorHandle FakeOs::monitorFromPoint(Point point, std::uint32_t) {
    monitorQueried = point;
    return reinterpret_cast<MonitorHandle>(std::uintptr_t(0x2000));
}

std::optional<std::uint32_t> FakeOs::readUserDword(const std::u16string& subKey, const std::u16string& name) {
    const auto found = registry.find(registryKey(subKey, name));
    if (found == registry.end() || found->second.type != RegistryType::dword) return std::nullopt;
    return found->second.number;
}

void FakeOs::setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                                std::uint32_t size) {
    if (attribute != win::kDwmwaUseImmersiveDarkMode || size != sizeof(std::int32_t)) return;
    std::int32_t dark = 0;
    std::memcpy(&dark, data, sizeof dark);
    windows[window].darkTitleBar = dark != 0;
}

bool FakeOs::getMessage(Message& message) {
    // On a stall `message` is left untouched and the false result looks like a quit, so `stalled`
    // is what tells them apart.
    for (int round = 0; _queue.empty(); ++round) {
        if (round == kIdleRounds) {
            stalled = true;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (onIdle) onIdle(*this);
        if (_queue.empty()) QThread::msleep(1);
    }
    message = _queue.front();
    _queue.pop_front();
    return message.message != win::kWmQuit;
}

void FakeOs::dispatchMessage(const Message& message) {
    send(message.window, message.message, message.wparam, message.lparam);
}

void FakeOs::postQuitMessage(int exitCode) {
    quitCode = exitCode;
    // Queued behind whatever is waiting, so getMessage returns false only when its turn comes;
    // `quitCode` is readable at once.
    _queue.push_back(Message{nullptr, win::kWmQuit, static_cast<WParam>(exitCode), 0, 0, {}});
}

}  // namespace kestrova::host::test
