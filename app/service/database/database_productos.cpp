#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "enum/estado_enum.h"
#include "model/producto_borrado_model.h"
#include "service/database/database_productos.h"
#include "service/database/list_store.h"
#include "service/fiscal/document_sequence_txn.h"
#include "service/storage/paged_read.h"
#include "service/storage/shared_handle.h"
#include "service/storage/sqlite_contains.h"
#include "service/storage/storage_run.h"
#include "service/storage/storage_thread.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"
#include "utils/online_flag.h"
#include "utils/worker_thread.h"

namespace {

// The searches of the product list and of the sales counter: the description or the main code
// contains the text (letter case ignored), through the products' trigram index. None and the empty
// text are contained in every product.
Filter descripcionOCodigoContiene(const std::optional<QString>& value) {
    return Filter::textSearch(value);
}

QString motivoRechazo(const DatabaseError& e) {
    if (e.isUniqueViolation()) return QStringLiteral("El código principal ya existe");
    return e.message();
}

Filter activo() {
    return Filter::equalTo("estado", texto(TipoEstado::act));
}

// Whether a short text is one most products hold ("4" of the codes, "m"): the trigrams beginning
// with it are then held about once per product, and merging their lists costs far more than
// comparing the products in id order until the counter's few suggestions are found.
bool cortoYComun(DbHandle& h, const std::optional<QString>& value) {
    if (!value) return false;
    const QString folded = foldedForSearch(*value);
    QList<uint> points = folded.toUcs4();
    if (points.isEmpty() || points.size() >= 3 || points.back() >= 0x10FFFF) return false;
    points.back() = points.back() == 0xD7FF ? 0xE000 : points.back() + 1;
    const QString upper =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    const SchemaInfo& schema = ProductoModel::schema();
    int64_t held = 0;
    int64_t products = 0;
    h.forEachRow("SELECT coalesce(sum(registros), 0) FROM " + TextIndex::termsTable(schema) +
                     " WHERE termino >= ? AND termino < ? AND registros > 0",
                 {stored::textValue(folded), stored::textValue(upper)},
                 [&](sqlite3_stmt* row) { held = sqlite3_column_int64(row, 0); });
    h.forEachRow("SELECT coalesce(max(id), 0) FROM " + DbHandle::quoted(schema.name()), {},
                 [&](sqlite3_stmt* row) { products = sqlite3_column_int64(row, 0); });
    return held > 0 && held * 4 >= products;
}

}  // namespace

