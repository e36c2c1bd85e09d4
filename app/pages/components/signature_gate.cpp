/*
 * Holds back a page's body until the stored certificates have been read. The constructor installs
 * a progress bar and an event filter on the page; the first Show event starts an asynchronous read
 * that hands its result to abrir(). That ends the loading state and emits opened(), after putting
 * in the warning card if the list is empty. On opened(true) the page must set its own body, since
 * the gate leaves the progress bar in place.
 */
#include "pages/components/signature_gate.h"

#include <qcoro/qcorotask.h>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "controller/firma_controller.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/icons.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "utils/logger.h"

SignatureGate::SignatureGate(QWidget* page, AppScaffold* scaffold)
    : QObject(page), _page(page), _scaffold(scaffold) {
    auto* progreso = new QProgressBar();
    progreso->setObjectName(QStringLiteral("progreso"));
    // Minimum and maximum both 0 make Qt show a busy bar without a percentage.
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setFixedWidth(160);
    _scaffold->setBody(centred(progreso));
    page->installEventFilter(this);
}

QWidget* SignatureGate::centred(QWidget* content) {
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return holder;
}

bool SignatureGate::eventFilter(QObject* watched, QEvent* event) {
    // _leida is set before the read starts, so a page hidden and shown again meanwhile starts no
    // second one.
    if (watched == _page && event->type() == QEvent::Show && !_leida) {
        // Read when the page is first shown: a page only made (and never shown) opens no database.
        _leida = true;
        // The lambda captures nothing: `gate` is a parameter, which the coroutine keeps in its own
        // frame, while captures would die with the temporary lambda.
        [](QPointer<SignatureGate> gate) -> QCoro::Task<void> {
            std::vector<FirmaModel> firmas;
            try {
                firmas = co_await FirmaController::fetchFirmas();
            } catch (const std::exception& e) {
                // `firmas` then stays empty, so a failed read ends in the same card as having no
                // certificate.
                appLog().severe(QStringLiteral("No se pudieron leer los certificados"), errorText(e));
            }
            // The page may be destroyed during the read, and the gate, its child, with it; the
            // pointer is then null.
            if (gate) gate->abrir(std::move(firmas));
        }(QPointer<SignatureGate>(this));
    }
    return QObject::eventFilter(watched, event);
}

void SignatureGate::abrir(std::vector<FirmaModel> firmas) {
    // Both fields are set before opened() is emitted, so its slots find isLoading() and
    // hasCertificate() up to date.
    _firmas = std::move(firmas);
    _cargando = false;
    if (!_firmas.empty()) {
        emit opened(true);
        return;
    }
    auto* card = new Card();
    card->setObjectName(QStringLiteral("firmaFaltante"));
    setTone(card, Tone::error);
    card->setMaximumWidth(520);
    auto* icono = new QLabel();
    icono->setPixmap(appIcon(QStringLiteral("warning"), toneColor(Tone::error)).pixmap(40, 40));
    icono->setAlignment(Qt::AlignCenter);
    card->addContent(icono);
    auto* texto = new QLabel(QStringLiteral(
        "Falta la sincronización con el PAC. Por favor, sincronice la empresa para comenzar a facturar."));
    texto->setObjectName(QStringLiteral("firmaFaltanteTexto"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setStyleSheet(toneTextStyle(Tone::error) + QStringLiteral("font-weight: 700;"));
    card->addContent(texto);
    QPushButton* sincronizar = makeButton(QStringLiteral("Sincronizar"), ButtonVariant::destructive, card,
                                          QStringLiteral("sincronizar"));
    // The company is enrolled from the store set-up page.
    QWidget* page = _page;
    connect(sincronizar, &QPushButton::clicked, page, [page] {
        if (AppRouter* router = AppRouter::of(page)) router->go(QStringLiteral("/store"));
    });
    card->addContent(sincronizar);
    _scaffold->setBody(centred(card));
    emit opened(false);
}
