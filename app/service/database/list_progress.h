#pragma once

#include <cstddef>
#include <functional>

// Told how many records of a list are stored so far, and how many there are; after each slice of the
// write. Runs inside the write transaction: it may update a progress bar (the event loop paints it
// before the next slice), but must not touch the database.
using ListProgress = std::function<void(size_t stored, size_t total)>;
