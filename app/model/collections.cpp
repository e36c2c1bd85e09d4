/*
 * Pairs each collection's schema with the function that reads its rows back, in one table built on
 * first use. collectionSchemas gives out the schemas in table order, and rowReaderFor finds a
 * schema in the same table and returns its reader. A model added to the table takes part in both,
 * and its place there decides when the database opens it.
 */
#include "model/collections.h"

#include "model/collection_readers.h"

#include "model/auth_model.h"
#include "model/aviso_fiscal_model.h"
#include "model/clave_usuario_model.h"
#include "model/cliente_model.h"
#include "model/firma_model.h"
#include "model/gasto_model.h"
#include "model/intento_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/producto_borrado_model.h"
#include "model/producto_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "model/respuesta_model.h"
#include "model/salary_model.h"
#include "model/schema.h"
#include "model/tienda_model.h"
#include "model/tipo_pago_model.h"
#include "model/user_log_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

namespace {

// Decodes for the sake of the exceptions and discards the record. Each instance has the same
// signature whatever the model, so its address fits RowReader.
template <typename T>
void readBack(int64_t id, const std::vector<SqlValue>& columns) {
    (void)T::schema().decode(id, columns);
}

// A null `read` marks a collection that is listed for opening but has no whole-row reader.
struct Registered {
    const SchemaInfo* schema;
    RowReader read;
};

template <typename T>
Registered registered() {
    return Registered{&T::schema(), &readBack<T>};
}

// A collection whose reader takes each record alone and sets aside, by number, one it cannot read
// (the attempt journal): such a record does not refuse the file it is in.
template <typename T>
Registered readAlone() {
    return Registered{&T::schema(), nullptr};
}

// The one list of the collections, in the order in which the database opens them.
const std::vector<Registered>& collections() {
    // Building the table calls schema() on each model, so those statics are complete before it is,
    // and the stored pointers stay good for as long as the table is used.
    static const std::vector<Registered> all = {
        registered<ProductoModel>(),     registered<ClienteModel>(),     registered<VentaModel>(),
        registered<UsuarioModel>(),      registered<AuthModel>(),        registered<TiendaModel>(),
        registered<PresenceModel>(),     registered<RentItemModel>(),    registered<RentModel>(),
        registered<GastoModel>(),        registered<SalaryModel>(),      registered<MetodoPagoModel>(),
        registered<ClaveUsuarioModel>(), registered<UserLogModel>(),     registered<FirmaModel>(),
        registered<RespuestaModel>(),    registered<TipoPagoModel>(),    registered<ProductoBorradoModel>(),
        readAlone<IntentoModel>(),       registered<AvisoFiscalModel>(),
    };
    return all;
}

}  // namespace

const std::vector<const SchemaInfo*>& collectionSchemas() {
    static const std::vector<const SchemaInfo*> schemas = [] {
        std::vector<const SchemaInfo*> out;
        for (const Registered& c : collections()) out.push_back(c.schema);
        return out;
    }();
    return schemas;
}

// The match is by address, not by name: pass the object that the model's schema() or
// collectionSchemas() returned, since an equal copy would give null.
RowReader rowReaderFor(const SchemaInfo& schema) {
    for (const Registered& c : collections())
        if (c.schema == &schema) return c.read;
    return nullptr;
}
