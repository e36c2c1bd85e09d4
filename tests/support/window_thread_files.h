#pragma once

#include <dlfcn.h>

#include <QString>
#include <QStringList>

// The file calls the window's thread makes while one of these lives, as "call path" lines, from the
// probe that ctest preloads into the programs checking it (tools/file_probe). Calls on the system's
// own files, on sockets, pipes and event descriptors are not counted; nor are the other threads'.
class WindowThreadFiles {
  public:
    // Whether the probe is loaded into this program.
    static bool available() { return arm() != nullptr; }

    WindowThreadFiles() {
        if (const auto on = arm()) on(1);
    }
    ~WindowThreadFiles() {
        if (const auto on = arm()) on(0);
    }
    WindowThreadFiles(const WindowThreadFiles&) = delete;
    WindowThreadFiles& operator=(const WindowThreadFiles&) = delete;

    // The calls made since this was made.
    QStringList taken() const {
        using Taken = const char* (*)();
        const auto read = reinterpret_cast<Taken>(dlsym(RTLD_DEFAULT, "kestrova_file_probe_taken"));
        return read ? QString::fromUtf8(read()).split(u'\n', Qt::SkipEmptyParts) : QStringList{};
    }

  private:
    using Arm = int (*)(int);
    static Arm arm() { return reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "kestrova_file_probe_arm")); }
};
