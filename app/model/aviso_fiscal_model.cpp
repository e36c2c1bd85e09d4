/*
 * Describes the stored form of a notice about an interrupted send: its identity, its text and who
 * has seen it are plain properties, with no link to another collection.
 */
#include "model/aviso_fiscal_model.h"

const CollectionSchema<AvisoFiscalModel>& AvisoFiscalModel::schema() {
    // A local static is initialised once even if threads arrive together. Callers must keep the
    // reference and not copy it, because rowReaderFor recognises a collection by the address of
    // this object.
    static const CollectionSchema<AvisoFiscalModel> s = [] {
        CollectionSchema<AvisoFiscalModel> s("AvisoFiscalModel", 6170435921846603517);
        s.id(&AvisoFiscalModel::id)
            .property("creadoEn", &AvisoFiscalModel::creadoEn)
            .property("cufe", &AvisoFiscalModel::cufe)
            .property("documento", &AvisoFiscalModel::documento)
            .property("guardado", &AvisoFiscalModel::guardado)
            .property("intentoId", &AvisoFiscalModel::intentoId)
            .property("numero", &AvisoFiscalModel::numero)
            .property("punto", &AvisoFiscalModel::punto)
            .property("ruc", &AvisoFiscalModel::ruc)
            .property("sucursal", &AvisoFiscalModel::sucursal)
            .property("texto", &AvisoFiscalModel::texto)
            .property("tipo", &AvisoFiscalModel::tipo)
            .property("tipoDocumento", &AvisoFiscalModel::tipoDocumento)
            .property("ubicacion", &AvisoFiscalModel::ubicacion)
            .property("vistoEn", &AvisoFiscalModel::vistoEn)
            .property("vistoPor", &AvisoFiscalModel::vistoPor)
            .addedLater();
        return s;
    }();
    return s;
}
