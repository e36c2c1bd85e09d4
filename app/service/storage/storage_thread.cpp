#include "service/storage/storage_thread.h"

StorageThread& StorageThread::instance() {
    // Never destroyed: the thread is stopped by the application's own end, before statics go.
    static auto* const storage = new StorageThread;
    return *storage;
}
