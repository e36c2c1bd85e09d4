/*
 * Forwards the host's calls to Win32, converting texts, handles and structures at the border.
 * Every class is registered with the same system procedure, relayWindowProc, which finds the
 * host's own procedure by class atom and calls it with the current Win32Os. That object and the
 * table of procedures are shared by the whole process, so a Win32Os must exist while windows are
 * to reach the host's code. Messages travel from getMessage through translateMessage and
 * dispatchMessage back into the relay, while calls such as createWindow and destroyWindow enter it
 * directly before they return.
 */
#include "os/win32_os.h"

// windows.h first; OEMRESOURCE names the system cursors as numbers (OCR_NORMAL is IDC_ARROW's).
#define OEMRESOURCE
#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <io.h>
#include <cstdio>
#include <iostream>
#include <map>

#include "engine/kestrova_engine.h"
#include "os/win_values.h"

namespace kestrova::host {

// The pointer casts between char16_t and wchar_t texts in this code rely on equal unit sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are UTF-16");
static_assert(sizeof(Rect) == sizeof(RECT) && sizeof(Point) == sizeof(POINT));
// Message parameters and results pass between the two sets of types without conversion, so a
// narrower type would cut off pointers carried in them.
static_assert(sizeof(WParam) == sizeof(WPARAM) && sizeof(LParam) == sizeof(LPARAM) &&
              sizeof(LResult) == sizeof(LRESULT) && sizeof(Msg) == sizeof(UINT));

// Every value the host logic names must be the SDK's own.
static_assert(win::kWmDestroy == WM_DESTROY);
static_assert(win::kWmSize == WM_SIZE);
static_assert(win::kWmActivate == WM_ACTIVATE);
static_assert(win::kWmClose == WM_CLOSE);
static_assert(win::kWmQuit == WM_QUIT);
static_assert(win::kWmFontChange == WM_FONTCHANGE);
static_assert(win::kWmNcCreate == WM_NCCREATE);
static_assert(win::kWmDpiChanged == WM_DPICHANGED);
static_assert(win::kWmDwmColorizationColorChanged == WM_DWMCOLORIZATIONCOLORCHANGED);
static_assert(win::kSizeRestored == SIZE_RESTORED);
static_assert(win::kWaInactive == WA_INACTIVE && win::kWaActive == WA_ACTIVE);
static_assert(win::kCsVRedraw == CS_VREDRAW && win::kCsHRedraw == CS_HREDRAW);
static_assert(win::kWsOverlappedWindow == WS_OVERLAPPEDWINDOW);
static_assert(win::kWsVisible == WS_VISIBLE);
// IDC_ARROW itself is a pointer made by a macro and cannot be compared in a constant expression,
// so the plain number is used.
static_assert(win::kIdcArrow == OCR_NORMAL);
static_assert(win::kSwShowNormal == SW_SHOWNORMAL);
static_assert(win::kSwpNoZOrder == SWP_NOZORDER && win::kSwpNoActivate == SWP_NOACTIVATE);
static_assert(win::kMonitorDefaultToNearest == MONITOR_DEFAULTTONEAREST);
static_assert(win::kGwlpUserData == GWLP_USERDATA);
static_assert(win::kCpUtf8 == CP_UTF8);
static_assert(win::kWcErrInvalidChars == WC_ERR_INVALID_CHARS);
static_assert(win::kRrfRtRegDword == RRF_RT_REG_DWORD);
static_assert(win::kCoInitApartmentThreaded == COINIT_APARTMENTTHREADED);
static_assert(win::kAttachParentProcess == ATTACH_PARENT_PROCESS);
#if defined(_MSC_VER) && defined(NTDDI_WIN10_CO)
// SDKs before Windows 11's (and mingw-w64) do not name the immersive dark mode attribute.
static_assert(win::kDwmwaUseImmersiveDarkMode == DWMWA_USE_IMMERSIVE_DARK_MODE);
#endif

namespace {

// The system passes no context to a window procedure, so the relay finds the services here.
Win32Os* currentOs = nullptr;

// The host's own procedure of each registered class, by class atom.
std::map<ATOM, WindowProc>& classProcedures() {
    // Created on first use and shared by registration, removal and the relay.
    static std::map<ATOM, WindowProc> procedures;
    return procedures;
}

// Messages already arrive while CreateWindowExW runs, so the lookup goes by class and needs
// nothing stored on the window. Without a current Win32Os or a known class, the system's default
// handling takes over.
LRESULT CALLBACK relayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto atom = static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM));
    const auto found = classProcedures().find(atom);
    if (!currentOs || found == classProcedures().end())
        return DefWindowProcW(window, message, wparam, lparam);
    return found->second(*currentOs, window, message, wparam, lparam);
}

HWND hwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

// Borrows the string's own buffer: the pointer holds only while the text lives unchanged, which is
// enough for the call it is passed to.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

