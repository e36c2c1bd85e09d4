#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "model/api/paged_result.h"
#include "model/cliente_model.h"
#include "service/database/list_progress.h"
#include "service/database/sync_flag.h"

// The customers.
class DatabaseClientes {
  public:
    QCoro::Task<std::vector<ClienteModel>> obtenerClientes();
    QCoro::Task<std::optional<ClienteModel>> obtenerClientePorId(int64_t id);
    // Active or not, whose name or identification contains the text (letter case ignored); none or
    // empty lists every customer. With `limite`, only the first that many are read.
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesPorCampo(
        std::optional<QString> text, std::optional<int64_t> limite = std::nullopt);
    // read: one page of obtenerClientesPorCampo(text), the requested page clamped to the pages there
    // are, with the count of every match. Reads at most one page of records, whatever the list holds.
    QCoro::Task<PagedResult<ClienteModel>> obtenerPaginaClientes(std::optional<QString> text, int64_t pagina);
    QCoro::Task<std::vector<ClienteModel>> obtenerClientesNoSincronizados();
    // Synchronous write; the sync flag is the online flag of this moment. An identification held by
    // another customer is refused and nothing is stored.
    QCoro::Task<void> agregarCliente(ClienteModel cliente);
    // As agregarProductosLista (database_productos.h), for customers.
    QCoro::Task<void> agregarClientesLista(std::vector<ClienteModel> clientes, ListProgress progress = {});
    // Synchronous writes, ending once committed, their failure reaching the caller: the customer
    // replaces the one with its id, or is inserted (its flag treated as `flag` says); the customer
    // with the id is removed.
    QCoro::Task<void> actualizarClienteConfirmado(ClienteModel cliente, SyncFlag flag = SyncFlag::keepUnsent);
    QCoro::Task<void> borrarCliente(int64_t id);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseClientes() = default;
};
