/*
 * Wraps one native top-level window in an object and routes its messages to virtual methods. Open
 * registers the shared window class if needed, creates the window with the object as creation
 * parameter and then calls OnOpened. StaticWindowProc stores that object in the window's user data
 * and finds it there for later messages. Close calls OnClosing first, so derived classes can
 * release their content while the native window still exists. The live count and the registration
 * flag are shared by all HostWindow objects.
 */
#include "host_window.h"

#include "os/win_values.h"

namespace kestrova::host {

namespace {

constexpr char16_t kWindowClassName[] = u"KESTROVA_HOST_WINDOW";
constexpr char16_t kPersonalizeKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr char16_t kLightThemeValue[] = u"AppsUseLightTheme";

// The number of HostWindow objects alive; the window class is released with the last one.
int liveWindowCount = 0;

class WindowClassRegistry {
  public:
    static WindowClassRegistry& instance() {
        static WindowClassRegistry registry;
        return registry;
    }
    bool registered = false;
};

}  // namespace

HostWindow::HostWindow(HostOs& os) : _os(os) {
    ++liveWindowCount;
}

HostWindow::~HostWindow() {
    // Counted down before Close, which releases the window class only when it sees a count of 0.
    --liveWindowCount;
    Close();
}

bool HostWindow::Open(const std::u16string& title, Point origin, Size size) {
    // Reopening replaces the earlier window; this object is still counted, so the class stays
    // registered.
    Close();

    auto& registry = WindowClassRegistry::instance();
    if (!registry.registered) {
        // A failed registration shows as a failed creation below.
        _os.registerWindowClass({kWindowClassName, win::kCsHRedraw | win::kCsVRedraw,
                                 &HostWindow::StaticWindowProc, win::kAppIconResourceId, win::kIdcArrow});
        registry.registered = true;
    }

    const MonitorHandle monitor = _os.monitorFromPoint(origin, win::kMonitorDefaultToNearest);
    const double scale = _os.monitorDpi(monitor) / 96.0;
    // The cast truncates: at 120 DPI the scale is 1.25, so 1280 becomes 1600 and an origin of 10
    // becomes 12, not 12.5.
    const auto scaled = [scale](std::int32_t logical) { return static_cast<int>(logical * scale); };

    const WindowHandle window =
        _os.createWindow(0, kWindowClassName, title, win::kWsOverlappedWindow, scaled(origin.x),
                         scaled(origin.y), scaled(size.width), scaled(size.height), nullptr, this);
    if (!window) return false;

    ApplySystemTheme(window);
    // If OnOpened fails, the hidden window remains until Close or the destructor removes it.
    return OnOpened();
}

LResult HostWindow::StaticWindowProc(HostOs& os, WindowHandle window, Msg message, WParam wparam,
                                     LParam lparam) {
    // Messages that arrive before this one find no user data and get the default handling.
    if (message == win::kWmNcCreate) {
        auto* that = static_cast<HostWindow*>(os.creationParameter(lparam));
        os.setUserData(window, that);
        os.enableNonClientDpiScaling(window);
        // The handle is stored here, not after createWindow returns, so that handlers running
        // during creation can already use it.
        if (that) that->_windowHandle = window;
    } else if (auto* that = static_cast<HostWindow*>(os.userData(window))) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return os.defaultWindowProc(window, message, wparam, lparam);
}

LResult HostWindow::HandleMessage(WindowHandle window, Msg message, WParam wparam, LParam lparam) {
    switch (message) {
        case win::kWmDestroy:
            // Cleared first so that Close does not destroy the window a second time. When Close
            // itself started the destruction, this nested call runs OnClosing again, so overrides
            // must tolerate repeated calls.
            _windowHandle = nullptr;
            Close();
            if (_quitWhenClosed) _os.postQuitMessage(0);
            return 0;
        case win::kWmDpiChanged: {
            // The system suggests a rectangle that fits the new DPI; the flags keep stacking order
            // and activation as they are.
            const Rect suggested = _os.rectParameter(lparam);
            _os.setWindowPos(window, suggested.left, suggested.top, suggested.width(), suggested.height(),
                             win::kSwpNoZOrder | win::kSwpNoActivate);
            return 0;
        }
        case win::kWmSize:
            // Size messages can arrive before EmbedChild has set a child.
            if (_childHandle) {
                const Rect client = ClientRect();
                _os.moveWindow(_childHandle, client.left, client.top, client.width(), client.height(), true);
            }
            return 0;
        case win::kWmActivate:
            // Activation gives the focus to the top-level window, so it is passed on for the
            // content to receive the keyboard.
            if (_childHandle) _os.setFocus(_childHandle);
            return 0;
        case win::kWmDwmColorizationColorChanged:
            ApplySystemTheme(window);
            return 0;
        default:
            return _os.defaultWindowProc(window, message, wparam, lparam);
    }
}

void HostWindow::Close() {
    OnClosing();
    if (_windowHandle) {
        _os.destroyWindow(_windowHandle);
        _windowHandle = nullptr;
    }
    auto& registry = WindowClassRegistry::instance();
    if (liveWindowCount == 0 && registry.registered) {
        _os.unregisterWindowClass(kWindowClassName);
        registry.registered = false;
    }
}

Rect HostWindow::ClientRect() {
    return _os.clientRect(_windowHandle);
}

void HostWindow::EmbedChild(WindowHandle content) {
    _childHandle = content;
    // The parent is set before the move because a child's position is relative to its parent's
    // client area.
    _os.setParent(content, _windowHandle);
    const Rect client = ClientRect();
    _os.moveWindow(content, client.left, client.top, client.width(), client.height(), true);
    _os.setFocus(content);
}

void HostWindow::SetQuitWhenClosed(bool quitWhenClosed) {
    _quitWhenClosed = quitWhenClosed;
}

bool HostWindow::Reveal() {
    return _os.showWindow(_windowHandle, win::kSwShowNormal);
}

void HostWindow::ApplySystemTheme(WindowHandle window) {
    const std::optional<std::uint32_t> lightTheme = _os.readUserDword(kPersonalizeKey, kLightThemeValue);
    // Without the setting the title bar keeps its current look. A value of 0 means dark, so the
    // flag is inverted: 0 gives 1, and 1 gives 0.
    if (!lightTheme) return;
    const std::int32_t dark = *lightTheme == 0 ? 1 : 0;  // a Win32 BOOL
    _os.setWindowAttribute(window, win::kDwmwaUseImmersiveDarkMode, &dark, sizeof dark);
}

bool HostWindow::OnOpened() {
    return true;
}

void HostWindow::OnClosing() {}

}  // namespace kestrova::host
