#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/cliente_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The customer list, shared by the customers page and the sales counter's customer picker.
class ClienteController {
  public:
    ClienteController();

    // The search text, by name or identification.
    Observable<std::optional<QString>> busqueda;
    // The customers matching `busqueda`; refreshed by the screens after each change.
    Computed<std::vector<ClienteModel>> clientes;
    // The customer being edited; none means a new customer.
    Observable<std::optional<ClienteModel>> clienteSeleccionado;

  private:
    static QCoro::Task<std::vector<ClienteModel>> fetchClientes(std::optional<QString> busqueda);
};

ClienteController& clienteController();
