/*
 * Stores and lists the payment types and fills an empty collection with a fixed set. Seeding goes
 * through the other two methods: getTiposPago decides whether there is anything to do, and
 * addTipoPago checks and stores each entry.
 */
#include <qcoro/qcorofuture.h>

#include "service/database/database_tipos_pago.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

QCoro::Task<void> DatabaseTiposPago::addTipoPago(TipoPagoModel tipoPago) {
    // Tests null, not empty: a nombre set to an empty but non-null text passes.
    if (tipoPago.nombre.isNull()) throw DatabaseError("Tipo de pago sin nombre asignado");
    if (tipoPago.codigo.isNull()) throw DatabaseError("Tipo de pago sin código asignado");
    QCoro::Task<void> written = onStorage(
        [tipoPago](DbHandle& h) mutable { h.writeTxnSync([&] { tipoPagoModels(h).put(tipoPago); }); });
    co_await std::move(written);
}

QCoro::Task<std::vector<TipoPagoModel>> DatabaseTiposPago::getTiposPago() {
    QCoro::Task<std::vector<TipoPagoModel>> read =
        onStorage([](DbHandle& h) { return tipoPagoModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseTiposPago::sembrarTiposPago() {
    const std::vector<TipoPagoModel> stored = co_await getTiposPago();
    // One stored type of any kind is enough to stop the seeding, so a seeded type that is no
    // longer there is not put back.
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
        // Each put is awaited before the next starts, so the types are stored in the order of the
        // list.
        co_await addTipoPago(tipo);
    }
    appLog().fine(QStringLiteral("Tipos de pago cargados"));
}
