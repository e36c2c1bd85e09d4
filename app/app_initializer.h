#pragma once

#include <qcoro/qcorotask.h>

// The start-up seeding, run once per process before the log starts: the five payment types of the
// sales counter go into an empty collection (Database::sembrarTiposPago); stored ones are never
// touched. Then the sends a kill cut off are settled (AttemptJournal::asentarAlIniciar), each outcome
// kept as a notice for the root view to show.
class AppInitializer {
  public:
    static QCoro::Task<void> init();

    // Lets init run again in this process, as in a new one.
    static void resetForTesting() { _initialized = false; }

  private:
    static bool _initialized;
};
