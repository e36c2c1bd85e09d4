#pragma once

#include <QWidget>

class AnulacionesLeft;
class AppScaffold;
class SignatureGate;

// The cancellations page ("/devoluciones"): behind the signature gate, the search of authorised
// documents and the cancellation of the chosen one, in one column that scrolls as a whole.
class Anulacion : public QWidget {
    Q_OBJECT

  public:
    explicit Anulacion(QWidget* parent = nullptr);

    AppScaffold* scaffold() const { return _scaffold; }
    SignatureGate* gate() const { return _gate; }
    // Null until the gate lets the body in.
    AnulacionesLeft* body() const { return _body; }

  signals:
    void gateOpened();

  private:
    AppScaffold* _scaffold = nullptr;
    SignatureGate* _gate = nullptr;
    AnulacionesLeft* _body = nullptr;
};
