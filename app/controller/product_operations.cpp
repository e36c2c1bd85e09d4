/*
 * Saves, deletes, imports and exports products through Database, and refreshes the list of
 * productoController after a change. These operations log exceptions and return them as a result
 * value, while leerFilasDeImportacion and rechazosDeImportacion let them reach the caller. An
 * import reads the file into rows, can ask the database which rows it would refuse, and then
 * copies the chosen rows and stores them. Reading and writing files and copying rows go through
 * onWorker.
 */
#include "controller/product_operations.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <exception>

#include "controller/producto_controller.h"
#include "controller/record_write.h"
#include "service/backend/api/producto_sincro.h"
#include "service/database/archivos_propios.h"
#include "service/database/database.h"
#include "service/workbook/producto_csv.h"
#include "utils/id_generator.h"
#include "utils/logger.h"
#include "utils/worker_thread.h"

namespace {

// The back-end hears of a new product once it is stored; the flag written from the answer records
// how it went.
QCoro::Task<void> enviarNuevo(ProductoModel producto) {
    // guardarProducto starts this task without awaiting it, so nobody would receive an exception:
    // it has to end here.
    try {
        QCoro::Task<QString> envio = ProductoSincro::procesarProducto(std::move(producto));
        co_await std::move(envio);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al sincronizar el producto nuevo"), errorText(e));
    }
    // Runs after a failed sending too, so the list shows the flag as the attempt left it.
    productoController().productos.refresh();
}

// Waits for the list's read started by the last refresh; a failed read shows on the list itself.
QCoro::Task<void> listaLeida() {
    QCoro::Task<PagedResult<ProductoModel>> leida = productoController().productos.result();
    try {
        co_await std::move(leida);
    } catch (...) {
        // the list shows its own failure
    }
}

}  // namespace

bool ErroresDeProducto::ninguno() const {
    return descripcion.isEmpty() && codigoPrincipal.isEmpty() && precio.isEmpty() && descuento.isEmpty();
}

ErroresDeProducto erroresDeProducto(const ProductoModel& p) {
    ErroresDeProducto e;
    if (p.descripcion.isEmpty()) e.descripcion = QStringLiteral("Descripción es requerida");
    if (p.codigoPrincipal.isEmpty()) e.codigoPrincipal = QStringLiteral("Código Principal es requerido");
    // Finiteness is tested first because comparisons with NaN are false: a NaN price would pass
    // the test for zero or less.
    if (!std::isfinite(p.precioUnitario))
        e.precio = QStringLiteral("Ingrese un número válido");
    else if (p.precioUnitario <= 0)
        e.precio = QStringLiteral("El valor debe ser mayor que cero");
    // With a price of 10, a discount of 9.99 passes and 10 is refused. A price of 0 with a
    // discount of 0 marks both fields, since 0 >= 0.
    if (!std::isfinite(p.descuentoUnitario))
        e.descuento = QStringLiteral("Ingrese un número válido");
    else if (p.descuentoUnitario < 0)
        e.descuento = QStringLiteral("El valor no puede ser negativo");
    else if (p.descuentoUnitario >= p.precioUnitario)  // false for a price that is not a number
        e.descuento = QStringLiteral("El descuento no puede ser mayor o igual al precio unitario");
    return e;
}

