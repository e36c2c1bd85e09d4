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
            .addedLater();
        return s;
    }();
    return s;
}
