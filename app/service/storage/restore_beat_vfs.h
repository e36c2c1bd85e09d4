#pragma once

// The name of an SQLite file system that is the platform's own with one addition: each read and write
// of a file calls restore_swap::Heartbeat::beat() on the thread doing it. A restore opens its own
// connections on it, so a long step that runs no statement of its own (a table dropped, the log
// folded into the file, pages copied) still shows the restore moving.
namespace restore_swap {

const char* beatingVfs();

}  // namespace restore_swap