QCoro::Task<GuardadoDeProducto> guardarProducto(ProductoModel p, std::optional<ProductoModel> editado) {
    using R = GuardadoDeProducto::Resultado;
    if (!erroresDeProducto(p).ninguno()) co_return GuardadoDeProducto{R::invalido, {}};
    try {
        if (!editado) {
            // A new product gets its id and creation date here, whatever the caller had put in
            // them.
            p.id = nextClockId();
            p.fechaCreacion = QDateTime::currentDateTime();
            QCoro::Task<void> insert = Database().agregarProducto(p);
            co_await std::move(insert);
        } else {
            // Identity and creation date come from the stored product, so an edit cannot change
            // them through `p`.
            p.id = editado->id;
            p.fechaCreacion = editado->fechaCreacion;
            // A product never sent stays unsent, so it still reaches the back-end.
            p.esSincronizado = true;
            QCoro::Task<void> update = Database().actualizarProducto(p, SyncFlag::keepUnsent);
            co_await std::move(update);
        }
    } catch (const DatabaseError& e) {
        appLog().warning(QStringLiteral("Producto no guardado"), errorText(e));
        // A unique violation is reported as a repeated code, without a detail; other database
        // errors carry their own reason.
        if (e.isUniqueViolation()) co_return GuardadoDeProducto{R::codigoRepetido, {}};
        co_return GuardadoDeProducto{R::fallido, e.motivo()};
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("Producto no guardado"), errorText(e));
        co_return GuardadoDeProducto{R::fallido, motivoDelFallo(e)};
    }
    InventoryController& c = productoController();
    c.productos.refresh();
    // An edit ends by clearing the selected product. A new product is sent to the back-end with
    // its own copy of `p`; QCoro tasks start at once and run on when the Task object is dropped,
    // so the result returns without waiting for the sending.
    if (editado)
        c.productoSeleccionado.set(std::nullopt);
    else
        enviarNuevo(p);
    co_return GuardadoDeProducto{R::guardado, {}};
}

QCoro::Task<BorradoDeProductos> eliminarProducto(int64_t id) {
    try {
        QCoro::Task<void> borrado = Database().eliminarProducto(id);
        co_await std::move(borrado);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al eliminar el producto"), errorText(e));
        co_return BorradoDeProductos{BorradoDeProductos::Resultado::fallido, motivoDelFallo(e)};
    }
    productoController().productos.refresh();
    // Returning only after the list has been read again means the caller does not go on with the
    // deleted product still shown. A failed read does not change the result: the deletion itself
    // is done.
    co_await listaLeida();
    co_return BorradoDeProductos{BorradoDeProductos::Resultado::borrado, {}};
}

QCoro::Task<BorradoDeProductos> limpiarProducto() {
    try {
        QCoro::Task<void> vaciado = Database().limpiarProducto();
        co_await std::move(vaciado);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al borrar los productos"), errorText(e));
        co_return BorradoDeProductos{BorradoDeProductos::Resultado::fallido, motivoDelFallo(e)};
    }
    // From the first page, so no page shows products that are gone.
    productoController().irAPagina(0);
    co_await listaLeida();
    co_return BorradoDeProductos{BorradoDeProductos::Resultado::borrado, {}};
}

QCoro::Task<ImportacionDeSeleccion> importarSeleccion(std::vector<ProductoModel> seleccion,
                                                      ListProgress progress) {
    using R = ImportacionDeSeleccion::Resultado;
    ImportacionDeSeleccion out{R::guardada, 0, {}, {}};
    try {
        QCoro::Task<ImportacionProductos> guardando =
            Database().importarProductos(std::move(seleccion), std::move(progress));
        ImportacionProductos hecho = co_await std::move(guardando);
        out.guardados = hecho.guardados;
        out.rechazados = std::move(hecho.rechazados);
        // One refused product is enough for rechazada; `guardados` keeps the count the database
        // reported.
        if (!out.rechazados.empty()) out.resultado = R::rechazada;
    } catch (const std::exception& e) {
        out.resultado = R::fallida;
        out.detalle = errorText(e);
        appLog().severe(QStringLiteral("Fallo al importar los productos del CSV"), out.detalle);
    }
    InventoryController& c = productoController();
    // The selection is emptied only after an import without refusals; otherwise it stays, so the
    // user can correct it or try again. The list is read again in all cases.
    if (out.resultado == R::guardada) c.productosSeleccionados.clear();
    c.productos.refresh();
    co_return out;
}

