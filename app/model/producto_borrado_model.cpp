/*
 * Describes how the codes of deleted products are stored, at most one entry per code.
 */
#include "model/producto_borrado_model.h"

const CollectionSchema<ProductoBorradoModel>& ProductoBorradoModel::schema() {
    static const CollectionSchema<ProductoBorradoModel> s = [] {
        CollectionSchema<ProductoBorradoModel> s("ProductoBorradoModel", 6204917735328019457);
        // The unique index counts letter case: "ab1" and "AB1" can both be held, but "ab1" not
        // twice.
        s.id(&ProductoBorradoModel::id)
            .property("borradoEn", &ProductoBorradoModel::borradoEn)
            .property("codigoPrincipal", &ProductoBorradoModel::codigoPrincipal)
            .index("codigoPrincipal", 3917240158826470913, /*unique*/ true, /*hash*/ true,
                   /*caseSensitive*/ true)
            .addedLater();
        return s;
    }();
    return s;
}
