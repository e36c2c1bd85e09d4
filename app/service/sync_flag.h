#pragma once

// How an update of a record that carries a synchronisation flag treats that flag.
enum class SyncFlag {
    // An edit or a stock change: a record that was never sent stays unsent, so it still reaches the
    // back-end; a record already sent takes the flag it carries.
    keepUnsent,
    // The synchroniser recording the outcome of a send: the flag exactly as the record carries it.
    asGiven,
};
