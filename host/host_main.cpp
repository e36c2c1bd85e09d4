#include "host_main.h"

#include "engine_window.h"
#include "os/win_values.h"

namespace kestrova::host {

namespace {

// Logical pixels: at 144 DPI the window is created at 15, 15 with 1920 x 1080 physical pixels.
constexpr Point kMainWindowOrigin{10, 10};
constexpr Size kMainWindowSize{1280, 720};

}  // namespace

// The entry-point name stays empty, which selects the engine's default; HostMain adds the
// arguments.
engine::EngineProperties BuildEngineProperties(HostOs& os) {
    const char16_t separator = os.pathSeparator();
    const std::u16string data = os.executableFolder() + separator + u"data";
    engine::EngineProperties properties;
    properties.assetsPath = data + separator + u"assets";
    properties.icuDataPath = data + separator + u"icudtl.dat";
    properties.applicationLibraryPath = data + separator + u"app.so";
    return properties;
}

int HostMain(HostOs& os) {
    if (!os.attachParentConsole() && os.debuggerPresent()) AttachDebugConsole(os);
    os.initializeCom(win::kCoInitApartmentThreaded);

    engine::EngineProperties properties = BuildEngineProperties(os);
    properties.entryPointArguments = CollectEngineArguments(os);

    EngineWindow window(os, properties);
    if (!window.Open(u"Kestrova", kMainWindowOrigin, kMainWindowSize)) return 1;
    // Set only once Open has succeeded, so a window destroyed during a failed start posts no quit
    // message.
    window.SetQuitWhenClosed(true);

    Message message;
    while (os.getMessage(message)) {
        os.translateMessage(message);
        os.dispatchMessage(message);
    }

    os.uninitializeCom();
    return 0;
}

void AttachDebugConsole(HostOs& os) {
    if (!os.allocConsole()) return;
    // 1 and 2 are the descriptors of standard output and standard error; if standard error cannot
    // be reopened, it shares standard output's target.
    if (!os.reopenStandardOutputOnConsole()) os.duplicateStandardOutputTo(1);
    if (!os.reopenStandardErrorOnConsole()) os.duplicateStandardOutputTo(2);
    os.resyncStandardStreams();
    engine::resyncOutputStreams();
}

std::vector<std::string> CollectEngineArguments(HostOs& os) {
    const std::optional<std::vector<std::u16string>> arguments = os.commandLineArguments();
    std::vector<std::string> collected;
    if (!arguments) return collected;
    // Index 0 is the program path. An argument that cannot be converted stays in the list as an
    // empty string, so later ones keep their positions.
    for (std::size_t i = 1; i < arguments->size(); ++i)
        collected.push_back(WideToUtf8(os, (*arguments)[i].c_str()));
    return collected;
}

std::string WideToUtf8(HostOs& os, const char16_t* text) {
    if (!text) return {};
    // The length -1 makes this call count the terminator too, hence the - 1: "é" gives 3, so
    // length is 2. The second call passes the text's own length and writes just those 2 bytes. A
    // failed count of 0 becomes -1 and returns empty.
    const int length =
        os.wideCharToMultiByte(win::kCpUtf8, win::kWcErrInvalidChars, text, -1, nullptr, 0) - 1;
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    const int written = os.wideCharToMultiByte(win::kCpUtf8, win::kWcErrInvalidChars, text,
                                               static_cast<int>(std::char_traits<char16_t>::length(text)),
                                               utf8.data(), length);
    if (written == 0) return {};
    return utf8;
}

}  // namespace kestrova::host
