#pragma once

#include <optional>

#include "model/tienda_model.h"
#include "utils/reactive/computed.h"

// The store record as the store page and the sales counter's right panel show it.
class TiendaController {
  public:
    TiendaController();

    Computed<std::optional<TiendaModel>> tienda;

    // Reads the store again and publishes it as `tienda`'s value without a new query in between; a
    // failure of the read reaches the caller and leaves `tienda` as it was. (`tienda.refresh()`
    // re-runs the query instead.)
    QCoro::Task<void> refresh();

  private:
    static QCoro::Task<std::optional<TiendaModel>> fetchTienda();
    static QCoro::Task<std::optional<TiendaModel>> ready(std::optional<TiendaModel> value);

    // A value read by refresh(), taken by the next run of `tienda` instead of a query.
    std::optional<std::optional<TiendaModel>> _published;
};

TiendaController& tiendaController();

// Reads the store again for the screens without being awaited, after a write that moved it (the
// issuing road's sequence); a failure is only logged.
void refrescarTienda();
