#pragma once

#include <future>
#include <utility>

#include "service/storage/storage_thread.h"

namespace kestrova::test {

// Keeps the storage thread busy until released: what is given to it meanwhile runs only afterwards,
// so a read started under it cannot answer before the test has looked at the state it waits in.
class StorageHeld {
  public:
    StorageHeld() {
        StorageThread::instance().post([held = _release.get_future().share()] { held.wait(); });
    }
    StorageHeld(const StorageHeld&) = delete;
    StorageHeld& operator=(const StorageHeld&) = delete;
    ~StorageHeld() { release(); }
    void release() {
        if (std::exchange(_released, true)) return;
        _release.set_value();
    }

  private:
    std::promise<void> _release;
    bool _released = false;
};

}  // namespace kestrova::test
