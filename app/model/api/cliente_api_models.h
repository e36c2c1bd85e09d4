#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/cliente_model.h"

// The records of the back-end's customer registration and listing. None is stored locally. Readers
// (fromJson) follow model/json_fields.h: missing or null gives none, a value of the wrong kind
// rejects the whole answer.

// The customer itself. Reads "paisReceptorDesc", "paisExtranjero", "identificacionExtranjera"
// (texts), "existeTablaPaises" and "verifiedInfo" (booleans) without keeping them.
struct ClienteResumen {
    std::optional<QString> idCliente;  // the customer's identity or tax number
    std::optional<QString> nombres;
    std::optional<QString> digitoVerificador;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<int64_t> tipoContribuyente;  // a JSON real fails
    std::optional<QString> tipoReceptor;
    std::optional<QString> paisReceptor;
    std::optional<QDateTime> fechaRegistro;  // text that is not a date gives none

    static ClienteResumen fromJson(const nlohmann::ordered_json& json);
};

// A location of the tax authority's location table.
struct UbicacionGeograficaResumen {
    std::optional<int64_t> idUbicacionGeografica;
    std::optional<QString> nombre;
    std::optional<QString> secuencial;  // the location code

    static UbicacionGeograficaResumen fromJson(const nlohmann::ordered_json& json);
};

// The assignment of a customer to the company, as the back-end holds it. Reads
// "idAsignacionEmpresaCliente" (integer), "sucursal", "coordenadaSucursal" and "tipo" (texts)
// without keeping them.
struct AsignacionEmpresaClienteResponse {
    std::optional<QString> nombres;
    std::optional<QString> correo;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<bool> estado;  // true active, false inactive
    std::optional<QDateTime> fechaRegistro;
    std::optional<ClienteResumen> cliente;
    std::optional<UbicacionGeograficaResumen> ubicacionGeografica;

    static AsignacionEmpresaClienteResponse fromJson(const nlohmann::ordered_json& json);
};

// The body of a customer registration.
struct RegistroClienteRequest {
    QString correoCliente;
    QString digitoVerificador;
    bool existeTablaPaises = true;
    QString idCliente;
    QString idEmpresa;  // the store's tax number
    QString nombres;
    QString paisReceptor;
    int64_t tipoContribuyente = 1;
    QString tipoReceptor;
    std::optional<QString> direccion;
    std::optional<int64_t> idUbicacionGeografica;
    std::optional<QString> secuencial;
    std::optional<QString> telefono;

    static RegistroClienteRequest fromClienteModel(const ClienteModel& cliente, const QString& idEmpresa);
    // The first nine keys always, in declared order; "direccion", "idUbicacionGeografica",
    // "secuencial" and "telefono" only when set.
    nlohmann::ordered_json toJson() const;
};

namespace AsignacionEmpresaClienteResponseMapper {
// The customer's idCliente, trimmed; none without a customer summary or when it is blank.
std::optional<QString> identificacionCliente(const AsignacionEmpresaClienteResponse& response);
// A new local customer: id from the clock; the assignment's own values first, then the summary's.
ClienteModel toClienteModel(const AsignacionEmpresaClienteResponse& response);
}  // namespace AsignacionEmpresaClienteResponseMapper
