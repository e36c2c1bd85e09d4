#pragma once

#include <cstdint>

// What a refresh of local records from the back-end did.
struct RefrescoResultado {
    int64_t guardados = 0;  // records inserted
    int64_t omitidos = 0;   // elements skipped: no key, or the key already held locally
    int64_t total = 0;      // elements received

    bool operator==(const RefrescoResultado&) const = default;
};
