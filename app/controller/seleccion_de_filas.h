#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/producto_model.h"
#include "utils/reactive/observable.h"

// The rows of a file read for the import preview, made once off the window's thread and then only
// shared: rows holding the same main code form one group, so choosing one row shows every row of its
// code chosen without a set of codes being built on the window's thread.
struct FilasDeImportacion {
    std::vector<ProductoModel> filas;
    std::vector<uint32_t> grupo;        // the group of each row
    std::vector<uint32_t> tamanoGrupo;  // rows in each group
    std::vector<uint32_t> inicioGrupo;  // where each group's rows start in `miembros` (one more at the end)
    std::vector<uint32_t> miembros;     // the rows of every group, group after group, in file order

    // Groups `filas` by main code: meant for the worker thread, it walks every row.
    static std::shared_ptr<const FilasDeImportacion> agrupar(std::vector<ProductoModel> filas);
};

// Which rows of the preview are chosen for import. A row's box is checked when a chosen row holds its
// main code; tapping a checked box leaves out every row of that code, tapping an unchecked one
// chooses the row. The rows themselves are never copied: the choice is one flag per row and a count
// per code, so choosing all rows or one more row costs no copy of a product.
class SeleccionDeFilas : public ObservableBase {
  public:
    using Filas = std::shared_ptr<const FilasDeImportacion>;

    explicit SeleccionDeFilas(QObject* parent = nullptr);
    ~SeleccionDeFilas() override;

    // The rows of a newly read file, none chosen. The rows shown before are freed off the window's
    // thread.
    void mostrar(Filas filas);
    const Filas& filas() const { return _filas; }

    // How many rows are chosen.
    std::size_t size() const { return _elegidas; }
    bool empty() const { return _elegidas == 0; }
    // The row's box is checked: a chosen row holds its main code.
    bool marcada(std::size_t fila) const;
    // The row itself is chosen.
    bool elegida(std::size_t fila) const { return fila < _elegida.size() && _elegida[fila] != 0; }

    void alternar(std::size_t fila);
    // Every row chosen once, or none.
    void elegirTodas(bool todas);
    // Nothing chosen; the rows stay shown.
    void clear() { elegirTodas(false); }

    // The chosen rows, in file order: what the import is handed beside the shared rows.
    std::vector<uint32_t> indices() const;

  private:
    Filas _filas;
    std::vector<uint8_t> _elegida;    // per row
    std::vector<uint32_t> _porGrupo;  // chosen rows per group
    std::size_t _elegidas = 0;
};
