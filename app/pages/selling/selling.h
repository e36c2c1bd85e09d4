#pragma once

#include <QWidget>
#include <vector>

#include "model/firma_model.h"

class AppScaffold;
class QPushButton;
class QScrollArea;
class SellingLeft;
class SellingRight;

// The sales counter page ("/selling"): behind the signature gate, the product panel and the payment
// panel, side by side from a width of 600, else one above the other in a vertical scroll.
//
// The gate: while the stored certificates are read, a progress indicator; with none, a warning card
// asking to synchronise the company with the provider; otherwise the two panels.
class Selling : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSideBySideWidth = 600;

    explicit Selling(QWidget* parent = nullptr);
    ~Selling() override;

    bool isLoading() const { return _cargando; }
    bool hasCertificate() const { return _conFirma; }
    AppScaffold* scaffold() const { return _scaffold; }
    // Null until the gate lets the panels in.
    SellingLeft* left() const { return _left; }
    SellingRight* right() const { return _right; }
    bool isSideBySide() const { return _ladoALado; }

  signals:
    void gateOpened();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void mostrarGate(std::vector<FirmaModel> firmas);
    void acomodar(bool forzar);

    AppScaffold* _scaffold = nullptr;
    bool _leida = false;
    bool _cargando = true;
    bool _conFirma = false;
    std::vector<FirmaModel> _firmas;
    SellingLeft* _left = nullptr;
    SellingRight* _right = nullptr;
    QWidget* _panes = nullptr;
    QScrollArea* _scroll = nullptr;
    bool _ladoALado = true;
};
