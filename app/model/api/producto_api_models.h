#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/producto_model.h"

// The records of the back-end's product registration and listing. None is stored locally. Readers
// (fromJson) follow model/json_fields.h: missing or null gives none, a value of the wrong kind
// rejects the whole answer.

// A product's unit of measure. Reads "idUnidadMedida" (integer) and "simbolo" (text) without keeping them.
struct UnidadMedidaResumen {
    std::optional<QString> nombre;

    static UnidadMedidaResumen fromJson(const nlohmann::ordered_json& json);
};

// A product's goods-and-services classification. Reads "nombre" (text) without keeping it.
struct CodificacionBienesServiciosResumen {
    std::optional<int64_t> idCodificacionBienesServicios;  // the back-end's id of the classification
    std::optional<QString> codigo;

    static CodificacionBienesServiciosResumen fromJson(const nlohmann::ordered_json& json);
};

// A product as the back-end holds it. Reads "idProducto" (integer), "gtinInventario" and
// "gtinComercializacion" (texts) without keeping them.
struct ProductoApiResponse {
    std::optional<QString> codigoPrincipal;
    std::optional<QString> codigoAuxiliar;
    std::optional<QString> descripcion;
    std::optional<double> precioUnitario;  // a JSON integer reads as the same real value
    std::optional<bool> estado;            // true active, false inactive
    std::optional<UnidadMedidaResumen> unidadMedida;
    std::optional<CodificacionBienesServiciosResumen> codificacionBienesServicios;

    static ProductoApiResponse fromJson(const nlohmann::ordered_json& json);
};

// The body of a product registration.
struct RegistroProductoRequest {
    QString descripcion;
    QString idEmpresa;  // the store's tax number
    double precioUnitario = 0;
    std::optional<QString> codigoAuxiliar;
    std::optional<int64_t> codigoBienesServicios;  // the product's idCPBS, not its text code
    QString codigoPrincipal;

    static RegistroProductoRequest fromProductoModel(const ProductoModel& producto, const QString& idEmpresa);
    // "descripcion", "idEmpresa", "precioUnitario", then "codigoAuxiliar" and "codigoBienesServicios"
    // only when set, then "codigoPrincipal".
    nlohmann::ordered_json toJson() const;
};

namespace ProductoApiResponseMapper {
// A new local product: id from the clock, no stock, the back-end's price, code and classification,
// kardex on, "DES" only when the back-end says inactive.
ProductoModel toProductoModel(const ProductoApiResponse& response);
}  // namespace ProductoApiResponseMapper
