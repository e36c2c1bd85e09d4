/*
 * Puts the sales counter behind the signature gate and arranges its two panels. The constructor
 * builds only the scaffold and the gate; when the gate reports its result, mostrarGate adds the
 * printer button and, given a signature, creates the panels. From then on each resize goes through
 * acomodar, which swaps the layout around the same two panels when the width crosses
 * kSideBySideWidth.
 */
#include "pages/selling/selling.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/signature_gate.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/selling/selling_left.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"

Selling::Selling(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Selling"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scaffold = new AppScaffold(QStringLiteral("Vender"), this);
    layout->addWidget(_scaffold);
    _scaffold->setDrawer([] { return new NavDrawer; });
    _gate = new SignatureGate(this, _scaffold);
    connect(_gate, &SignatureGate::opened, this, &Selling::mostrarGate);
}

Selling::~Selling() = default;

bool Selling::isLoading() const {
    return _gate->isLoading();
}

bool Selling::hasCertificate() const {
    return _gate->hasCertificate();
}

void Selling::mostrarGate(bool conFirma) {
    QPushButton* imprimir = _scaffold->addTitleButton(QStringLiteral("Impresora"), ButtonVariant::ghost,
                                                      QStringLiteral("printer"));
    imprimir->setToolTip(QStringLiteral("Configurar impresora"));
    connect(imprimir, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/print-setting"));
    });

    // Without a signature the panels stay null, and with them _panes, so later resizes do nothing.
    if (!conFirma) {
        emit gateOpened();
        return;
    }

    _left = new SellingLeft();
    _right = new SellingRight();
    _scroll = new QScrollArea();
    _scroll->setObjectName(QStringLiteral("sellingScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _panes = new QWidget();
    _scroll->setWidget(_panes);
    _scaffold->setBody(_scroll);
    // Forced, because _ladoALado starts as true: a wide page would look already arranged and never
    // get its first layout.
    acomodar(true);
    emit gateOpened();
}

void Selling::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    acomodar(false);
}

// A width of 600 is side by side, 599 is stacked. Unless forced, it returns early while the mode
// stays the same, so dragging the window edge doesn't rebuild the layout.
void Selling::acomodar(bool forzar) {
    if (!_panes) return;
    const bool ladoALado = width() >= kSideBySideWidth;
    if (!forzar && ladoALado == _ladoALado) return;
    _ladoALado = ladoALado;
    // The panels keep their state; only the layout around them changes.
    delete _panes->layout();
    QBoxLayout* layout = ladoALado ? static_cast<QBoxLayout*>(new QHBoxLayout(_panes))
                                   : static_cast<QBoxLayout*>(new QVBoxLayout(_panes));
    layout->setContentsMargins(0, 0, 0, 0);
    // Side by side each pane gets half the width whatever its content asks for (a long customer name
    // must not squeeze the cart); stacked, each takes the whole width.
    const QSizePolicy::Policy ancho = ladoALado ? QSizePolicy::Ignored : QSizePolicy::Preferred;
    for (QWidget* pane : {static_cast<QWidget*>(_left), static_cast<QWidget*>(_right)}) {
        pane->setSizePolicy(ancho, pane->sizePolicy().verticalPolicy());
        // On the first pass this also gives the panel its parent, _panes.
        layout->addWidget(pane, 1, Qt::AlignTop);
    }
}
