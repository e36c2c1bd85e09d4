/*
 * Both moves store the page number before they trigger the list's read, because that read takes it
 * from pagina().
 */
#include "controller/paged_search.h"

#include <algorithm>

void PaginaDeBusqueda::irAPagina(int64_t pagina) {
    _pagina = std::max<int64_t>(pagina, 0);
    _lista.refresh();
}

void PaginaDeBusqueda::buscar(std::optional<QString> texto) {
    _pagina = 0;
    if (_busqueda.value() == texto)
        _lista.refresh();
    else
        _busqueda.set(std::move(texto));
}
