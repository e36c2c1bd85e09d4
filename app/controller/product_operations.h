#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/seleccion_de_filas.h"
#include "model/producto_model.h"
#include "service/database/database_productos.h"
#include "service/database/list_progress.h"
#include "service/workbook/producto_csv.h"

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
// The same for the rows `elegidas` of the preview's shared rows: the products to store are copied
// off the window's thread.
QCoro::Task<ImportacionDeSeleccion> importarSeleccion(SeleccionDeFilas::Filas filas,
                                                      std::vector<uint32_t> elegidas,
                                                      ListProgress progress = {});

// The file chosen for the preview, read and grouped on the worker thread (see producto_csv::leerArchivo).
QCoro::Task<SeleccionDeFilas::Filas> leerFilasDeImportacion(QString path,
                                                            std::shared_ptr<AvanceDeLectura> avance);

// The rows of the preview the import would refuse, one entry per refused row (`posicion` its row),
// with the reason of each row at hand for drawing it.
struct RechazosDeFilas {
    std::vector<RechazoProducto> rechazos;
    std::vector<int32_t> rechazoDeFila;  // per row: its entry in `rechazos`, or -1
    // "fila N (código X): why", one line per refused row up to kLineasNombradas, then how many more.
    QStringList lineas;
    // Few enough that the report's text is laid out within a frame of the window.
    static constexpr std::size_t kLineasNombradas = 20;

    const RechazoProducto* de(std::size_t fila) const {
        return fila < rechazoDeFila.size() && rechazoDeFila[fila] >= 0
                   ? &rechazos[std::size_t(rechazoDeFila[fila])]
                   : nullptr;
    }
};
// The rows importarSeleccion would refuse now, by its own rule; nothing is stored.
QCoro::Task<std::shared_ptr<const RechazosDeFilas>> rechazosDeImportacion(SeleccionDeFilas::Filas filas,
                                                                          ListProgress progress = {});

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
