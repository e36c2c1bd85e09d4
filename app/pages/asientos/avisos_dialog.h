#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QPointer>
#include <vector>

#include "model/aviso_fiscal_model.h"

class QPushButton;
class QVBoxLayout;

// Shown at start, before the counter is used, when the settling of interrupted sends left notices
// nobody has seen: each document, its number and what to do ("La factura N fue autorizada y quedó
// guardada al reanudar. La venta ya está cobrada: no cobre ese carrito de nuevo."). Each notice stays
// until marked "Visto"; one closed with "Más tarde" is shown again at the next start and stays listed
// in "Documentos por asentar". Many notices are shown a slice at a time ("Mostrar más").
class AvisosDialog : public QDialog {
    Q_OBJECT

  public:
    AvisosDialog(std::vector<AvisoFiscalModel> avisos, QWidget* parent = nullptr);

    // Opens the dialog over `parent` when there are notices not seen; yields whether it opened.
    static QCoro::Task<bool> mostrarSiHay(QPointer<QWidget> parent);

  signals:
    void marcado(qint64 aviso);

  private:
    QCoro::Task<> marcar(std::vector<int64_t> ids);
    // The next slice of rows, then the button for the one after while some remain.
    void tramo();
    void seguir();

    std::vector<AvisoFiscalModel> _avisos;
    size_t _mostrados = 0;
    size_t _hasta = 0;  // the row the slice being drawn ends at
    QPushButton* _mas = nullptr;
    QVBoxLayout* _lista = nullptr;
    std::vector<int64_t> _pendientes;
};
