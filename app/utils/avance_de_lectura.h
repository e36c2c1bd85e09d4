#pragma once

#include <atomic>
#include <cstdint>

// How far a read on the worker thread has gone, looked at from the window's thread (which draws it)
// while the worker writes it; `detener` is the window asking the read to end.
struct AvanceDeLectura {
    std::atomic<int64_t> hecho{0};
    std::atomic<int64_t> total{0};
    std::atomic<bool> detener{false};
};
