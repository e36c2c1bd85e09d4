#include "app_initializer.h"

#include <QString>
#include <utility>
#include <vector>

#include "service/attempt_journal.h"
#include "service/database.h"
#include "utils/logger.h"

bool AppInitializer::_initialized = false;

QCoro::Task<void> AppInitializer::init() {
    if (_initialized) co_return;
    _initialized = true;
    appLog().fine(QStringLiteral("Base de datos abierta"));
    co_await sembrarTiposPago();
    // Before anything is sent: what a kill cut off is settled, and said (AttemptJournal logs it).
    co_await AttemptJournal::asentarAlIniciar();
    appLog().fine(QStringLiteral("Datos iniciales listos"));
}

QCoro::Task<void> AppInitializer::sembrarTiposPago() {
    // The first Database of the process: it opens the local database.
    Database database;
    const std::vector<TipoPagoModel> stored = co_await database.getTiposPago();
    if (!stored.empty()) {
        appLog().fine(QStringLiteral("Tipos de pago ya existen (%1)").arg(stored.size()));
        co_return;
    }
    // "QR" and "Transferencia" share their code.
    static const std::pair<const char*, const char*> seeded[] = {
        {"Efectivo", "02"}, {"Tarjeta Crédito", "03"}, {"Tarjeta Débito", "04"},
        {"QR", "08"},       {"Transferencia", "08"},
    };
    for (const auto& [nombre, codigo] : seeded) {
        TipoPagoModel tipo;
        tipo.nombre = QString::fromUtf8(nombre);
        tipo.codigo = QString::fromUtf8(codigo);
        tipo.activo = true;
        co_await database.addTipoPago(tipo);
    }
    appLog().fine(QStringLiteral("Tipos de pago cargados"));
}
