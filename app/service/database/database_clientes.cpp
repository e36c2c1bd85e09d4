#include <qcoro/qcorofuture.h>
#include <algorithm>

#include "service/database/database_clientes.h"
#include "service/database/list_store.h"
#include "service/storage/paged_read.h"
#include "service/storage/shared_handle.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/online_flag.h"

namespace {

// The search of the customer list and of the sales counter's picker: the name or the identification
// contains the text (letter case ignored), through the customers' trigram index. None and the empty
// text are contained in every customer.
Filter nombreOIdentificacionContiene(const std::optional<QString>& text) {
    return Filter::textSearch(text);
}

// The outcome of a send (`sent` carrying the flag it earned) on the customer as stored now, or none
// when nothing is to be written: the answer may come late, after the customer was deleted (it stays
// deleted) or edited (the edit keeps its own flag, so that it is sent in turn).
std::optional<ClienteModel> withSendOutcome(Collection<ClienteModel>& clientes, const ClienteModel& sent) {
    if (!sent.id) return std::nullopt;
    std::optional<ClienteModel> stored = clientes.get(*sent.id);
    if (!stored) return std::nullopt;
    ClienteModel asSent = sent;
    asSent.esSincronizado = stored->esSincronizado;
    if (!(asSent == *stored)) return std::nullopt;
    stored->esSincronizado = sent.esSincronizado;
    return stored;
}

}  // namespace

QCoro::Task<std::vector<ClienteModel>> DatabaseClientes::obtenerClientes() {
    QCoro::Task<std::vector<ClienteModel>> read =
        onStorage([](DbHandle& h) { return clienteModels(h).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<ClienteModel>> DatabaseClientes::obtenerClientePorId(int64_t id) {
    QCoro::Task<std::optional<ClienteModel>> read =
        onStorage([id](DbHandle& h) { return clienteModels(h).get(id); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ClienteModel>> DatabaseClientes::obtenerClientesPorCampo(
    std::optional<QString> text, std::optional<int64_t> limite) {
    QCoro::Task<std::vector<ClienteModel>> read = onStorage([text, limite](DbHandle& h) {
        auto query = clienteModels(h).where(nombreOIdentificacionContiene(text));
        if (limite) query.limit(std::max<int64_t>(*limite, 0));
        return query.findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<PagedResult<ClienteModel>> DatabaseClientes::obtenerPaginaClientes(std::optional<QString> text,
                                                                               int64_t pagina) {
    QCoro::Task<PagedResult<ClienteModel>> read = onStorage([text, pagina](DbHandle& h) {
        return readPage(clienteModels(h).where(nombreOIdentificacionContiene(text)), pagina);
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<ClienteModel>> DatabaseClientes::obtenerClientesNoSincronizados() {
    QCoro::Task<std::vector<ClienteModel>> read = onStorage([](DbHandle& h) {
        return clienteModels(h).where(Filter::equalTo("esSincronizado", false)).findAll();
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseClientes::agregarCliente(ClienteModel cliente) {
    // The online flag is the window's: read here, not in the body.
    cliente.esSincronizado = isDeviceConnected().value();
    QCoro::Task<void> written =
        onStorage([cliente](DbHandle& h) mutable { h.writeTxnSync([&] { clienteModels(h).put(cliente); }); });
    co_await std::move(written);
}

QCoro::Task<void> DatabaseClientes::agregarClientesLista(std::vector<ClienteModel> clientes,
                                                         ListProgress progress) {
    ListStore::Handle h = co_await shared_handle::opened();
    const bool enLinea = isDeviceConnected().value();
    for (ClienteModel& cliente : clientes) cliente.esSincronizado = enLinea;
    auto lista = std::make_shared<std::vector<ClienteModel>>(std::move(clientes));
    DbHandle* raw = h.get();
    QCoro::Task<ListStore::ListStored> storing = ListStore::putListInSlices(
        h, lista->size(), [raw, lista](size_t i) { clienteModels(*raw).put((*lista)[i]); },
        ListStore::ListWrite::store, std::move(progress));
    ListStore::ListStored stored = co_await std::move(storing);
    freeOnStorage(std::move(lista));
    if (!stored.refused.empty()) throw RegistroRechazado(std::move(stored.refused));
}

namespace {

// Inside a write transaction: the customer's update as actualizarClienteConfirmado writes it.
void writeUpdate(DbHandle& h, ClienteModel cliente, SyncFlag flag) {
    auto clientes = clienteModels(h);
    if (flag == SyncFlag::asGiven) {
        if (std::optional<ClienteModel> kept = withSendOutcome(clientes, cliente)) clientes.put(*kept);
        return;
    }
    if (flag == SyncFlag::keepUnsent && cliente.id) {
        const std::optional<ClienteModel> stored = clientes.get(*cliente.id);
        if (stored && !stored->esSincronizado) cliente.esSincronizado = false;
    }
    clientes.put(cliente);
}

}  // namespace

QCoro::Task<void> DatabaseClientes::actualizarClienteConfirmado(ClienteModel cliente, SyncFlag flag) {
    QCoro::Task<void> written =
        onStorage([cliente, flag](DbHandle& h) { h.writeTxnSync([&] { writeUpdate(h, cliente, flag); }); });
    co_await std::move(written);
}

QCoro::Task<void> DatabaseClientes::borrarCliente(int64_t id) {
    QCoro::Task<void> written =
        onStorage([id](DbHandle& h) { h.writeTxnSync([&] { clienteModels(h).remove(id); }); });
    co_await std::move(written);
}
