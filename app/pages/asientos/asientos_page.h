#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <functional>
#include <memory>

#include "controller/asientos_pendientes.h"
#include "pages/components/app_scaffold.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// "/por-asentar": "Documentos por asentar", in the drawer's "Gestión" group. Lists what is not
// settled with the service: the notices of what a start settled (each until marked "Visto"), the
// uncertain invoices and credit notes and the cancellations awaiting confirmation (each with
// "Enviar de nuevo", which sends its very same request again), and the documents "por verificar"
// with what settles them. A settled entry leaves the list. A long section is shown a slice at a time
// ("Mostrar más"), so thousands of entries cost the window no more than a slice.
class AsientosPage : public AppScaffold {
    Q_OBJECT

  public:
    // Rows a section shows at first, and each "Mostrar más" adds.
    static constexpr size_t kTramo = 20;
    // Rows drawn per turn of the event loop while a slice is drawn.
    static constexpr size_t kPorVuelta = 8;

    explicit AsientosPage(QWidget* parent = nullptr);

    // Reads the list again and redraws it.
    QCoro::Task<> recargar();
    // The last outcome shown, for the user (and tests).
    QString ultimoResultado() const;

  signals:
    void recargada();

  private:
    void dibujar(AsientosPendientes::Lista lista);
    // A card of the page holding a section's rows; the sections below, drawn from the list held.
    QVBoxLayout* seccion(const QString& nombre, const QString& titulo, const QString& descripcion);
    void dibujarAvisos(std::shared_ptr<const AsientosPendientes::Lista> held);
    void dibujarInciertos(std::shared_ptr<const AsientosPendientes::Lista> held);
    void dibujarAnulaciones(std::shared_ptr<const AsientosPendientes::Lista> held);
    void dibujarPorVerificar(std::shared_ptr<const AsientosPendientes::Lista> held);
    // The first slice of a section of `total` rows, each made by `filaDe`, then the button that shows
    // the next slice while some remain.
    void tramo(QVBoxLayout* seccion, const QString& nombre, size_t total,
               std::function<void(QVBoxLayout*, size_t)> filaDe);
    void fila(QVBoxLayout* seccion, const QString& nombre, const QString& texto, QPushButton* accion);
    QPushButton* boton(const QString& texto, const QString& nombre,
                       std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion);
    QCoro::Task<> ejecutar(QPointer<QPushButton> boton,
                           std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion);

    // The list shown, which the slices not yet drawn read from.
    std::shared_ptr<const AsientosPendientes::Lista> _lista;
    QVBoxLayout* _contenido = nullptr;
    QLabel* _resultado = nullptr;
    // The latest read asked for: an earlier one that answers later draws nothing over it.
    uint64_t _lectura = 0;
};
