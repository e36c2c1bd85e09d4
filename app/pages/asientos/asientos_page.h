#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <functional>

#include "controller/asientos_pendientes.h"
#include "pages/components/app_scaffold.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// "/por-asentar": "Documentos por asentar", in the drawer's "Gestión" group. Lists what is not
// settled with the service: the notices of what a start settled (each until marked "Visto"), the
// uncertain invoices and credit notes and the cancellations awaiting confirmation (each with
// "Enviar de nuevo", which sends its very same request again), and the documents "por verificar"
// with what settles them. A settled entry leaves the list.
class AsientosPage : public AppScaffold {
    Q_OBJECT

  public:
    explicit AsientosPage(QWidget* parent = nullptr);

    // Reads the list again and redraws it.
    QCoro::Task<> recargar();
    // The last outcome shown, for the user (and tests).
    QString ultimoResultado() const;

  signals:
    void recargada();

  private:
    void dibujar(const AsientosPendientes::Lista& lista);
    void fila(QVBoxLayout* seccion, const QString& nombre, const QString& texto, QPushButton* accion);
    QPushButton* boton(const QString& texto, const QString& nombre,
                       std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion);
    QCoro::Task<> ejecutar(QPointer<QPushButton> boton,
                           std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion);

    QVBoxLayout* _contenido = nullptr;
    QLabel* _resultado = nullptr;
};
