/*
 * Shows the notices nobody has seen in a modal dialog and marks them singly or all together.
 * mostrarSiHay reads them and opens the dialog; the constructor puts their ids in _pendientes,
 * which shrinks with each successful mark and closes the dialog once empty. Rows come in slices:
 * tramo sets the row to stop at and seguir draws up to it over several turns of the event loop.
 * _pendientes also covers notices that have no row yet, so marking everything does not depend on
 * what has been drawn.
 */
#include "pages/asientos/avisos_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/asientos_pendientes.h"
#include "controller/auth_controller.h"
#include "pages/asientos/asientos_page.h"
#include "pages/components/button.h"
#include "service/fiscal/avisos_fiscales.h"
#include "utils/logger.h"

AvisosDialog::AvisosDialog(std::vector<AvisoFiscalModel> avisos, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("avisosFiscales"));
    setWindowTitle(QStringLiteral("Envíos interrumpidos"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("Al reanudar se resolvieron envíos que se habían interrumpido. "
                                  "Léalos antes de vender:"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    _lista = new QVBoxLayout;
    layout->addLayout(_lista);
    // The ids are taken before the vector is moved, and each notice must have one.
    for (const AvisoFiscalModel& a : avisos) _pendientes.push_back(*a.id);
    _avisos = std::move(avisos);
    _mas = makeButton(QString(), ButtonVariant::ghost, nullptr, QStringLiteral("mas:avisos"));
    connect(_mas, &QPushButton::clicked, this, &AvisosDialog::tramo);
    layout->addWidget(_mas, 0, Qt::AlignLeft);
    tramo();
    auto* acciones = new QHBoxLayout;
    acciones->addStretch();
    QPushButton* luego =
        makeButton(QStringLiteral("Más tarde"), ButtonVariant::outline, nullptr, QStringLiteral("masTarde"));
    connect(luego, &QPushButton::clicked, this, &QDialog::reject);
    acciones->addWidget(luego);
    QPushButton* todo = makeButton(QStringLiteral("Marcar todo como visto"), ButtonVariant::primary, nullptr,
                                   QStringLiteral("vistoTodo"));
    connect(todo, &QPushButton::clicked, this, [this] { marcar(_pendientes); });
    acciones->addWidget(todo);
    layout->addLayout(acciones);
}

// With 30 notices the first slice ends at 20 and the next at 30, which seguir reaches in turns at
// 28 and 30.
void AvisosDialog::tramo() {
    _hasta = std::min(_avisos.size(), _mostrados + AsientosPage::kTramo);
    seguir();
}

void AvisosDialog::seguir() {
    // A few rows per turn of the event loop, as the list page draws them.
    const size_t vuelta = std::min(_hasta, _mostrados + AsientosPage::kPorVuelta);
    for (; _mostrados < vuelta; ++_mostrados) {
        const AvisoFiscalModel& a = _avisos[_mostrados];
        const int64_t id = *a.id;
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("aviso:%1").arg(id));
        auto* l = new QHBoxLayout(fila);
        l->setContentsMargins(0, 4, 0, 4);
        auto* t = new QLabel(a.texto);
        t->setObjectName(QStringLiteral("texto"));
        t->setWordWrap(true);
        l->addWidget(t, 1);
        QPushButton* visto = makeButton(QStringLiteral("Visto"), ButtonVariant::secondary, nullptr,
                                        QStringLiteral("visto:%1").arg(id));
        connect(visto, &QPushButton::clicked, this, [this, id] { marcar({id}); });
        l->addWidget(visto, 0, Qt::AlignVCenter);
        _lista->addWidget(fila);
    }
    _mas->setText(QStringLiteral("Mostrar más (%1 de %2 a la vista)").arg(_mostrados).arg(_avisos.size()));
    _mas->setVisible(_mostrados < _avisos.size());
    _mas->setEnabled(_mostrados >= _hasta);
    // The timer is bound to the dialog, so a pending turn is dropped if the dialog is deleted.
    if (_mostrados < _hasta) QTimer::singleShot(0, this, &AvisosDialog::seguir);
}

QCoro::Task<> AvisosDialog::marcar(std::vector<int64_t> ids) {
    QPointer<AvisosDialog> self(this);
    // The user is read once, so a whole batch is marked under the same user even if the session
    // changes meanwhile.
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    for (const int64_t id : ids) {
        bool hecho = false;
        try {
            QCoro::Task<bool> marcando = AsientosPendientes::marcarVisto(id, usuario);
            hecho = co_await std::move(marcando);
        } catch (const std::exception& e) {
            // It stays unseen: shown again at the next start.
            appLog().warning(QStringLiteral("No se pudo marcar el aviso como visto"), errorText(e));
        }
        // Closing the dialog during a wait deletes it; the ids not yet reached then stay unmarked.
        if (!self) co_return;
        // A notice that could not be marked keeps its row and its pending id, so the dialog stays
        // open while the rest are tried.
        if (!hecho) continue;
        // A notice beyond the rows drawn has no row to remove. deleteLater is used because the
        // click of a button inside that row may still be in progress.
        if (QWidget* fila = findChild<QWidget*>(QStringLiteral("aviso:%1").arg(id))) fila->deleteLater();
        _pendientes.erase(std::remove(_pendientes.begin(), _pendientes.end(), id), _pendientes.end());
        emit marcado(id);
    }
    if (_pendientes.empty()) accept();
}

QCoro::Task<bool> AvisosDialog::mostrarSiHay(QPointer<QWidget> parent) {
    std::vector<AvisoFiscalModel> avisos;
    try {
        QCoro::Task<std::vector<AvisoFiscalModel>> leyendo = AvisosFiscales::sinVer();
        avisos = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudieron leer los avisos de envíos interrumpidos"),
                        errorText(e));
        co_return false;
    }
    // The parent is tested after the read, since it may have been destroyed during the wait.
    if (avisos.empty() || !parent) co_return false;
    auto* dialogo = new AvisosDialog(std::move(avisos), parent);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, so true means that the dialog is on screen, not that the notices were
    // read. It frees itself on closing.
    dialogo->open();
    co_return true;
}
