// The host program where Windows is not: the same host, on the Qt stand-in of its Windows services.
#include <QApplication>

#include "host_main.h"
#include "os/qt_os.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int exitCode = 0;
    {
        kestrova::host::QtOs os;
        exitCode = kestrova::host::HostMain(os);
    }
    return exitCode;
}
