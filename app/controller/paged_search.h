#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The page asked for of a list read one page at a time under a search text, and the two moves such
// a list makes. `lista` reads pagina() when it runs; `busqueda` is one of its dependencies.
class PaginaDeBusqueda {
  public:
    PaginaDeBusqueda(Observable<std::optional<QString>>& busqueda, ComputedBase& lista)
        : _busqueda(busqueda), _lista(lista) {}

    // From 0; the page shown is this one clamped to the pages there are.
    int64_t pagina() const { return _pagina; }
    // Shows that page of the list (one read).
    void irAPagina(int64_t pagina);
    // A new search text: the list reads its first page again (one read, also for the same text).
    void buscar(std::optional<QString> texto);

  private:
    Observable<std::optional<QString>>& _busqueda;
    ComputedBase& _lista;
    int64_t _pagina = 0;
};
