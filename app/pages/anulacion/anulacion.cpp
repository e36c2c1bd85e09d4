/*
 * Builds the page frame with its drawer and puts the cancellation body into it once the signature
 * gate reports that there is a signature.
 */
#include "pages/anulacion/anulacion.h"

#include <QVBoxLayout>

#include "pages/anulacion/anulaciones_left.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/signature_gate.h"
#include "pages/nav_drawer/nav_drawer.h"

Anulacion::Anulacion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Anulacion"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scaffold = new AppScaffold(QStringLiteral("Anulaciones"), this);
    layout->addWidget(_scaffold);
    _scaffold->setDrawer([] { return new NavDrawer; });
    _gate = new SignatureGate(this, _scaffold);
    connect(_gate, &SignatureGate::opened, this, [this](bool conFirma) {
        if (conFirma) {
            _body = new AnulacionesLeft();
            _scaffold->setBody(_body, /*scrollable*/ true);
        }
        // Sent with or without a signature, and after the body is set: a listener finds body()
        // filled, or null when there is no signature.
        emit gateOpened();
    });
}
