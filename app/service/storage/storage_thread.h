#pragma once

// The thread that owns the local database's connection: it is opened there, and what runs there
// reaches the window's thread only through the results of run() and onStorage().

#include "utils/job_thread.h"

class StorageThread : public JobThread {
  public:
    // Started on first use; at the end of the application it is asked to stop and waited for. A long
    // step in progress gives up once asked (StatementProgress::stopIfAsked: its transaction rolls back and
    // the next opening does it again).
    static StorageThread& instance();

  private:
    StorageThread() : JobThread(QStringLiteral("almacenamiento")) {}
};
