/*
 * Reads, searches and writes the customers of the local database. Each method first awaits the
 * handle and then works on the collection through it. Both searches share one text filter, so the
 * paged list and the limited one match the same customers. Adding overwrites the sync flag with
 * the connection state, while updating takes the flag the caller set unless told to keep an unsent
 * mark. Updates and deletions are detached writes, so their callers resume without awaiting the
 * outcome.
 */
#include <qcoro/qcorofuture.h>
#include <algorithm>

#include "service/database.h"
#include "service/paged_read.h"
#include "utils/online_flag.h"

namespace {

// The search of the customer list and of the sales counter's picker: the name or the identification
// contains the text (letter case ignored), through the customers' trigram index. None and the empty
// text are contained in every customer.
Filter nombreOIdentificacionContiene(const std::optional<QString>& text) {
    return Filter::textSearch(text);
}

}  // namespace

QCoro::Task<std::vector<ClienteModel>> Database::obtenerClientes() {
    Handle h = co_await db();
    co_return clienteModels(*h).findAll();
}

QCoro::Task<std::optional<ClienteModel>> Database::obtenerClientePorId(int64_t id) {
    Handle h = co_await db();
    co_return clienteModels(*h).get(id);
}

QCoro::Task<std::vector<ClienteModel>> Database::obtenerClientesPorCampo(std::optional<QString> text,
                                                                         std::optional<int64_t> limite) {
    Handle h = co_await db();
    auto query = clienteModels(*h).where(nombreOIdentificacionContiene(text));
    // A negative limit becomes 0, because SQLite reads a negative LIMIT as no limit: -5 gives an
    // empty list, while none leaves the list whole.
    if (limite) query.limit(std::max<int64_t>(*limite, 0));
    co_return query.findAll();
}

QCoro::Task<PagedResult<ClienteModel>> Database::obtenerPaginaClientes(std::optional<QString> text,
                                                                       int64_t pagina) {
    const Handle h = co_await db();
    co_return readPage(clienteModels(*h).where(nombreOIdentificacionContiene(text)), pagina);
}

QCoro::Task<std::vector<ClienteModel>> Database::obtenerClientesNoSincronizados() {
    Handle h = co_await db();
    co_return clienteModels(*h).where(Filter::equalTo("esSincronizado", false)).findAll();
}

QCoro::Task<void> Database::agregarCliente(ClienteModel cliente) {
    cliente.esSincronizado = isDeviceConnected().value();
    Handle h = co_await db();
    // Capturing by reference relies on the write being over when writeTxnSync returns; a detached
    // write needs copies.
    h->writeTxnSync([&] { clienteModels(*h).put(cliente); });
}

QCoro::Task<void> Database::agregarClientesLista(std::vector<ClienteModel> clientes, ListProgress progress) {
    Handle h = co_await db();
    // Read once, so the whole list carries one value even if the connection changes between
    // slices.
    const bool enLinea = isDeviceConnected().value();
    for (ClienteModel& cliente : clientes) cliente.esSincronizado = enLinea;
    auto lista = std::make_shared<std::vector<ClienteModel>>(std::move(clientes));
    DbHandle* raw = h.get();
    // Built as a local and awaited afterwards, because GCC 12 destroys a lambda temporary inside a
    // co_await expression twice. The lambda shares ownership of the list, but its raw pointer
    // relies on the handle held here.
    QCoro::Task<ListStored> storing = putListInSlices(
        h, lista->size(), [raw, lista](size_t i) { clienteModels(*raw).put((*lista)[i]); }, ListWrite::store,
        std::move(progress));
    ListStored stored = co_await std::move(storing);
    if (!stored.refused.empty()) throw RegistroRechazado(std::move(stored.refused));
}

QCoro::Task<void> Database::actualizarCliente(ClienteModel cliente, SyncFlag flag) {
    Handle h = co_await db();
    h->writeTxnDetached(
        [h, cliente, flag]() mutable {
            auto clientes = clienteModels(*h);
            // Read in the same transaction as the put, so no other write falls in between. A
            // stored false wins over an incoming true; otherwise the customer would drop out of
            // the unsent ones without having been sent.
            if (flag == SyncFlag::keepUnsent && cliente.id) {
                const std::optional<ClienteModel> stored = clientes.get(*cliente.id);
                if (stored && !stored->esSincronizado) cliente.esSincronizado = false;
            }
            clientes.put(cliente);
        },
        QStringLiteral("actualizarCliente"));
}

QCoro::Task<void> Database::borrarCliente(int64_t id) {
    Handle h = co_await db();
    h->writeTxnDetached([h, id] { clienteModels(*h).remove(id); }, QStringLiteral("borrarCliente"));
}