QCoro::Task<std::vector<ProductoModel>> DatabaseProductos::obtenerProductos(std::optional<QString> value) {
    QCoro::Task<std::vector<ProductoModel>> read = onStorage([value](DbHandle& h) {
        return productoModels(h).where(descripcionOCodigoContiene(value)).findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<PagedResult<ProductoModel>> DatabaseProductos::obtenerPaginaProductos(
    std::optional<QString> value, int64_t pagina) {
    QCoro::Task<PagedResult<ProductoModel>> read = onStorage([value, pagina](DbHandle& h) {
        return readPage(productoModels(h).where(descripcionOCodigoContiene(value)), pagina);
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ProductoModel>> DatabaseProductos::obtenerProductosPorCampo(
    std::optional<QString> value, std::optional<int64_t> limit) {
    QCoro::Task<std::vector<ProductoModel>> read = onStorage([value, limit](DbHandle& h) {
        // The same "contains", read from the products themselves: the scan stops at the limit.
        const Filter texto = limit && cortoYComun(h, value) ? Filter::contains("descripcion", value) ||
                                                                  Filter::contains("codigoPrincipal", value)
                                                            : descripcionOCodigoContiene(value);
        auto query = productoModels(h).where(activo() && texto);
        if (limit) query.limit(*limit);
        return query.findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<ProductoModel>> DatabaseProductos::buscarPorBarcode(QString code) {
    // The keyboard-wedge scanner reports the minus key as "½".
    code.replace(QChar(0x00BD), QChar('-'));
    // An empty scan is contained in every code; it must find nothing rather than the first product.
    if (code.isEmpty()) co_return std::nullopt;
    // Through the main code's column of the text index: the same "contains, ignoring case", without
    // reading every product for a code none holds.
    QCoro::Task<std::optional<ProductoModel>> read = onStorage([code](DbHandle& h) {
        return productoModels(h).where(activo() && Filter::textSearchIn("codigoPrincipal", code)).findFirst();
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<ProductoModel>> DatabaseProductos::obtenerProductoPorId(int64_t id) {
    QCoro::Task<std::optional<ProductoModel>> read =
        onStorage([id](DbHandle& h) { return productoModels(h).get(id); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ProductoModel>> DatabaseProductos::obtenerProdcutoSinStock() {
    QCoro::Task<std::vector<ProductoModel>> read = onStorage([](DbHandle& h) {
        // One read through the stock index, in its own order, then put in id order here: asked for id
        // order, SQLite would rather walk every product than sort the few out of stock.
        std::vector<ProductoModel> productos = productoModels(h)
                                                   .where(Filter::lessThan("cantidadProducto", int64_t(1)))
                                                   .sortBy("cantidadProducto")
                                                   .findAll();
        std::sort(productos.begin(), productos.end(),
                  [](const ProductoModel& a, const ProductoModel& b) { return a.id < b.id; });
        return productos;
    });
    co_return co_await std::move(read);
}

QCoro::Task<AgotadosDelTablero> DatabaseProductos::agotadosDelTablero(int64_t primeros) {
    QCoro::Task<AgotadosDelTablero> read = onStorage([primeros](DbHandle& h) {
        // The ids come from the stock index alone (it holds them); only the products shown are read.
        std::vector<SqlValue> binds;
        const QString donde =
            Filter::lessThan("cantidadProducto", int64_t(1)).toSql(ProductoModel::schema(), h, binds);
        AgotadosDelTablero agotados;
        const size_t n = size_t(std::max<int64_t>(0, primeros));
        std::vector<int64_t> ids;  // a max-heap of the lowest ids seen
        h.forEachRow("SELECT id FROM " + DbHandle::quoted(ProductoModel::schema().name()) + " WHERE " + donde,
                     binds, [&](sqlite3_stmt* s) {
                         ++agotados.total;
                         const int64_t id = sqlite3_column_int64(s, 0);
                         if (ids.size() < n) {
                             ids.push_back(id);
                             std::push_heap(ids.begin(), ids.end());
                         } else if (n > 0 && id < ids.front()) {
                             std::pop_heap(ids.begin(), ids.end());
                             ids.back() = id;
                             std::push_heap(ids.begin(), ids.end());
                         }
                     });
        std::sort(ids.begin(), ids.end());
        auto productos = productoModels(h);
        for (int64_t id : ids)
            if (auto p = productos.get(id)) agotados.primeros.push_back(std::move(*p));
        return agotados;
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ProductoModel>> DatabaseProductos::obtenerProductosNoSincronizados() {
    QCoro::Task<std::vector<ProductoModel>> read = onStorage([](DbHandle& h) {
        return productoModels(h).where(Filter::equalTo("esSincronizado", false)).findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseProductos::checkIsInventorySynced() {
    // A facade of its own: this one may be a temporary that is gone by now.
    QCoro::Task<std::vector<ProductoModel>> read = DatabaseProductos().obtenerProductosPorCampo(std::nullopt);
    co_await std::move(read);
}

QCoro::Task<void> DatabaseProductos::agregarProducto(ProductoModel producto) {
    // The online flag is the window's: read here, before the write runs where the storage is.
    producto.esSincronizado = isDeviceConnected().value();
    QCoro::Task<void> write = onStorage(
        [producto](DbHandle& h) mutable { h.writeTxnSync([&] { productoModels(h).put(producto); }); });
    co_await std::move(write);
}

namespace {

// The list ready to be written, with the online flag of this moment: each record's sync flag is set
// from it on the storage thread as the record is written, so a long list is not walked here.
struct ListaParaGuardar {
    std::shared_ptr<std::vector<ProductoModel>> productos;
    bool enLinea = false;
};

ListaParaGuardar listaParaGuardar(std::vector<ProductoModel> productos) {
    return {std::make_shared<std::vector<ProductoModel>>(std::move(productos)), isDeviceConnected().value()};
}

std::vector<RechazoProducto> rechazosDe(const ListStore::ListStored& stored,
                                        const std::vector<ProductoModel>& lista) {
    std::vector<RechazoProducto> rechazos;
    for (const ListStore::ListRefusal& r : stored.refused)
        rechazos.push_back({int64_t(r.index), lista[r.index].codigoPrincipal, motivoRechazo(r.cause)});
    return rechazos;
}

// What the write of a list did, with each refused product named.
struct ListaEscrita {
    ListStore::ListStored stored;
    std::vector<RechazoProducto> rechazos;
};

// The list in one sliced write transaction (ListStore::putListInSlices); its records are freed on the
// storage thread afterwards.
QCoro::Task<ListaEscrita> escribirLista(ListaParaGuardar aGuardar, ListStore::ListWrite mode,
                                        ListProgress progress) {
    std::shared_ptr<std::vector<ProductoModel>> lista = std::move(aGuardar.productos);
    const bool enLinea = aGuardar.enLinea;
    ListStore::Handle h = co_await shared_handle::opened();
    DbHandle* raw = h.get();
    QCoro::Task<ListStore::ListStored> storing = ListStore::putListInSlices(
        h, lista->size(),
        [raw, lista, enLinea](size_t i) {
            ProductoModel& p = (*lista)[i];
            p.esSincronizado = enLinea;
            productoModels(*raw).put(p);
        },
        mode, std::move(progress));
    ListaEscrita escrita;
    escrita.stored = co_await std::move(storing);
    escrita.rechazos = rechazosDe(escrita.stored, *lista);
    freeOnStorage(std::move(lista));
    co_return escrita;
}

}  // namespace

QCoro::Task<void> DatabaseProductos::agregarProductosLista(std::vector<ProductoModel> productos,
                                                           ListProgress progress) {
    // The online flag of the call, read on the window's side before anything waits.
    QCoro::Task<ListaEscrita> storing = escribirLista(listaParaGuardar(std::move(productos)),
                                                      ListStore::ListWrite::store, std::move(progress));
    ListaEscrita escrita = co_await std::move(storing);
    if (!escrita.stored.refused.empty()) throw RegistroRechazado(std::move(escrita.stored.refused));
}

QCoro::Task<ImportacionProductos> DatabaseProductos::importarProductos(std::vector<ProductoModel> productos,
                                                                       ListProgress progress) {
    QCoro::Task<ListaEscrita> storing = escribirLista(listaParaGuardar(std::move(productos)),
                                                      ListStore::ListWrite::store, std::move(progress));
    ListaEscrita escrita = co_await std::move(storing);
    co_return ImportacionProductos{int64_t(escrita.stored.guardados), std::move(escrita.rechazos)};
}

namespace {

// The chunks of a feed as the list store takes them: the chunk being written, from the record `first`
// of the whole list. Lives on the storage thread, with the write.
struct FeedBeingWritten {
    std::shared_ptr<ListFeed<ProductoModel>> feed;
    bool enLinea = false;
    std::vector<ProductoModel> chunk;
    size_t first = 0;

    ListStore::Arrived arrived(size_t next, std::chrono::milliseconds wait) {
        if (next >= first + chunk.size()) {
            const size_t done = chunk.size();
            chunk.clear();
            first = next;
            if (std::optional<std::vector<ProductoModel>> taken = feed->take(wait)) chunk = std::move(*taken);
            feed->addWritten(done);
        }
        if (!chunk.empty()) return {first + chunk.size(), false, true};
        // The file is read on the worker thread: once that thread has ended (the application's end,
        // which closes the database after it), or the write runs off the storage thread or that
        // thread is asked to stop, nothing more may come, so the import gives up and stores nothing.
        if (!workerThread().thread()->isRunning() || !StorageThread::instance().isCurrent() ||
            QThread::currentThread()->isInterruptionRequested())
            feed->end(false);
        const std::optional<bool> keep = feed->ended();
        return {first, keep.has_value(), keep.value_or(false)};
    }
};

}  // namespace

QCoro::Task<void> DatabaseProductos::agregarProductosAlLlegar(std::shared_ptr<ListFeed<ProductoModel>> feed) {
    // Closed on every way out, so that a reader still giving chunks drops them and never waits.
    const std::shared_ptr<void> closing(nullptr, [feed](void*) { feed->close(); });
    auto writing = std::make_shared<FeedBeingWritten>();
    writing->feed = feed;
    // The online flag of the call, read on the window's side before anything waits.
    writing->enLinea = isDeviceConnected().value();
    ListStore::Handle h = co_await shared_handle::opened();
    DbHandle* raw = h.get();
    QCoro::Task<ListStore::ListStored> storing = ListStore::putArrivingInSlices(
        h, [writing](size_t next, std::chrono::milliseconds wait) { return writing->arrived(next, wait); },
        [raw, writing](size_t i) {
            ProductoModel& p = writing->chunk[i - writing->first];
            p.esSincronizado = writing->enLinea;
            productoModels(*raw).put(p);
        },
        ListStore::ListWrite::store, {});
    ListStore::ListStored stored = co_await std::move(storing);
    if (!stored.refused.empty()) throw RegistroRechazado(std::move(stored.refused));
}

QCoro::Task<std::vector<RechazoProducto>> DatabaseProductos::rechazosDeProductos(
    std::vector<ProductoModel> productos, ListProgress progress) {
    QCoro::Task<ListaEscrita> trying = escribirLista(listaParaGuardar(std::move(productos)),
                                                     ListStore::ListWrite::trial, std::move(progress));
    ListaEscrita escrita = co_await std::move(trying);
    co_return std::move(escrita.rechazos);
}

namespace {

// `write(h)` as one write transaction queued on the storage thread, awaited until it has committed;
// its failure fails the operation.
template <typename Write>
QCoro::Task<void> escribirEnCola(Write write) {
    QCoro::Task<QFuture<void>> queued = onStorage([write = std::move(write)](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), write]() mutable { write(*h); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

}  // namespace

QCoro::Task<void> DatabaseProductos::actualizarProducto(ProductoModel producto, SyncFlag flag) {
    if (!producto.id) throw DatabaseError("No se puede actualizar un producto sin id");
    auto encontrado = std::make_shared<bool>(true);
    QCoro::Task<void> write = escribirEnCola([producto, flag, encontrado](DbHandle& h) mutable {
        auto productos = productoModels(h);
        const std::optional<ProductoModel> stored = productos.get(*producto.id);
        if (!stored) {
            *encontrado = false;
            return;
        }
        if (flag == SyncFlag::asGiven) {
            // The outcome of a send, on the product as stored now: the answer may come after a sale
            // lowered its stock (kept) or after an edit (which keeps its own flag, to be sent in turn).
            ProductoModel asSent = producto;
            asSent.esSincronizado = stored->esSincronizado;
            asSent.cantidadProducto = stored->cantidadProducto;
            if (!(asSent == *stored)) return;
            ProductoModel kept = *stored;
            kept.esSincronizado = producto.esSincronizado;
            productos.put(kept);
            return;
        }
        if (flag == SyncFlag::keepUnsent && !stored->esSincronizado) producto.esSincronizado = false;
        productos.put(producto);
    });
    co_await std::move(write);
    // Read once the write has committed: the end of its future is what hands the flag over here.
    if (!*encontrado)
        appLog().warning(QStringLiteral("Producto no encontrado para actualizar (id %1)").arg(*producto.id));
}

QCoro::Task<void> DatabaseProductos::descontarStock(std::vector<ProductoModel> lineas) {
    // One commit for the whole sale: a flush per line would hold the counter up.
    QCoro::Task<void> write = escribirEnCola([lineas = std::move(lineas)](DbHandle& h) {
        for (const ProductoModel& linea : lineas)
            if (linea.id) descontarStockEn(h, *linea.id, linea.cantidad);
    });
    co_await std::move(write);
}

void DatabaseProductos::descontarStockEn(DbHandle& h, int64_t productoId, int64_t cantidad) {
    descontarStockDeProductoEn(h, productoId, cantidad);
}

QCoro::Task<void> DatabaseProductos::eliminarProducto(int64_t id) {
    const QDateTime ahora = QDateTime::currentDateTime();
    QCoro::Task<void> write = escribirEnCola([id, ahora](DbHandle& h) {
        auto productos = productoModels(h);
        const std::optional<ProductoModel> producto = productos.get(id);
        if (!producto) return;
        productos.remove(id);
        auto borrados = productoBorradoModels(h);
        if (borrados.where(Filter::equalTo("codigoPrincipal", producto->codigoPrincipal)).findFirst()) return;
        ProductoBorradoModel borrado{std::nullopt, producto->codigoPrincipal, ahora};
        borrados.put(borrado);
    });
    co_await std::move(write);
}

QCoro::Task<QSet<QString>> DatabaseProductos::obtenerCodigosBorrados() {
    QCoro::Task<QSet<QString>> read = onStorage([](DbHandle& h) {
        QSet<QString> codigos;
        for (const ProductoBorradoModel& b : productoBorradoModels(h).findAll())
            codigos.insert(b.codigoPrincipal);
        return codigos;
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseProductos::limpiarProducto() {
    QCoro::Task<void> write = escribirEnCola([](DbHandle& h) { productoModels(h).clear(); });
    co_await std::move(write);
}
