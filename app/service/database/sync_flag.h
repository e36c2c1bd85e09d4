#pragma once

// How an update of a record that carries a synchronisation flag treats that flag.
enum class SyncFlag {
    // An edit or a stock change: a record that was never sent stays unsent, so it still reaches the
    // back-end; a record already sent takes the flag it carries.
    keepUnsent,
    // The synchroniser recording the outcome of a send: the flag exactly as the record carries it, and
    // nothing else. A record deleted or edited since it was sent is left as it is now (an answer may
    // come late); a product's stock, lowered by sales meanwhile, is kept.
    asGiven,
};
