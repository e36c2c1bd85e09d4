#pragma once

#include <QWidget>

class AppScaffold;
class QPushButton;
class QScrollArea;
class SellingLeft;
class SellingRight;
class SignatureGate;

// The sales counter page ("/selling"): behind the signature gate, the product panel and the payment
// panel, side by side from a width of 600, else one above the other in a vertical scroll.
//
// The panels are built only once the signature gate finds a stored certificate.
class Selling : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSideBySideWidth = 600;

    explicit Selling(QWidget* parent = nullptr);
    ~Selling() override;

    bool isLoading() const;
    bool hasCertificate() const;
    AppScaffold* scaffold() const { return _scaffold; }
    // Null until the gate lets the panels in.
    SellingLeft* left() const { return _left; }
    SellingRight* right() const { return _right; }
    bool isSideBySide() const { return _ladoALado; }

  signals:
    void gateOpened();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void mostrarGate(bool conFirma);
    void acomodar(bool forzar);

    AppScaffold* _scaffold = nullptr;
    SignatureGate* _gate = nullptr;
    SellingLeft* _left = nullptr;
    SellingRight* _right = nullptr;
    QWidget* _panes = nullptr;
    QScrollArea* _scroll = nullptr;
    bool _ladoALado = true;
};
