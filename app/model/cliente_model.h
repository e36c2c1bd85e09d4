#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// A receiver of invoices.
struct ClienteModel {
    std::optional<int64_t> id;
    QString nombre;  // name or legal name
    std::optional<QString> telefono;
    QString identificacion;  // identity or tax number; unique among customers, letter case counting
    std::optional<QString> direccion;
    QString estado;  // "ACT" or "DES"
    std::optional<QDateTime> fechaCreacion;
    bool esSincronizado = true;
    std::optional<QString> correo;
    QString tipoReceptor;  // "01" taxpayer, "02" final consumer, "03" government, "04" foreign
    std::optional<QString> tipoContribuyente;  // "1" natural person, "2" legal person
    // Location name (province-district-township), "/", then its location code.
    std::optional<QString> ubicacionSecuencial;
    std::optional<QString> pais;
    std::optional<QString> dv;  // check digit of the tax number
    std::optional<int64_t> idUbicacionGeografica;

    bool operator==(const ClienteModel&) const = default;

    static const CollectionSchema<ClienteModel>& schema();

    // Without the synchronisation flag.
    ordered_json toJson() const;
};
