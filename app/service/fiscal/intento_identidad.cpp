/*
 * Turns a journal entry into the document it carries and the identity recorded on it, and finds
 * the stored document for an identity. The search narrows by number in the database and then
 * leaves the decision to IdentidadDocumento, so the matching rules stay in one place.
 */
#include "service/fiscal/intento_identidad.h"

#include <nlohmann/json.hpp>

#include "service/storage/stored_collections.h"

using nlohmann::ordered_json;

// The parser is told not to throw: text that is not JSON, or not an object, gives a default
// document. Otherwise each property of the schema is filled from the parsed object.
VentaModel documentoDeIntento(const IntentoModel& intento) {
    VentaModel v{};
    const ordered_json o = ordered_json::parse(intento.documento.toStdString(), nullptr, false);
    if (!o.is_object()) return v;
    const CollectionSchema<VentaModel>& s = VentaModel::schema();
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).fromStored(v, o);
    return v;
}

// The recorded type wins. Without it a note is a credit note, a kAnulacion or kPosterior entry
// takes the type of the document it carries, and the rest are invoices. A missing tax number,
// branch or point reads as empty text, which de refuses, leaving the identity without an issuer.
IdentidadDocumento identidadDeIntento(const IntentoModel& i) {
    const QString tipo =
        i.tipoDocumento.value_or(i.esNota() ? VentaModel::kTipoNotaCredito
                                 : i.tipo == IntentoModel::kAnulacion || i.tipo == IntentoModel::kPosterior
                                     ? tipoDocumentoDe(documentoDeIntento(i))
                                     : QStringLiteral("01"));
    return IdentidadDocumento{EmisorDocumento::de(i.ruc.value_or(QString()), i.sucursal.value_or(QString()),
                                                  i.punto.value_or(QString())),
                              tipo, i.numero,
                              i.cufeDocumento ? cufeConocido(*i.cufeDocumento) : std::nullopt};
}

std::optional<VentaModel> documentoGuardadoPorIdentidad(DbHandle& h, const IdentidadDocumento& identidad) {
    const std::optional<TiendaModel> tienda = tiendaModels(h).where().findFirst();
    if (!tienda) return std::nullopt;
    // The number as written, and as the road writes it (ten digits): the identity compares numbers.
    const QString sinCeros = numeroNormalizado(identidad.numero);
    // For "045" the filter asks for "045", "45" and "0000000045"; a form equal to the written one
    // is not added twice.
    Filter porNumero = Filter::equalTo("numeroFactura", identidad.numero.trimmed());
    for (const QString& forma : {sinCeros, sinCeros.rightJustified(10, u'0')})
        if (forma != identidad.numero.trimmed())
            porNumero = porNumero || Filter::equalTo("numeroFactura", forma);
    // The number alone is not enough, as an invoice and a credit note may share it; the type,
    // issuer and CUFE are checked on each candidate, and the first that fits is returned.
    for (VentaModel& v : ventaModels(h).where(porNumero).findAll())
        if (identidad.es(v, *tienda)) return std::move(v);
    return std::nullopt;
}
