/*
 * Groups the import rows by main code and keeps which of them are chosen. `agrupar` builds index
 * tables that stay unchanged; the selection holds one flag per row, a count per group and a total,
 * which change together so that checking a box needs no search.
 */
#include "controller/seleccion_de_filas.h"

#include <QHash>
#include <algorithm>

#include "utils/worker_thread.h"

// A counting sort by group. Codes A, B, A give `grupo` 0 1 0, `tamanoGrupo` 2 1, `inicioGrupo` 0 2
// 3 and `miembros` 0 2 1.
std::shared_ptr<const FilasDeImportacion> FilasDeImportacion::agrupar(std::vector<ProductoModel> filas) {
    auto out = std::make_shared<FilasDeImportacion>();
    out->filas = std::move(filas);
    const std::size_t n = out->filas.size();
    out->grupo.resize(n);
    QHash<QString, uint32_t> porCodigo;
    porCodigo.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i) {
        const QString& codigo = out->filas[i].codigoPrincipal;
        auto it = porCodigo.constFind(codigo);
        if (it == porCodigo.constEnd()) {
            it = porCodigo.insert(codigo, uint32_t(out->tamanoGrupo.size()));
            out->tamanoGrupo.push_back(0);
        }
        out->grupo[i] = *it;
        ++out->tamanoGrupo[*it];
    }
    out->inicioGrupo.resize(out->tamanoGrupo.size() + 1, 0);
    for (std::size_t g = 0; g < out->tamanoGrupo.size(); ++g)
        out->inicioGrupo[g + 1] = out->inicioGrupo[g] + out->tamanoGrupo[g];
    out->miembros.resize(n);
    // The next free slot of each group; the closing entry is left out. With no rows `inicioGrupo`
    // still holds one 0, so `end() - 1` is valid.
    std::vector<uint32_t> lleno(out->inicioGrupo.begin(), out->inicioGrupo.end() - 1);
    for (std::size_t i = 0; i < n; ++i) out->miembros[lleno[out->grupo[i]]++] = uint32_t(i);
    return out;
}

SeleccionDeFilas::SeleccionDeFilas(QObject* parent) : ObservableBase(parent) {}

SeleccionDeFilas::~SeleccionDeFilas() = default;

void SeleccionDeFilas::mostrar(Filas filas) {
    Filas antes = std::exchange(_filas, std::move(filas));
    const std::size_t n = _filas ? _filas->filas.size() : 0;
    _elegida.assign(n, 0);
    _porGrupo.assign(_filas ? _filas->tamanoGrupo.size() : 0, 0);
    _elegidas = 0;
    freeOnWorker(std::move(antes));
    emit changed();
}

bool SeleccionDeFilas::marcada(std::size_t fila) const {
    // The bound test comes first and also covers having no rows: `_elegida` is then empty and
    // `_filas` is not read.
    return fila < _elegida.size() && _porGrupo[_filas->grupo[fila]] > 0;
}

void SeleccionDeFilas::alternar(std::size_t fila) {
    if (fila >= _elegida.size()) return;
    const uint32_t g = _filas->grupo[fila];
    if (_porGrupo[g] > 0) {
        for (uint32_t i = _filas->inicioGrupo[g]; i < _filas->inicioGrupo[g + 1]; ++i) {
            uint8_t& e = _elegida[_filas->miembros[i]];
            // The flag is 1 or 0, so only rows that were chosen lower the total.
            _elegidas -= e;
            e = 0;
        }
        _porGrupo[g] = 0;
    } else {
        _elegida[fila] = 1;
        _porGrupo[g] = 1;
        ++_elegidas;
    }
    emit changed();
}

void SeleccionDeFilas::elegirTodas(bool todas) {
    const std::size_t antes = _elegidas;
    if (todas) {
        std::fill(_elegida.begin(), _elegida.end(), uint8_t(1));
        // With every row chosen, each group's count equals its size.
        _porGrupo = _filas ? _filas->tamanoGrupo : std::vector<uint32_t>{};
        _elegidas = _elegida.size();
    } else {
        std::fill(_elegida.begin(), _elegida.end(), uint8_t(0));
        std::fill(_porGrupo.begin(), _porGrupo.end(), 0u);
        _elegidas = 0;
    }
    // Comparing totals is enough: the new state is all or none, and an equal total means the same
    // rows were chosen before.
    if (_elegidas != antes) emit changed();
}

std::vector<uint32_t> SeleccionDeFilas::indices() const {
    std::vector<uint32_t> out;
    out.reserve(_elegidas);
    for (std::size_t i = 0; i < _elegida.size(); ++i)
        if (_elegida[i]) out.push_back(uint32_t(i));
    return out;
}
