#include "app_initializer.h"

#include <QString>

#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "utils/logger.h"

bool AppInitializer::_initialized = false;

QCoro::Task<void> AppInitializer::init() {
    if (_initialized) co_return;
    _initialized = true;
    appLog().fine(QStringLiteral("Base de datos abierta"));
    // The first Database of the process: it opens the local database.
    co_await Database().sembrarTiposPago();
    // Before anything is sent: what a kill cut off is settled. Each outcome is logged and kept as a
    // notice (AvisosFiscales), which the root view shows before the counter is used until it is seen.
    co_await AttemptJournal::asentarAlIniciar();
    appLog().fine(QStringLiteral("Datos iniciales listos"));
}
