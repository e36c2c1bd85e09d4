#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "enum/venta_search_mode.h"
#include "model/venta_model.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The search of authorised documents used by the cancellations page and by the credit note's
// invoice choice: the chips "Factura" and "Cliente", the search field, and the result area under it
// (a progress indicator while searching, "Error: " and the failure, else one row per document).
// Cancelled documents are never listed. Typing sets the query 250 ms after a change, if the field
// still holds that text; Enter sets it at once; the clear button empties the field and the query.
// The search runs again whenever the query or the mode changes; only the newest search is shown.
class VentaSearch : public QWidget {
    Q_OBJECT

  public:
    // What choosing a chip does to the query: the cancellations page keeps it, the credit note's
    // choice takes the field's current text.
    enum class ChipQuery { keep, fromField };
    enum class State { idle, loading, error, results };

    struct Timing {
        std::chrono::milliseconds debounce{250};
    };
    // What searches made from now on use; tests shorten the time.
    static Timing& timing();

    explicit VentaSearch(ChipQuery chipQuery, QWidget* parent = nullptr);

    VentaSearchMode mode() const { return _mode; }
    void setMode(VentaSearchMode mode);
    QString query() const { return _query; }
    QLineEdit* field() const { return _field; }
    // Empties the field and sets the query to "" (the result list empties with it).
    void clearSearch();

    // Which found documents are listed; every one when none is set.
    void setListed(std::function<bool(const VentaModel&)> listed) { _listed = std::move(listed); }

    // The row of this document is drawn as selected.
    void setSelectedId(std::optional<int64_t> id);
    // The result area (the chips and the field stay).
    void setResultsVisible(bool visible);

    State state() const { return _state; }
    // The documents listed, in their order.
    const std::vector<VentaModel>& ventas() const { return _resultado.ventas; }
    // The row of the document with this id, or null.
    QWidget* row(int64_t id) const;
    // Chooses the listed document with this id, as a click on its row does; false when not listed.
    bool choose(int64_t id);

    // How a document reads in the lists and cards of these pages.
    static QString numero(const VentaModel& venta);  // "(sin número)" when it has none
    static QString fecha(const QDateTime& fecha);    // 2025-3-7: no leading zeros
    static QString nombreCliente(const BusquedaVentas& resultado, const VentaModel& venta);

  signals:
    void ventaElegida(const VentaModel& venta, const QString& nombreCliente);
    // A search has been answered and its result shown (for tests).
    void resultShown();

  private:
    void setQuery(const QString& query);
    void buscar();
    void mostrar(quint64 consulta, std::optional<BusquedaVentas> resultado, QString error);
    void dibujarFilas();

    ChipQuery _chipQuery;
    std::function<bool(const VentaModel&)> _listed;
    Timing _timing;
    VentaSearchMode _mode = VentaSearchMode::numeroFactura;
    QString _query;
    QPushButton* _chipFactura = nullptr;
    QPushButton* _chipCliente = nullptr;
    QLineEdit* _field = nullptr;
    QWidget* _area = nullptr;
    QProgressBar* _progreso = nullptr;
    QLabel* _error = nullptr;
    QWidget* _filas = nullptr;
    QVBoxLayout* _filasLayout = nullptr;
    State _state = State::idle;
    BusquedaVentas _resultado;
    std::optional<int64_t> _seleccion;
    quint64 _consulta = 0;
};
