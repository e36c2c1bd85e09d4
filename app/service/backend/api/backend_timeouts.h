#pragma once

#include <chrono>

// How long the back-end clients wait: the one place their time-outs come from. Process-wide, so a
// test can shorten them all in one place.
struct BackendTimeouts {
    std::chrono::milliseconds login{30'000};     // "/auth/login"
    std::chrono::milliseconds recovery{30'000};  // each recovery call
    std::chrono::milliseconds admin{60'000};     // each send of the administration client
    std::chrono::milliseconds retryPause{400};   // before the administration client's second attempt
    // Each attempt of a cancellation ("/integrations/v1/anular/comprobante"), for the whole answer;
    // the one further attempt, after a connection never made, waits `retryPause` first.
    std::chrono::milliseconds cancellation{120'000};
    // Enrolment has no bound of its own at the back-end; a minute keeps the store page from waiting
    // forever on a connection that never answers.
    std::chrono::milliseconds enrolment{60'000};
    // Each submission of a sale to the invoice provider, for authorisation or for later submission.
    std::chrono::milliseconds invoice{120'000};
    // The connectivity check's probe of the back-end.
    std::chrono::milliseconds reachability{5'000};
    // The forms' look-up tables (countries, locations, goods-and-services codes): a form waits this
    // long before it falls back to its placeholder entries.
    std::chrono::milliseconds lookup{30'000};

    static BackendTimeouts& current();
    // Back to the values above.
    static void resetForTesting();
};
