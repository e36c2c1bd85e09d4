/*
 * Carries out the host's window, message, settings and process calls with Qt. createWindow builds
 * a QWidget, records it with its class's procedure in _windows and attaches the relay, which turns
 * Qt events into messages and hands them to that procedure through send. These calls are
 * synchronous and run inside Qt's event processing, while the queue that getMessage reads takes
 * only what postQuitMessage puts there. Coordinates are physical pixels at the interface and are
 * converted by the device pixel ratio on the way to and from widgets. Settings come from a text
 * file whose changes are announced to the windows.
 */
#include "os/qt_os.h"

#include <unistd.h>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <cstring>
#include <iostream>

#include "engine/kestrova_engine.h"
#include "os/win_values.h"

namespace kestrova::host {

namespace {

// What the lparam of WM_NCCREATE points at.
struct CreationRecord {
    // createWindow keeps this on its stack, so the pointer in the lparam is good only while
    // WM_NCCREATE is being handled.
    void* parameter = nullptr;
};

// Packs two 16-bit halves as Windows does: a client area of 800 by 600 gives 0x02580320, with the
// height 0x0258 above the width 0x0320. Higher bits of either number are cut off.
LParam makeLParam(int low, int high) {
    return static_cast<LParam>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                               static_cast<std::uint32_t>(low & 0xFFFF));
}

// Without a widget the primary screen decides, and without any screen the ratio is 1.
qreal ratioOf(const QWidget* widget) {
    if (widget) return widget->devicePixelRatioF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Windows works in physical pixels, Qt widgets in device-independent ones.
QRect toLogical(int x, int y, int width, int height, qreal ratio) {
    // Each number is rounded on its own: at a ratio of 1.5, x 300 becomes 200 and width 1201
    // becomes 801.
    return QRect(qRound(x / ratio), qRound(y / ratio), qRound(width / ratio), qRound(height / ratio));
}

// Reads the "dword:" form as hexadecimal, so "dword:0000001f" gives 31. More than eight digits
// would not fit 32 bits and count as no value, as do an empty number and text that does not parse.
std::optional<std::uint32_t> parseDword(const QString& value) {
    static const QString prefix = QStringLiteral("dword:");
    if (!value.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
    const QString digits = value.mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

}  // namespace

// Turns the Qt events of the host's top-level windows into the messages Windows would send.
class QtOs::EventRelay : public QObject {
  public:
    explicit EventRelay(QtOs& os) : _os(os) {}

    // Answering false lets Qt go on handling the event, so the widget still resizes and activates
    // normally; only Close is kept from it. Objects that are not in _windows pass through
    // untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        const WindowHandle window = widget;
        if (!widget || !_os._windows.count(window)) return false;
        switch (event->type()) {
            case QEvent::Resize: {
                // The size is taken from clientRect rather than from the event because the message
                // carries physical pixels.
                const Rect client = _os.clientRect(window);
                _os.send(window, win::kWmSize, win::kSizeRestored,
                         makeLParam(client.width(), client.height()));
                return false;
            }
            case QEvent::WindowActivate:
                _os.send(window, win::kWmActivate, win::kWaActive, 0);
                return false;
            case QEvent::WindowDeactivate:
                _os.send(window, win::kWmActivate, win::kWaInactive, 0);
                return false;
            case QEvent::Close:
                // As on Windows, closing asks the window; the default handling destroys it.
                event->ignore();
                // The procedure may destroy the window here through defaultWindowProc.
                // destroyWindow deletes the widget later, so it still exists when this filter
                // returns.
                _os.send(window, win::kWmClose, 0, 0);
                return true;
            case QEvent::ApplicationFontChange:
                _os.send(window, win::kWmFontChange, 0, 0);
                return false;
            case QEvent::ThemeChange:
                _os.send(window, win::kWmDwmColorizationColorChanged, 0, 0);
                return false;
            default:
                return false;
        }
    }

  private:
    QtOs& _os;
};

// The relay is also the context object of the connections, so they end with it and no lambda runs
// on a destroyed QtOs through them.
QtOs::QtOs()
    : _relay(std::make_unique<EventRelay>(*this)), _settingsWatcher(std::make_unique<QFileSystemWatcher>()) {
    // Only an existing file can be watched, hence the check before addPath.
    if (QFile::exists(userSettingsPath())) _settingsWatcher->addPath(userSettingsPath());
    QObject::connect(_settingsWatcher.get(), &QFileSystemWatcher::fileChanged, _relay.get(),
                     [this] { userSettingsChanged(); });
}

QtOs::~QtOs() {
    // Deleting a parent widget deletes its children too. The QPointer of such a child is then
    // null, and deleting null does nothing. The windows get no WM_DESTROY on this path.
    for (auto& [handle, window] : _windows) delete window.widget.data();
    _windows.clear();
    // Windows destroyed from inside their own events went with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool QtOs::attachParentConsole() {
    // A process here shares its parent's terminal from the start.
    return true;
}

// Linux names the tracing process in the TracerPid line of this file, and 0 means that there is
// none. Where the file cannot be opened the answer is false.
bool QtOs::debuggerPresent() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // The label is 10 characters long, so "TracerPid:\t0" leaves "0" after trimming.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed() != "0";
    return false;
}

bool QtOs::allocConsole() {
    return false;
}
bool QtOs::reopenStandardOutputOnConsole() {
    return false;
}
bool QtOs::reopenStandardErrorOnConsole() {
    return false;
}
void QtOs::duplicateStandardOutputTo(int descriptor) {
    ::dup2(STDOUT_FILENO, descriptor);
}
void QtOs::resyncStandardStreams() {
    std::ios::sync_with_stdio(true);
}
void QtOs::initializeCom(std::uint32_t) {}
void QtOs::uninitializeCom() {}

std::optional<std::vector<std::u16string>> QtOs::commandLineArguments() {
    // Qt holds the arguments in the application object; without one the answer is the same as when
    // the system's parser fails.
    if (!QCoreApplication::instance()) return std::nullopt;
    std::vector<std::u16string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdU16String());
    return arguments;
}

