#pragma once

// The contract between the engine and the application library (data/app.so).
//
// The application library exports, with C linkage, its entry point:
//
//     extern "C" int kestrova_app_main(int argc, char** argv, QWidget* view);
//
// - The engine calls it once per engine start, on the user-interface thread, after the
//   QApplication exists. The library is never unloaded again within the process.
// - argv holds the entry-point arguments, the host's command-line arguments without the program
//   path, as UTF-8; argv[argc] is null. They live only during the call.
// - view is the engine's view: an empty QWidget without layout, sized to the main window's client
//   area, hidden until the engine's first frame. The application fills it with its root view (for
//   example a layout holding it) and owns nothing else of the window. Destroying the engine
//   destroys the view and everything in it.
// - The entry point returns at once (no exec()): the host runs the message loop. 0 means
//   started; any other value means the application cannot start, and the host ends with 1.
// - The engine's assets folder is reachable as the Qt search path "assets:" (QDir::searchPaths).
// - An engine started with another entry-point name looks that name up instead, same signature.

class QWidget;

extern "C" {
typedef int KestrovaAppMain(int argc, char** argv, QWidget* view);
}

namespace kestrova::engine {
inline constexpr const char* kDefaultEntryPoint = "kestrova_app_main";
}