// The object constructed last receives the messages of all classes.
Win32Os::Win32Os() {
    currentOs = this;
}

Win32Os::~Win32Os() {
    // An older object that goes away must not cut off a newer one that has taken its place.
    if (currentOs == this) currentOs = nullptr;
}

// Fails when the process already has a console or the parent has none.
bool Win32Os::attachParentConsole() {
    return AttachConsole(ATTACH_PARENT_PROCESS) != 0;
}

bool Win32Os::debuggerPresent() {
    return IsDebuggerPresent() != 0;
}

bool Win32Os::allocConsole() {
    return AllocConsole() != 0;
}

// CONOUT$ names the console's screen buffer, so this needs an attached or allocated console, and
// output goes there even if it was redirected before.
bool Win32Os::reopenStandardOutputOnConsole() {
    return std::freopen("CONOUT$", "w", stdout) != nullptr;
}

bool Win32Os::reopenStandardErrorOnConsole() {
    return std::freopen("CONOUT$", "w", stderr) != nullptr;
}

// Takes the descriptor that stdout has at this moment, so a reopening of stdout has to come first
// to be included.
void Win32Os::duplicateStandardOutputTo(int descriptor) {
    _dup2(_fileno(stdout), descriptor);
}

void Win32Os::resyncStandardStreams() {
    std::ios::sync_with_stdio();
}

void Win32Os::initializeCom(std::uint32_t apartment) {
    (void)CoInitializeEx(nullptr, apartment);
}

// COM counts initializations per thread, so this belongs on the thread that called initializeCom,
// once for each successful call.
void Win32Os::uninitializeCom() {
    CoUninitialize();
}

std::optional<std::vector<std::u16string>> Win32Os::commandLineArguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return std::nullopt;
    std::vector<std::u16string> split;
    // The texts are copied because they lie in the one block that LocalFree releases below.
    for (int i = 0; i < count; ++i) split.emplace_back(reinterpret_cast<const char16_t*>(arguments[i]));
    LocalFree(arguments);
    return split;
}

int Win32Os::wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text,
                                 int length, char* out, int outSize) {
    // The last two arguments must be null for UTF-8; Windows rejects the call otherwise.
    return WideCharToMultiByte(codePage, flags, reinterpret_cast<const wchar_t*>(text), length, out, outSize,
                               nullptr, nullptr);
}

// Answers the folder without a trailing separator, so C:\Apps\host.exe gives C:\Apps. A failing
// system call gives an empty text.
std::u16string Win32Os::executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A result equal to the buffer size means that the path was cut off. The buffer then
        // doubles, from 260 to 520 to 1040 characters, until the path fits with its terminating
        // NUL.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) path.resize(slash);
    return std::u16string(reinterpret_cast<const char16_t*>(path.c_str()), path.size());
}

char16_t Win32Os::pathSeparator() {
    return u'\\';
}

bool Win32Os::registerWindowClass(const WindowClass& windowClass) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW description{};
    description.style = windowClass.style;
    // The system sees only the relay; the class's own procedure goes into the table under the
    // atom.
    description.lpfnWndProc = &relayWindowProc;
    description.cbClsExtra = 0;
    description.cbWndExtra = 0;
    description.hInstance = instance;
    // The icon comes from the executable, whereas the null instance on the next line selects a
    // system cursor.
    description.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(windowClass.iconResourceId));
    description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(windowClass.cursorId));
    // Without a background brush the system does not erase the window, so its content has to cover
    // the client area.
    description.hbrBackground = nullptr;
    description.lpszMenuName = nullptr;
    description.lpszClassName = wide(windowClass.name);
    const ATOM atom = RegisterClassW(&description);
    if (atom == 0) return false;
    // Stored before any window of the class can exist, so the relay finds the procedure from the
    // first message on.
    classProcedures()[atom] = windowClass.procedure;
    return true;
}

void Win32Os::unregisterWindowClass(const std::u16string& name) {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    // The atom is fetched first, since the name no longer leads to the class once it is
    // unregistered.
    const ATOM atom = static_cast<ATOM>(GetClassInfoExW(GetModuleHandleW(nullptr), wide(name), &description));
    // Unregistering fails while windows of the class still exist. The entry then stays, because
    // those windows need their procedure.
    if (UnregisterClassW(wide(name), GetModuleHandleW(nullptr)) && atom) classProcedures().erase(atom);
}

// The procedure receives WM_NCCREATE, with creationParameter inside its lparam, before this
// returns. A null answer means failure or that the procedure refused the creation.
WindowHandle Win32Os::createWindow(std::uint32_t exStyle, const std::u16string& className,
                                   const std::u16string& title, std::uint32_t style, int x, int y, int width,
                                   int height, WindowHandle parent, void* creationParameter) {
    return CreateWindowExW(exStyle, wide(className), wide(title), style, x, y, width, height, hwnd(parent),
                           nullptr, GetModuleHandleW(nullptr), creationParameter);
}

