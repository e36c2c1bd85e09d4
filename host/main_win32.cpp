// The Windows GUI entry point of the host program.
#include <windows.h>

#include "host_main.h"
#include "os/win32_os.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    kestrova::host::Win32Os os;
    return kestrova::host::HostMain(os);
}
