#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <functional>
#include <vector>

#include "model/resumen_ventas.h"
#include "model/venta_model.h"
#include "pages/components/app_scaffold.h"
#include "utils/reactive/observable.h"

class Card;
class ComputedBase;
class DibujoPorTurnos;
class DateRangeButton;
class ListState;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The page of "/report": the sales dashboard over the report window of reportController. It keeps
// no data of its own and redraws each card when the value it shows changes. Revenue is the window's
// invoices; refused and cancelled documents are left out and credit notes shown apart and
// subtracted. A card whose query failed shows the failure instead of a figure.
class Report : public AppScaffold {
    Q_OBJECT

  public:
    static inline const QString refreshText = QStringLiteral("Refrescar");
    static inline const QString refreshingText = QStringLiteral("Cargango...");

    explicit Report(QWidget* parent = nullptr);

    // True while the refresh button's run is on.
    Observable<bool> isRefreshReport{false};

    // True while cards or charts wait for their turn to be drawn.
    bool dibujoPendiente() const;

    // The window as [first, last] of reportController, 30 days back from now.
    static void resetearRango();

  protected:
    // Shown again (back from the counter or a list): what was sold meanwhile is read, without
    // "Refrescar".
    void showEvent(QShowEvent* event) override;

  private:
    // The page's sections, top to bottom.
    void ponerBotonRefrescar();
    void ponerFiltroDeRango(QVBoxLayout* column);
    void ponerTotales(QVBoxLayout* column);
    void ponerTarjetas(QVBoxLayout* column);
    void ponerListaDeVentas(QVBoxLayout* column);
    void ponerBotonDeVentas(QVBoxLayout* column);
    void ponerGraficos(QVBoxLayout* column);
    // Puts a section's place in `column`; `poner` makes the section in it at the section's turn.
    void ponerSeccion(QVBoxLayout* column, const QString& objectName, void (Report::*poner)(QVBoxLayout*));
    // The values the dashboard shows, in the order the refresh reads them.
    static std::vector<ComputedBase*> valoresDelTablero();
    QCoro::Task<> refrescar();
    // Pushes the page `leer` builds from what it reads over the window; a failed read is shown.
    QCoro::Task<> abrirPagina(QPushButton* boton,
                              std::function<QCoro::Task<QWidget*>(QDateTime end, QDateTime start)> leer);
    void mostrarRango();
    // The sales card's rows from `desde` on, a few per turn.
    void ponerVentasDesde(Card* card, QVBoxLayout* l, std::vector<VentaModel> ventas, size_t desde);
    QWidget* filaDeVenta(const VentaModel& v, int i);
    // A sale's lines and its actions, under its header once opened.
    QWidget* detalleDeVenta(const VentaModel& v);
    static QWidget* figuras(const ResumenVentas& r, const QString& nombre);
    // Gives `card` the chart `hacer` makes, at the chart's own turn.
    void ponerGrafico(Card* card, std::function<QWidget*()> hacer);

    // The cards and charts are drawn one per turn of the event loop (the report's one queue).
    DibujoPorTurnos* _turnos;
    QPushButton* _refrescar;
    DateRangeButton* _rango;
};