int QtOs::wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* text, int length,
                              char* out, int outSize) {
    return convertUtf16ToUtf8(codePage, flags, text, length, out, outSize);
}

// Works in two steps as its callers expect: a call with outSize 0 answers the bytes needed, and a
// second call with a large enough buffer fills it. Every failure answers 0, including any code
// page other than UTF-8.
int QtOs::convertUtf16ToUtf8(std::uint32_t codePage, std::uint32_t flags, const char16_t* text, int length,
                             char* out, int outSize) {
    if (codePage != win::kCpUtf8 || !text || length == 0 || length < -1 || outSize < 0) return 0;
    // With length -1 the terminating NUL is counted and converted too, so "abc" needs 4 bytes. An
    // explicit length adds no NUL.
    const std::size_t units =
        length == -1 ? std::char_traits<char16_t>::length(text) + 1 : std::size_t(length);
    std::string bytes;
    // One UTF-16 unit yields at most 3 bytes; a surrogate pair yields 4 from two units, so this
    // room always suffices.
    bytes.reserve(units * 3);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t point = text[i];
        const bool high = point >= 0xD800 && point <= 0xDBFF;
        // A high surrogate counts only together with the low one right after it. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i steps over the second unit.
        if (high && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form. It fails the whole conversion when the flag asks
            // for that, and otherwise becomes the replacement character U+FFFD.
            if (flags & win::kWcErrInvalidChars) return 0;
            point = 0xFFFD;
        }
        // The value picks the number of bytes: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC and
        // U+1F600 becomes F0 9F 98 80.
        if (point < 0x80) {
            bytes += char(point);
        } else if (point < 0x800) {
            bytes += char(0xC0 | (point >> 6));
            bytes += char(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            bytes += char(0xE0 | (point >> 12));
            bytes += char(0x80 | ((point >> 6) & 0x3F));
            bytes += char(0x80 | (point & 0x3F));
        } else {
            bytes += char(0xF0 | (point >> 18));
            bytes += char(0x80 | ((point >> 12) & 0x3F));
            bytes += char(0x80 | ((point >> 6) & 0x3F));
            bytes += char(0x80 | (point & 0x3F));
        }
    }
    // This comes before the check of out, because a caller that only asks for the size may pass a
    // null buffer.
    if (outSize == 0) return static_cast<int>(bytes.size());
    // A buffer that is too small is left untouched.
    if (!out || bytes.size() > std::size_t(outSize)) return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

std::u16string QtOs::executableFolder() {
    return QCoreApplication::applicationDirPath().toStdU16String();
}

char16_t QtOs::pathSeparator() {
    return u'/';
}

// A name that is already registered keeps its first class, and the answer is false.
bool QtOs::registerWindowClass(const WindowClass& windowClass) {
    if (!windowClass.procedure) return false;
    return _classes.emplace(windowClass.name, windowClass).second;
}

// Windows that already exist keep working, since each holds its own copy of the procedure.
void QtOs::unregisterWindowClass(const std::u16string& name) {
    _classes.erase(name);
}

// Answers null for an unregistered class or when the procedure refuses WM_NCCREATE. The procedure
// runs before this returns, so it can see the handle earlier than the caller does.
WindowHandle QtOs::createWindow(std::uint32_t, const std::u16string& className, const std::u16string& title,
                                std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                                void* creationParameter) {
    const auto windowClass = _classes.find(className);
    if (windowClass == _classes.end()) return nullptr;

    auto* widget = new QWidget(widgetFor(parent), parent ? Qt::Widget : Qt::Window);
    widget->setWindowTitle(QString::fromStdU16String(title));
    widget->setGeometry(toLogical(x, y, width, height, ratioOf(widgetFor(parent))));
    (void)widget->winId();  // the platform window exists from now on, hidden
    const WindowHandle window = widget;
    // The entry must exist before WM_NCCREATE is sent: send finds the procedure in it, and
    // setUserData stores the procedure's pointer there.
    _windows[window] = Window{widget, windowClass->second.procedure, nullptr, false};
    widget->installEventFilter(_relay.get());
    // The QWindow exists only because winId was called above; its signal reports a move to another
    // screen.
    if (QWindow* native = widget->windowHandle())
        QObject::connect(native, &QWindow::screenChanged, _relay.get(),
                         [this, window](QScreen* screen) { screenChanged(window, screen); });

    CreationRecord record{creationParameter};
    // As on Windows, an answer of 0 cancels the creation, so the entry and the widget are taken
    // back.
    if (send(window, win::kWmNcCreate, 0, reinterpret_cast<LParam>(&record)) == 0) {
        _windows.erase(window);
        delete widget;
        return nullptr;
    }
    if (style & win::kWsVisible) widget->show();
    return window;
}

// The entry stays in _windows while WM_DESTROY is handled, so userData still answers for the
// procedure. The destroying flag turns a nested call for the same window into a no-op instead of a
// second WM_DESTROY.
void QtOs::destroyWindow(WindowHandle window) {
    auto found = _windows.find(window);
    if (found == _windows.end() || found->second.destroying) return;
    found->second.destroying = true;
    send(window, win::kWmDestroy, 0, 0);

    // Looked up again because the procedure ran in between and may have changed the map.
    found = _windows.find(window);
    if (found == _windows.end()) return;
    QPointer<QWidget> widget = found->second.widget;
    // With the entry gone first, events caused by hiding the widget no longer reach the procedure.
    _windows.erase(found);
    if (widget) {
        widget->removeEventFilter(_relay.get());
        widget->hide();
        widget->deleteLater();  // this may run inside one of the widget's own events
    }
}

// Answers 1 to WM_NCCREATE because 0 would make createWindow give up. WM_CLOSE destroys the
// window, which completes the path from the relay's Close event.
LResult QtOs::defaultWindowProc(WindowHandle window, Msg message, WParam, LParam) {
    switch (message) {
        case win::kWmNcCreate:
            return 1;
        case win::kWmClose:
            destroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

// Valid only for the lparam of a WM_NCCREATE sent by createWindow, and only during that message.
void* QtOs::creationParameter(LParam lparam) {
    return reinterpret_cast<CreationRecord*>(lparam)->parameter;
}

Rect QtOs::rectParameter(LParam lparam) {
    return *reinterpret_cast<const Rect*>(lparam);
}

void QtOs::setUserData(WindowHandle window, void* data) {
    if (const auto found = _windows.find(window); found != _windows.end()) found->second.userData = data;
}

void* QtOs::userData(WindowHandle window) {
    const auto found = _windows.find(window);
    return found == _windows.end() ? nullptr : found->second.userData;
}

void QtOs::enableNonClientDpiScaling(WindowHandle) {
    // Qt scales its windows' frames itself.
}

// Scales the widget's size back to physical pixels: 800 by 600 at a ratio of 1.5 gives 1200 by
// 900. An unknown window gives an empty rectangle.
Rect QtOs::clientRect(WindowHandle window) {
    const QWidget* widget = widgetFor(window);
    if (!widget) return {};
    const qreal ratio = ratioOf(widget);
    return Rect{0, 0, qRound(widget->width() * ratio), qRound(widget->height() * ratio)};
}

void QtOs::moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    QWidget* widget = widgetFor(window);
    if (!widget) return;
    widget->setGeometry(toLogical(x, y, width, height, ratioOf(widget)));
    if (repaint) widget->update();
}

void QtOs::setWindowPos(WindowHandle window, int x, int y, int width, int height, std::uint32_t) {
    // The host never changes the stacking or the activation here.
    moveWindow(window, x, y, width, height, false);
}

// Only kSwShowNormal and 0, which hides, have an effect; other commands just answer the current
// visibility.
bool QtOs::showWindow(WindowHandle window, int command) {
    QWidget* widget = widgetFor(window);
    if (!widget) return false;
    const bool wasVisible = widget->isVisible();
    if (command == win::kSwShowNormal)
        widget->showNormal();
    else if (command == 0)
        widget->hide();
    return wasVisible;
}

void QtOs::setParent(WindowHandle child, WindowHandle parent) {
    // A child handle comes from the engine, whose windows are QWidgets here.
    auto* content = static_cast<QWidget*>(child);
    if (!content) return;
    // Remembered so that widgetFor also finds this handle, which lets moveWindow and setFocus work
    // on the engine's content. The QPointer turns null if the widget is deleted elsewhere.
    _children[child] = content;
    QWidget* host = widgetFor(parent);
    // Qt hides a widget whose parent changes, which is why it has to be shown again afterwards.
    content->setParent(host);
    if (host) content->show();  // a child window shows with its parent
}

void QtOs::setFocus(WindowHandle window) {
    if (QWidget* widget = widgetFor(window)) widget->setFocus(Qt::OtherFocusReason);
}

// A point on no screen gives null, unless the flag asks for the nearest screen.
MonitorHandle QtOs::monitorFromPoint(Point point, std::uint32_t flags) {
    const QPoint at = toLogical(point.x, point.y, 0, 0, ratioOf(nullptr)).topLeft();
    if (QScreen* screen = QGuiApplication::screenAt(at)) return screen;
    if (!(flags & win::kMonitorDefaultToNearest)) return nullptr;
    QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        // The distance is 0 where the point lies within the screen's span. For a screen from 0 to
        // 1919 and x 2000 it is 81. Squares are compared in 64 bits, so distant points do not
        // overflow.
        const qint64 dx = std::max({area.left() - at.x(), 0, at.x() - area.right()});
        const qint64 dy = std::max({area.top() - at.y(), 0, at.y() - area.bottom()});
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

int QtOs::monitorDpi(MonitorHandle monitor) {
    return engine::monitorDpi(monitor);
}

// The file is read anew on each call, so a changed value is seen without any cache to refresh.
std::optional<std::uint32_t> QtOs::readUserDword(const std::u16string& subKey, const std::u16string& name) {
    return readSettingsDword(userSettingsPath(), subKey, name);
}

void QtOs::setWindowAttribute(WindowHandle window, std::uint32_t attribute, const void* data,
                              std::uint32_t size) {
    // Qt draws no title bar of ours here; the window keeps the choice for whoever draws one.
    QWidget* widget = widgetFor(window);
    // The size check comes before the copy, which reads exactly four bytes from data.
    if (!widget || attribute != win::kDwmwaUseImmersiveDarkMode || size != sizeof(std::int32_t)) return;
    std::int32_t dark = 0;
    std::memcpy(&dark, data, sizeof dark);
    widget->setProperty("kestrovaDarkTitleBar", dark != 0);
}

// Blocks in Qt's event loop until a message is queued. Window events are handled inside exec
// through the relay and never come out here.
bool QtOs::getMessage(Message& message) {
    while (_posted.empty()) {
        QEventLoop loop;
        // postQuitMessage ends the wait through this pointer. It is cleared after exec because the
        // loop is a local object.
        _loop = &loop;
        loop.exec();
        _loop = nullptr;
    }
    message = _posted.front();
    _posted.pop_front();
    return message.message != win::kWmQuit;
}

void QtOs::translateMessage(const Message&) {
    // Keyboard input reaches the widgets through Qt.
}

void QtOs::dispatchMessage(const Message& message) {
    send(message.window, message.message, message.wparam, message.lparam);
}

void QtOs::postQuitMessage(int exitCode) {
    // Queued before the loop is told to quit, so getMessage finds it on waking. If no loop is
    // running, the next getMessage takes it without waiting. The exit code travels in wparam.
    _posted.push_back(Message{nullptr, win::kWmQuit, static_cast<WParam>(exitCode), 0, 0, {}});
    if (_loop) _loop->quit();
}

QString QtOs::userSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrova/user-registry.ini");
}

// Scans line by line and answers for the first entry whose section and name match, ignoring case.
// If that entry is not a valid dword the answer is none, and later duplicates are not tried.
std::optional<std::uint32_t> QtOs::readSettingsDword(const QString& path, const std::u16string& subKey,
                                                     const std::u16string& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    const QString wantedSection = QString::fromStdU16String(subKey);
    const QString wantedName = QString::fromStdU16String(name);
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of files with Windows line ends.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        if (section.compare(wantedSection, Qt::CaseInsensitive) != 0) continue;
        if (line.left(equals).trimmed().compare(wantedName, Qt::CaseInsensitive) != 0) continue;
        return parseDword(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

// Calls the procedure directly and answers its result; an unknown or already destroyed window
// gives 0.
LResult QtOs::send(WindowHandle window, Msg message, WParam wparam, LParam lparam) {
    const auto found = _windows.find(window);
    if (found == _windows.end() || !found->second.procedure) return 0;
    return found->second.procedure(*this, window, message, wparam, lparam);
}

// Looks among the host's windows first, then among the engine's children. The result may be null
// even for a known handle, when Qt has already deleted the widget.
QWidget* QtOs::widgetFor(WindowHandle window) {
    if (!window) return nullptr;
    if (const auto own = _windows.find(window); own != _windows.end()) return own->second.widget;
    if (const auto child = _children.find(window); child != _children.end()) return child->second;
    return nullptr;
}

void QtOs::screenChanged(WindowHandle window, QScreen* screen) {
    QWidget* widget = widgetFor(window);
    if (!widget || !screen) return;
    const int dpi = monitorDpi(screen);
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = widget->geometry();
    // The suggested rectangle is in physical pixels of the new screen: a widget at 100, 50 of 400
    // by 300 with a ratio of 2 gives 200, 100, 1000, 700. It lives on the stack, so the procedure
    // must read it during the message.
    Rect suggested{qRound(area.left() * ratio), qRound(area.top() * ratio),
                   qRound((area.left() + area.width()) * ratio),
                   qRound((area.top() + area.height()) * ratio)};
    // Both halves of wparam carry the DPI, so 192 gives 0x00C000C0.
    send(window, win::kWmDpiChanged, static_cast<WParam>(makeLParam(dpi, dpi)),
         reinterpret_cast<LParam>(&suggested));
}

void QtOs::userSettingsChanged() {
    // Saving the file may replace it, which ends the watch on the old one.
    const QString path = userSettingsPath();
    if (QFile::exists(path) && !_settingsWatcher->files().contains(path)) _settingsWatcher->addPath(path);
    // The handles are copied first because a procedure may create or destroy windows, which would
    // disturb a walk over the map. send skips those that are gone by then.
    std::vector<WindowHandle> windows;
    for (const auto& [handle, window] : _windows) windows.push_back(handle);
    for (WindowHandle window : windows) send(window, win::kWmDwmColorizationColorChanged, 0, 0);
}

}  // namespace kestrova::host
