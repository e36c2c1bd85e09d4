#pragma once

// The application's own waits on the event loop: a pause of a given length (a retry's pause, a
// loading step) and a yield that lets the loop run once before the caller goes on. Both keep the
// loop running; nothing blocks.

#include <qcoro/qcorotask.h>
#include <chrono>

// Resumes on the event loop once `length` has passed (a length of zero or less: at its next turn).
QCoro::Task<void> pauseFor(std::chrono::milliseconds length);
// Resumes at the event loop's next turn, never from inside the caller's own call.
QCoro::Task<void> yieldToLoop();