// The system sends WM_DESTROY during this call, and it must come from the thread that created the
// window.
void Win32Os::destroyWindow(WindowHandle window) {
    DestroyWindow(hwnd(window));
}

LResult Win32Os::defaultWindowProc(WindowHandle window, Msg message, WParam wparam, LParam lparam) {
    return DefWindowProcW(hwnd(window), message, wparam, lparam);
}

// Meaningful only for the lparam of a creation message and only while that message is handled,
// since the structure belongs to the system.
void* Win32Os::creationParameter(LParam lparam) {
    return reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
}

Rect Win32Os::rectParameter(LParam lparam) {
    const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
    return Rect{suggested->left, suggested->top, suggested->right, suggested->bottom};
}

void Win32Os::setUserData(WindowHandle window, void* data) {
    SetWindowLongPtrW(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

// Null until setUserData has run, which matters for messages that arrive before WM_NCCREATE.
void* Win32Os::userData(WindowHandle window) {
    return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd(window), GWLP_USERDATA));
}

void Win32Os::enableNonClientDpiScaling(WindowHandle window) {
    // Only Windows 10 1607 and later have it, so it is looked up at run time.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScalingProc = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    // A null address means that this system lacks the function, and the window is left as it is.
    if (enable) enable(hwnd(window));
    // Balances LoadLibraryA, which raised the library's reference count.
    FreeLibrary(user32);
}

Rect Win32Os::clientRect(WindowHandle window) {
    // Starts at zero, so a failed call answers an empty rectangle.
    RECT client{};
    GetClientRect(hwnd(window), &client);
    return Rect{client.left, client.top, client.right, client.bottom};
}

void Win32Os::moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    MoveWindow(hwnd(window), x, y, width, height, repaint ? TRUE : FALSE);
}

void Win32Os::setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t flags) {
    // The null handle stands for the top of the stacking order, so the window is raised unless
    // flags contain kSwpNoZOrder.
    SetWindowPos(hwnd(window), nullptr, x, y, width, height, flags);
}

bool Win32Os::showWindow(WindowHandle window, int command) {
    // ShowWindow answers the earlier visibility, not success, so false is no sign of failure.
    return ShowWindow(hwnd(window), command) != 0;
}

void Win32Os::setParent(WindowHandle child, WindowHandle parent) {
    SetParent(hwnd(child), hwnd(parent));
}

void Win32Os::setFocus(WindowHandle window) {
    SetFocus(hwnd(window));
}

MonitorHandle Win32Os::monitorFromPoint(Point point, std::uint32_t flags) {
    return MonitorFromPoint(POINT{point.x, point.y}, flags);
}

int Win32Os::monitorDpi(MonitorHandle monitor) {
    return engine::monitorDpi(monitor);
}

std::optional<std::uint32_t> Win32Os::readUserDword(const std::u16string& subKey,
                                                    const std::u16string& name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The flag limits the read to REG_DWORD, so a missing value and one of another type both end
    // in a status other than success.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, wide(subKey), wide(name), RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void Win32Os::setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                                 std::uint32_t size) {
    // The result is not examined, so a system that does not know the attribute just keeps its
    // usual look.
    DwmSetWindowAttribute(hwnd(window), attribute, data, size);
}

bool Win32Os::getMessage(Message& message) {
    MSG native{};
    // GetMessageW answers 0 for the quit message and -1 for an error. Both end the loop, and
    // message then stays as the caller passed it.
    if (GetMessageW(&native, nullptr, 0, 0) <= 0) return false;
    message = Message{native.hwnd,   native.message, native.wParam,
                      native.lParam, native.time,    Point{native.pt.x, native.pt.y}};
    return true;
}

// Key presses gain their character messages here. These are posted to the queue and come out of a
// later getMessage, so this is called before dispatchMessage.
void Win32Os::translateMessage(const Message& message) {
    const MSG native{hwnd(message.window),
                     message.message,
                     message.wparam,
                     message.lparam,
                     static_cast<DWORD>(message.time),
                     POINT{message.point.x, message.point.y}};
    TranslateMessage(&native);
}

// Rebuilds the system's structure field by field and hands it to the window's procedure, which is
// the relay for the host's classes.
void Win32Os::dispatchMessage(const Message& message) {
    const MSG native{hwnd(message.window),
                     message.message,
                     message.wparam,
                     message.lparam,
                     static_cast<DWORD>(message.time),
                     POINT{message.point.x, message.point.y}};
    DispatchMessageW(&native);
}

// Only marks the queue: the running handler finishes first, and a later getMessage answers false.
void Win32Os::postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

}  // namespace kestrova::host
