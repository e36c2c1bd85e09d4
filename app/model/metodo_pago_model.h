#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before the schema: nlohmann must see the QString conversions before anything instantiates them.
#include "utils/json_text.h"

#include "model/schema.h"

// A due payment: one bill that the business has to settle by a date.
struct MetodoPagoModel {
    int64_t id = kAutoIncrement;  // the screens give the current time in microseconds, kept on edits
    QString nombre;               // the company whose bill it is
    std::optional<QString> factura;
    std::optional<QString> itemNombre;
    int64_t itemCantidad = 0;
    int64_t cantidad = 0;  // a whole amount
    QString estado;        // "dept" while owed, "paid" once paid
    std::optional<QString> nota;
    QDateTime fechaIngreso;
    QDateTime fechaVencimiento;
    std::optional<QDateTime> fechaCreacion;  // kept on edits
    bool esSincronizado = true;              // replaced on insertion by the online flag

    static const CollectionSchema<MetodoPagoModel>& schema();
    // "id", "nombre", "factura", "itemNombre", "itemCantidad", "cantidad", "estado", "nota",
    // "fechaIngreso", "fechaVencimiento", "fechaCreacion".
    ordered_json toJson() const;
    static MetodoPagoModel fromJson(const ordered_json& json);
    bool operator==(const MetodoPagoModel&) const = default;
};
