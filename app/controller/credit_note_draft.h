#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/venta_model.h"

struct Acreditado;

// The lines of a credit note being written against one invoice, as values: what is left of each
// invoice line to credit, the lines chosen (each keeps its invoice line's price and ITBMS rate) and
// the lines as they are issued, the last units of a line taking exactly what it has left.
class NotaCreditoEnEdicion {
  public:
    // The amounts of a line or of the whole note, as issued.
    struct Importes {
        double neto = 0;
        double itbms = 0;
        double total = 0;
    };

    // Still loading: no lines, nothing left to credit.
    NotaCreditoEnEdicion();

    // One read on the storage thread: the invoice `facturaId` as stored and what was credited of each
    // of its lines; the note starts as all that is left of it. None when it is not stored or cannot
    // be read (logged). Never throws.
    static QCoro::Task<std::optional<NotaCreditoEnEdicion>> leer(int64_t facturaId);

    bool cargando() const { return !_acreditado; }
    const std::vector<ProductItemModel>& lineas() const { return _lineas; }
    // The invoice's lines with what is left of each to credit.
    const std::vector<ProductItemModel>& restantes() const { return _restantes; }

    std::vector<ProductItemModel> lineasEmitidas() const;
    Importes importes() const;
    // The amounts of each issued line, in the order of lineas().
    std::vector<Importes> importesPorLinea() const;

    // The lines left to credit whose name or code contains `texto`, folded as searches fold it; none
    // for an empty text.
    std::vector<ProductItemModel> coincidencias(const QString& texto) const;
    // A line of one unit of the invoice line `restante` stands for, appended (lines are never
    // merged); false when the invoice has nothing left of it.
    bool agregar(const ProductItemModel& restante);
    // False for a position that holds no line.
    bool quitar(int posicion);
    // Anything but a whole number above 0 changes nothing (false).
    bool cambiarCantidad(int posicion, const QString& texto);

  private:
    std::shared_ptr<const Acreditado> _acreditado;
    std::vector<ProductItemModel> _restantes;
    std::vector<ProductItemModel> _lineas;
};
