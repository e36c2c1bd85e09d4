#include "pages/selling/selling.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/selling/selling_left.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "service/database.h"
#include "utils/logger.h"

namespace {

QWidget* centrado(QWidget* contenido) {
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(contenido);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return holder;
}

}  // namespace

Selling::Selling(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Selling"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scaffold = new AppScaffold(QStringLiteral("Vender"), this);
    layout->addWidget(_scaffold);
    _scaffold->setDrawer([] { return new NavDrawer; });
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("progreso"));
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setFixedWidth(160);
    _scaffold->setBody(centrado(progreso));
}

void Selling::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_leida) return;
    // Read once per visit, when the page is first shown: a page only made (and never shown) opens no
    // database.
    _leida = true;
    [](QPointer<Selling> page) -> QCoro::Task<void> {
        std::vector<FirmaModel> firmas;
        try {
            firmas = co_await Database().listarFirmas();
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudieron leer los certificados"), errorText(e));
        }
        if (page) page->mostrarGate(std::move(firmas));
    }(QPointer<Selling>(this));
}

Selling::~Selling() = default;

void Selling::mostrarGate(std::vector<FirmaModel> firmas) {
    _firmas = std::move(firmas);
    _conFirma = !_firmas.empty();
    _cargando = false;

    QPushButton* imprimir = _scaffold->addTitleButton(QStringLiteral("Impresora"), ButtonVariant::ghost,
                                                      style()->standardIcon(QStyle::SP_DriveFDIcon));
    imprimir->setToolTip(QStringLiteral("Configurar impresora"));
    connect(imprimir, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/print-setting"));
    });

    if (!_conFirma) {
        auto* card = new Card();
        card->setObjectName(QStringLiteral("firmaFaltante"));
        setTone(card, Tone::error);
        card->setMaximumWidth(520);
        auto* icono = new QLabel();
        icono->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
        icono->setAlignment(Qt::AlignCenter);
        card->addContent(icono);
        auto* texto =
            new QLabel(QStringLiteral("Falta la sincronización con el PAC. Por favor, sincronice la empresa "
                                      "para comenzar a facturar."));
        texto->setObjectName(QStringLiteral("firmaFaltanteTexto"));
        texto->setWordWrap(true);
        texto->setAlignment(Qt::AlignCenter);
        texto->setStyleSheet(toneTextStyle(Tone::error) + QStringLiteral("font-weight: 700;"));
        card->addContent(texto);
        QPushButton* sincronizar = makeButton(QStringLiteral("Sincronizar"), ButtonVariant::destructive, card,
                                              QStringLiteral("sincronizar"));
        // The company is enrolled from the store set-up page.
        connect(sincronizar, &QPushButton::clicked, this, [this] {
            if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/store"));
        });
        card->addContent(sincronizar);
        _scaffold->setBody(centrado(card));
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
    acomodar(true);
    emit gateOpened();
}

void Selling::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    acomodar(false);
}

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
    layout->addWidget(_left, 1, Qt::AlignTop);
    layout->addWidget(_right, 1, Qt::AlignTop);
}
