#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/cliente_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"

// The invoice request of one document: the body the authorisation service receives and the input of
// the rFE XML builder (buildRfeXml). One builder serves the three roads:
// - an invoice at the sales counter: no referenced sale, document type "01", emission type "01";
// - the same invoice issued offline: document type "01", emission type "03";
// - a credit note: the credited invoice as referenced sale, document type "04".
// The keys, their order and their JSON types are those the service expects; amounts are texts with
// fixed decimals rounded half away from zero, from the totals of invoice/totales.h.
//
// Reads the store (Database::obtenerTienda) and, when the sale names one, its customer, then builds
// with construirFacturaJson; fails when there is no store. Writes nothing and does not advance the
// invoice sequence, so the document number `gdgen.dnroDF` is the one the sequence holds now.
QCoro::Task<nlohmann::ordered_json> facturaJsonGenerador(std::optional<VentaModel> referenciada,
                                                         QString tipoDocumento, VentaModel venta,
                                                         QString itpEmis = QStringLiteral("01"));

// The request built from values only: the store, the customer the sale names as it was read (none
// when the sale names none or names one that is not stored: the final consumer then) and the
// document. It reads and writes nothing, so buildRfeXml of its result is the rFE document of the
// same values. Fails with std::runtime_error (or the sequence's std::invalid_argument) and a Spanish
// message when the store's `secuencial` has fewer than three "-"-separated parts or a third part that
// is no whole number, the store's `tipoContribuyente` (or, for a credit note, its
// `digitoVerificador`) is no whole number, or a line lacks its price, quantity or rate.
nlohmann::ordered_json construirFacturaJson(const TiendaModel& tienda,
                                            const std::optional<ClienteModel>& cliente,
                                            const std::optional<VentaModel>& referenciada,
                                            const QString& tipoDocumento, const VentaModel& venta,
                                            const QString& itpEmis = QStringLiteral("01"));

// The customer's location "province-district-corregimiento/code" as {"gubiRec": {"dcodUbi",
// "dcorreg", "ddistr", "dprov"}}; blanks around the names and the slash do not count. A text of
// none, without "/" or with fewer than three names leaves the names "" (and without "/" the code).
nlohmann::ordered_json parseUbicacion(const std::optional<QString>& texto);

// The store's location "province-district-corregimiento / code" as {"gubiEm": {"dprov", "ddistr",
// "dcodUbi", "dcorreg"}}; the corregimiento keeps the dashes of its own name. A text of fewer than
// three "-"-separated pieces gives all four "", and a missing name gives "".
nlohmann::ordered_json obtenerUbicacionEmisor(const QString& texto);
