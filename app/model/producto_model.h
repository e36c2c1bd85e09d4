#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// One article of the catalogue. The same record is also a line of the sales counter's cart: a copy
// made through the JSON form, whose `cantidad` is the quantity in the cart; a stored product holds 1.
struct ProductoModel {
    std::optional<int64_t> id;
    QString descripcion;
    QString codigoPrincipal;  // also the barcode; unique among products, letter case counting
    std::optional<QString> codigoAuxiliar;
    int64_t cantidadProducto = 0;  // stock on hand; sales lower it with no lower bound
    std::optional<QString> medida;
    double precioUnitario = 0;
    double descuentoUnitario = 0;  // per unit, an amount of money
    std::optional<QDateTime> fechaCreacion;
    bool esSincronizado = true;
    QString estado;  // "ACT" or "DES"
    int64_t cantidad = 1;
    std::optional<double> itbms;  // rate as a fraction: 0, 0.07, 0.1 or 0.15
    std::optional<bool> kardex;   // stock is tracked
    std::optional<QString> codigoCPBS;
    std::optional<int64_t> idCPBS;

    bool operator==(const ProductoModel&) const = default;

    static const CollectionSchema<ProductoModel>& schema();

    // Without the synchronisation flag; a none auxiliary code or unit becomes "", a none rate 0.0.
    ordered_json toJson() const;
    // A value of the wrong kind, or a missing or null "kardex", fails with nlohmann's error.
    static ProductoModel fromJson(const ordered_json& json);
};
