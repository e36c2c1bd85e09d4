#pragma once

#include <cstdint>
#include <functional>

// Tells the listener of Database::setUpgradeProgress, from any thread, `done` of `total` (once per
// tenth of a percent, on the window's thread): for a long step that runs off the window's thread while
// a listener is set, as the review of a backup does. Defined with that listener, in database.cpp.
std::function<void(int64_t done, int64_t total)> upgradeProgressReporter();
