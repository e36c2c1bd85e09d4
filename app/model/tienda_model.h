#pragma once

#include <QString>
#include <optional>

// json_text.h first: its JSON conversions of QString must be declared before schema.h is read.
#include "utils/json_text.h"

#include "model/schema.h"

// The store: the business as issuer of electronic invoices, its invoice sequence and the settings of
// the point of sale. The system uses one, the first of its collection (the lowest id).
//
// In memory `subscriptionKey` and `passwordAdmin` are in clear; the Database service keeps them sealed
// under the installation's master key at rest (helper/master_key.h), so only its store operations
// may write this collection.
struct TiendaModel {
    // The store set-up page gives a new store the clock in microseconds and keeps it on later saves.
    int64_t id = 0;
    QString razonSocial;
    QString direccion;
    QString telefono;
    QString identificacion;  // the RUC, also the company's id at the back-end
    QString digitoVerificador;
    QString tipoContribuyente;
    QString correo;
    // Branch code, point of invoicing and the number the next document takes: "001-001-42".
    QString secuencial;
    QString coordenadas;
    QString ubicacion;
    QString subscriptionKey;  // API key of the authorisation service
    std::optional<QString> vimpresora;
    std::optional<double> anchoPapelMm;
    std::optional<double> tamanoLetraBase;
    std::optional<double> margenIzqMm;
    std::optional<QString> passwordAdmin;  // the company's web administrator password

    bool operator==(const TiendaModel&) const = default;

    // True when `identificacion` and `secuencial` both hold more than white space.
    bool isValid() const;

    static const CollectionSchema<TiendaModel>& schema();

    // "correo", "digitoVerificador", "direccion", "identificacion", "razonSocial", "secuencial",
    // "telefono", "tipoContribuyente", "coordenadas", "ubicacion", "subscriptionKey", "vimpresora",
    // "anchoPapelMm", "tamanoLetraBase", "margenIzqMm"; neither `id` nor `passwordAdmin`.
    ordered_json toJson() const;
};

// The three parts of an invoice sequence "branch-point-number".
struct Secuencial {
    QString sucursal;
    QString punto;
    int64_t numero = 0;

    // Splits at every "-": exactly three parts, or std::runtime_error "Formato de secuencial inválido";
    // a third part that is not a whole decimal number (blanks around it allowed) fails with
    // std::invalid_argument.
    static Secuencial parse(const QString& text);
    // The sequence one document later: the number plus one, written without sign or leading zeros.
    QString siguiente() const;
    // Whether both name the same branch and point (001 and 1 count as the same).
    bool mismaSerie(const Secuencial& other) const;
    // The branch and point as one key, "branch-point", equal for sequences of the same series.
    QString serie() const;
};

// Of two values of one store's `secuencial`, the one a whole-record write may store: the stored one
// when it is further along the same series than the incoming one, so that no save written from an
// older copy of the store brings back a number already used; the incoming one otherwise.
QString secuencialQuePrevalece(const QString& almacenado, const QString& entrante);
