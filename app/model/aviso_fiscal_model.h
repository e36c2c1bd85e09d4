#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "model/schema.h"
#include "utils/json_text.h"

// What the settling of an interrupted send did to a document (stored it, consumed its number, left
// a cancellation to confirm), kept until a user marks it seen: the cart of a sale the kill cut off
// lived in memory, so the cashier must learn that its invoice was authorised before ringing it again.
struct AvisoFiscalModel {
    std::optional<int64_t> id;
    QString tipo;                      // the attempt's kind (IntentoModel::kFactura, ...)
    QString numero;                    // the document number
    QString texto;                     // what happened and what to do
    std::optional<int64_t> intentoId;  // the entry in this database's journal when it was written
    // Who the document is (IdentidadDocumento): its issuer's tax number, branch and point, its type
    // beside `numero`, and its CUFE once known. A notice follows its document by these, wherever its
    // row is after a restore or a clearing.
    std::optional<QString> ruc;
    std::optional<QString> sucursal;
    std::optional<QString> punto;
    std::optional<QString> tipoDocumento;
    std::optional<QString> cufe;
    // The settling stored the document: the sale is charged, the note credits its invoice.
    std::optional<bool> guardado;
    // The document as it was stored (its stored form: lines, total, receiver), so that the cart it
    // came from is known again even where this database no longer holds it.
    std::optional<QString> documento;
    // Where the document went when it left this database (a clearing, a restore that did not take it).
    std::optional<QString> ubicacion;
    QDateTime creadoEn;
    std::optional<QDateTime> vistoEn;  // none while nobody marked it seen
    std::optional<QString> vistoPor;

    bool operator==(const AvisoFiscalModel&) const = default;

    static const CollectionSchema<AvisoFiscalModel>& schema();
};
