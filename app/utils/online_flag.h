#pragma once

#include "utils/reactive/observable.h"

// The process-wide online flag, written only by the connectivity listener: false from the start of
// the process until the first connectivity pass has run its reachability check.
Observable<bool>& isDeviceConnected();
