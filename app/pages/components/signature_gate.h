#pragma once

#include <QObject>
#include <vector>

#include "model/firma_model.h"

class AppScaffold;
class QWidget;

// The gate of the pages that issue or cancel documents (sales counter, cancellations, credit
// notes): nothing is signed without a stored certificate. From the page's first showing it reads the
// stored certificates, once per page; meanwhile the page's body is a centred progress indicator
// ("progreso"). Without any certificate the body becomes the warning card "firmaFaltante", whose
// "Sincronizar" leads to the store set-up where the company is enrolled; with one, the page puts its
// own content in when `opened` says so. The title bar and the drawer stay the page's own.
class SignatureGate : public QObject {
    Q_OBJECT

  public:
    SignatureGate(QWidget* page, AppScaffold* scaffold);

    bool isLoading() const { return _cargando; }
    bool hasCertificate() const { return !_firmas.empty(); }

    // A centred holder around `content`, as the gate's own bodies are laid out.
    static QWidget* centred(QWidget* content);

  signals:
    // The certificates have been read; without one the warning card is already in place.
    void opened(bool conFirma);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void abrir(std::vector<FirmaModel> firmas);

    QWidget* _page = nullptr;
    AppScaffold* _scaffold = nullptr;
    bool _leida = false;
    bool _cargando = true;
    std::vector<FirmaModel> _firmas;
};