namespace {

// The products of the chosen rows, copied on the worker thread.
QCoro::Task<std::vector<ProductoModel>> copiaAparte(SeleccionDeFilas::Filas filas,
                                                    std::vector<uint32_t> elegidas) {
    // The lambda owns the indices and its own copy of `filas`, so it does not depend on this
    // coroutine's locals. The indices are not checked: each must be below filas->filas.size(), and
    // `filas` may be null only when there are none.
    QCoro::Task<std::vector<ProductoModel>> copia = onWorker([filas, elegidas = std::move(elegidas)] {
        std::vector<ProductoModel> out;
        out.reserve(elegidas.size());
        for (const uint32_t i : elegidas) out.push_back(filas->filas[i]);
        return out;
    });
    co_return co_await std::move(copia);
}

QString codigoTexto(const RechazoProducto& r) {
    return r.codigoPrincipal.isEmpty() ? QStringLiteral("sin código")
                                       : QStringLiteral("código ") + r.codigoPrincipal;
}

}  // namespace

QCoro::Task<ImportacionDeSeleccion> importarSeleccion(SeleccionDeFilas::Filas filas,
                                                      std::vector<uint32_t> elegidas, ListProgress progress) {
    std::vector<ProductoModel> seleccion;
    // A failed copy ends the import here, before the database, the selection or the list has been
    // touched.
    try {
        QCoro::Task<std::vector<ProductoModel>> copia = copiaAparte(std::move(filas), std::move(elegidas));
        seleccion = co_await std::move(copia);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al importar los productos del CSV"), errorText(e));
        co_return ImportacionDeSeleccion{ImportacionDeSeleccion::Resultado::fallida, 0, {}, errorText(e)};
    }
    QCoro::Task<ImportacionDeSeleccion> importando =
        importarSeleccion(std::move(seleccion), std::move(progress));
    co_return co_await std::move(importando);
}

QCoro::Task<SeleccionDeFilas::Filas> leerFilasDeImportacion(QString path,
                                                            std::shared_ptr<AvanceDeLectura> avance) {
    // The worker holds its own shared pointer to `avance`, which keeps the counter alive while the
    // caller follows the progress. Grouping the rows is done on the worker as well.
    QCoro::Task<SeleccionDeFilas::Filas> lectura = onWorker([path = std::move(path), avance] {
        return FilasDeImportacion::agrupar(producto_csv::leerArchivo(path, *avance));
    });
    co_return co_await std::move(lectura);
}

