#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/producto_model.h"
#include "service/database_productos.h"
#include "service/list_progress.h"

// What the product form says under each field; an empty text means the field keeps its rule.
struct ErroresDeProducto {
    QString descripcion;
    QString codigoPrincipal;
    QString precio;
    QString descuento;

    bool ninguno() const;
};

// The rules of a product's fields on its values; a price or discount that is not a finite number
// (the form gives NaN for a text it cannot read) is refused as such.
ErroresDeProducto erroresDeProducto(const ProductoModel& producto);

// Saving a product typed on the form. The write has committed and the product list has been read
// again before the outcome is given; a new product is then sent to the back-end (the sending
// outlives the call and writes the flag the answer earns), an edited one is no longer selected.
struct GuardadoDeProducto {
    enum class Resultado {
        guardado,
        invalido,        // a field breaks its rule (erroresDeProducto): nothing was written
        codigoRepetido,  // another product holds the main code: nothing written or sent
        fallido,         // the database refused the write; `detalle` says why
    };
    Resultado resultado;
    QString detalle;
};

// `producto` holds the typed values; `editado` is the stored product being edited (none: a new one,
// which gets its id and creation date here). An edited product keeps its id and creation date, and
// one never sent stays unsent.
QCoro::Task<GuardadoDeProducto> guardarProducto(ProductoModel producto, std::optional<ProductoModel> editado);

// Deleting one product, or every product ("Borrar" on the products page). The product list has been
// read again (from its first page after emptying) once the write has committed.
struct BorradoDeProductos {
    enum class Resultado {
        borrado,
        fallido,  // `detalle` says why; nothing was deleted
    };
    Resultado resultado;
    QString detalle;
};

QCoro::Task<BorradoDeProductos> eliminarProducto(int64_t id);
QCoro::Task<BorradoDeProductos> limpiarProducto();

// Storing the rows chosen in the CSV preview, all or nothing. Once stored, the choice is emptied;
// after a refusal it stays, for the user to leave the named rows out. The product list is read again
// either way.
struct ImportacionDeSeleccion {
    enum class Resultado {
        guardada,
        rechazada,  // `rechazados` names every refused row; nothing was stored
        fallida,    // a failure that is not a refusal of a row; `detalle` says why, nothing was stored
    };
    Resultado resultado;
    int64_t guardados = 0;
    std::vector<RechazoProducto> rechazados;
    QString detalle;
};

QCoro::Task<ImportacionDeSeleccion> importarSeleccion(std::vector<ProductoModel> seleccion,
                                                      ListProgress progress = {});
// The rows importarSeleccion would refuse now, by its own rule; nothing is stored.
QCoro::Task<std::vector<RechazoProducto>> rechazosDeImportacion(std::vector<ProductoModel> filas);

// The export of every product the search finds (all its pages) as CSV: written whole as brivolo.csv in
// the documents folder and as a dated copy in the downloads folder, each readable by its owner only
// from its first byte, and each either complete or not there.
struct ExportacionDeProductos {
    enum class Resultado {
        exportada,  // `copia` is the path of the downloads folder's copy
        fallida,    // the read or a file failed; `detalle` says why
    };
    Resultado resultado;
    QString copia;
    QString detalle;
};

QCoro::Task<ExportacionDeProductos> exportarProductosCsv(std::optional<QString> busqueda);
