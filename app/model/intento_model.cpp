#include "model/intento_model.h"

const CollectionSchema<IntentoModel>& IntentoModel::schema() {
    static const CollectionSchema<IntentoModel> s = [] {
        CollectionSchema<IntentoModel> s("IntentoModel", 4719853310472265731);
        s.id(&IntentoModel::id)
            .property("abiertoEn", &IntentoModel::abiertoEn)
            .property("autorizado", &IntentoModel::autorizado)
            .property("cerradoEn", &IntentoModel::cerradoEn)
            .property("cufe", &IntentoModel::cufe)
            .property("cufeDocumento", &IntentoModel::cufeDocumento)
            .property("documento", &IntentoModel::documento)
            .property("estado", &IntentoModel::estado)
            .property("facturaCufe", &IntentoModel::facturaCufe)
            .property("facturaId", &IntentoModel::facturaId)
            .property("facturaNumero", &IntentoModel::facturaNumero)
            .property("huella", &IntentoModel::huella)
            .property("numero", &IntentoModel::numero)
            .property("proceso", &IntentoModel::proceso)
            .property("punto", &IntentoModel::punto)
            .property("resultado", &IntentoModel::resultado)
            .property("ruc", &IntentoModel::ruc)
            .property("solicitud", &IntentoModel::solicitud)
            .property("sucursal", &IntentoModel::sucursal)
            .property("tipo", &IntentoModel::tipo)
            .property("tipoDocumento", &IntentoModel::tipoDocumento)
            .property("total", &IntentoModel::total)
            .property("ventaId", &IntentoModel::ventaId)
            .index("estado", 2846120093371850241, /*unique*/ false, /*hash*/ false)
            // A document's entries by its identity: number, then type and issuer.
            .coveringIndex("numero", 3850002812241827229,
                           {"tipoDocumento", "ruc", "sucursal", "punto", "estado"})
            // The notes of an invoice, by the CUFE they credit or, lacking one, its row.
            .index("facturaCufe", 8258256713380403931, /*unique*/ false, /*hash*/ false)
            .index("facturaId", 1250206264607438236, /*unique*/ false, /*hash*/ false)
            // The cashier's retry: one seek by the cart's brief, its state and kind.
            .coveringIndex("huella", 8870554789420553930, {"estado", "tipo"})
            .addedLater();
        return s;
    }();
    return s;
}