QCoro::Task<std::shared_ptr<const RechazosDeFilas>> rechazosDeImportacion(SeleccionDeFilas::Filas filas,
                                                                          ListProgress progress) {
    // Taken before `filas` is moved away below. A null `filas` counts as zero rows, and the copy
    // then never dereferences it.
    const std::size_t n = filas ? filas->filas.size() : 0;
    std::vector<uint32_t> todas(n);
    // All rows are copied in order, so a refusal's `posicion` in the copy is also the row's index
    // in `filas`.
    for (std::size_t i = 0; i < n; ++i) todas[i] = uint32_t(i);
    QCoro::Task<std::vector<ProductoModel>> copia = copiaAparte(std::move(filas), std::move(todas));
    std::vector<ProductoModel> productos = co_await std::move(copia);
    QCoro::Task<std::vector<RechazoProducto>> probando =
        Database().rechazosDeProductos(std::move(productos), std::move(progress));
    std::vector<RechazoProducto> rechazos = co_await std::move(probando);
    // Indexed and worded on the worker: every row of a long file may be refused.
    QCoro::Task<std::shared_ptr<const RechazosDeFilas>> indexando = onWorker([n, rechazos = std::move(
                                                                                     rechazos)]() mutable {
        auto hecho = std::make_shared<RechazosDeFilas>();
        RechazosDeFilas& out = *hecho;
        // Holds, for each row, the index of its refusal in `rechazos`, or -1 for none. With three
        // rows and one refusal at posicion 1 it ends as -1, 0, -1, and the text says "fila 2",
        // counted from 1.
        out.rechazoDeFila.assign(n, -1);
        for (std::size_t i = 0; i < rechazos.size(); ++i) {
            const RechazoProducto& r = rechazos[i];
            // A position outside the rows gets no entry in the table, but its refusal still counts
            // in the texts. If a row has several refusals, the last one stays.
            if (r.posicion >= 0 && std::size_t(r.posicion) < n)
                out.rechazoDeFila[std::size_t(r.posicion)] = int32_t(i);
            // Only the first kLineasNombradas refusals are worded, to keep the text short; the
            // rest are summed up in one closing line, so three beyond the limit give "y 3 filas
            // más".
            if (std::size_t(out.lineas.size()) < RechazosDeFilas::kLineasNombradas)
                out.lineas
                    << QStringLiteral("fila %1 (%2): %3").arg(r.posicion + 1).arg(codigoTexto(r), r.motivo);
        }
        if (rechazos.size() > RechazosDeFilas::kLineasNombradas)
            out.lineas
                << QStringLiteral("y %1 filas más").arg(rechazos.size() - RechazosDeFilas::kLineasNombradas);
        // Moved last, since the loop and the count above still read the vector; the lambda is
        // mutable so that its captured copy can be moved from.
        out.rechazos = std::move(rechazos);
        return std::shared_ptr<const RechazosDeFilas>(std::move(hecho));
    });
    co_return co_await std::move(indexando);
}

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit. Any step that fails
// throws before that, and the previous file stays as it was.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    // A name another program linked to the database (or to the master key) writes nothing there.
    ArchivosPropios::comprobar(path);
    QSaveFile file(path);
    // The catalogue with its prices: readable by its owner only, from the first byte on.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("No se pudo escribir %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
}

QString folder(QStandardPaths::StandardLocation location, const char* what) {
    const QString dir = QStandardPaths::writableLocation(location);
    // Qt returns an empty path when it cannot determine the location; without this check the file
    // name would end up directly under the root.
    if (dir.isEmpty()) throw std::runtime_error(std::string("No se encontró la carpeta de ") + what);
    // Creates missing parent folders too. Its result is not looked at: a folder that could not be
    // made shows up as the write error of writeAtomically.
    QDir().mkpath(dir);
    return dir;
}

}  // namespace

QCoro::Task<ExportacionDeProductos> exportarProductosCsv(std::optional<QString> busqueda) {
    using R = ExportacionDeProductos::Resultado;
    try {
        QCoro::Task<std::vector<ProductoModel>> lectura = InventoryController::productosBuscados(busqueda);
        std::vector<ProductoModel> productos = co_await std::move(lectura);
        // In milliseconds, for the name of the copy in the downloads folder, so that earlier
        // exports are kept there. The file in the documents folder has a fixed name and is
        // replaced by each export.
        const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
        // The folders and both files are written on the worker thread: the window never waits on a disk.
        QCoro::Task<QString> escritura = onWorker([productos = std::move(productos), ahora] {
            const QByteArray bytes = producto_csv::exportar(productos);
            writeAtomically(
                folder(QStandardPaths::DocumentsLocation, "documentos") + QStringLiteral("/brivolo.csv"),
                bytes);
            const QString copia = folder(QStandardPaths::DownloadLocation, "descargas") +
                                  QStringLiteral("/brivolo-%1.csv").arg(ahora);
            // Written second: if this one fails the export is reported as fallida, although the
            // file in the documents folder is already the new one.
            writeAtomically(copia, bytes);
            return copia;
        });
        const QString copia = co_await std::move(escritura);
        co_return ExportacionDeProductos{R::exportada, copia, {}};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al exportar los productos a CSV"), errorText(e));
        co_return ExportacionDeProductos{R::fallida, {}, errorText(e)};
    }
}
