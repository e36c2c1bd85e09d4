#pragma once

#include <string>
#include <vector>

#include "engine/kestrova_engine.h"
#include "os/host_os.h"

namespace kestrova::host {

// The host program: prepares the process, opens the main window with the engine and runs the
// message loop until the window is closed. 0 after the window was closed; 1 when the window or
// the engine's view cannot be created (the window then never shows).
int HostMain(HostOs& os);

// Gives the process a console of its own and points standard output and error at it.
void AttachDebugConsole(HostOs& os);

// The command-line arguments after the program path, as UTF-8.
std::vector<std::string> CollectEngineArguments(HostOs& os);

// UTF-8 of a NUL-terminated UTF-16 text; empty for null, for an empty text and for a text that is
// not valid UTF-16 (an unpaired surrogate).
std::string WideToUtf8(HostOs& os, const char16_t* text);

// The engine's files under the folder "data" next to the executable: its assets folder "assets",
// its ICU data file "icudtl.dat" and the application library "app.so".
engine::EngineProperties BuildEngineProperties(HostOs& os);

}  // namespace kestrova::host
