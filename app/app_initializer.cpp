#include "app_initializer.h"

#include <QDebug>
#include <QString>
#include <utility>
#include <vector>

#include "service/database.h"

bool AppInitializer::_initialized = false;

QCoro::Task<void> AppInitializer::init() {
    if (_initialized) co_return;
    _initialized = true;
    qDebug().noquote() << "[INIT] DB abierta";
    co_await sembrarTiposPago();
    qDebug().noquote() << "[INIT] Datos iniciales OK";
}

QCoro::Task<void> AppInitializer::sembrarTiposPago() {
    // The first Database of the process: it opens the local database.
    Database database;
    const std::vector<TipoPagoModel> stored = co_await database.getTiposPago();
    if (!stored.empty()) {
        qDebug().noquote() << "[INIT] Tipos de pago ya existen (" + QString::number(stored.size()) + ")";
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
    qDebug().noquote() << "[INIT] Tipos de pago cargados";
}
