/*
 * Lists what is still to be settled with the service and runs the actions on it. Each read yields
 * a list held behind a shared pointer; a card is drawn for each group that has entries, and the
 * row makers and button actions that need the list capture that pointer, so a later read cannot
 * pull it from under them. A click goes through ejecutar, which checks permission and session,
 * awaits the action, shows its outcome and reads the list again, so rows are renewed by reading
 * and not edited in place. The page can be destroyed while its coroutines wait, so they test a
 * QPointer to it before touching a member.
 */
#include "pages/asientos/asientos_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "pages/components/card.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/estado_documento.h"
#include "utils/constant.h"
#include "utils/logger.h"
#include "utils/worker_thread.h"

namespace {

// The label is made without a parent; the layout that receives it provides one. Its text can be
// selected with the mouse, so a document number can be copied.
QLabel* texto(const QString& nombre, const QString& t) {
    auto* l = new QLabel(t);
    l->setObjectName(nombre);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A sale numbered 120 reads "Factura 120 · " and its formatted total; without a number it reads
// "Factura sin número · " and the total.
QString documento(const VentaModel& v) {
    return (v.esNotaCredito() ? QStringLiteral("Nota de crédito ") : QStringLiteral("Factura ")) +
           v.numeroFactura.value_or(QStringLiteral("sin número")) + QStringLiteral(" · ") +
           currency().format(v.precioTotal);
}

// The user is looked up when the action runs, not when the row is drawn, so the mark carries
// whoever is in session at that moment.
QCoro::Task<AsientosPendientes::Resultado> visto(int64_t id) {
    QCoro::Task<bool> marcando = AsientosPendientes::marcarVisto(id, authController().usuarioEnSesion());
    const bool marcado = co_await std::move(marcando);
    co_return AsientosPendientes::Resultado{marcado, QStringLiteral("Aviso marcado como visto.")};
}

}  // namespace

AsientosPage::AsientosPage(QWidget* parent) : AppScaffold(kPantallaPorAsentar, parent) {
    setObjectName(QStringLiteral("AsientosPage"));
    setDrawer([] { return new NavDrawer; });
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, [this] { recargar(); });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(16);
    // The outcome label stays outside _contenido, which dibujar empties, so the last message
    // survives a redraw.
    _resultado = texto(QStringLiteral("resultado"), QString());
    column->addWidget(_resultado);
    auto* contenido = new QWidget;
    _contenido = new QVBoxLayout(contenido);
    _contenido->setContentsMargins(0, 0, 0, 0);
    column->addWidget(contenido);
    column->addStretch();
    setBody(body, /*scrollable*/ true);
    // The first read waits for the event loop, so the constructor has returned, and its caller has
    // had the chance to connect to recargada, before anything is read.
    QTimer::singleShot(0, this, [this] { recargar(); });
}

// This can also be the message of a failed read, since recargar writes it to the same label.
QString AsientosPage::ultimoResultado() const {
    return _resultado->text();
}

// Reads may overlap. The failure is kept as text and shown only after the check below, so an
// outdated read cannot cover a newer result with its error; it still goes to the log.
QCoro::Task<> AsientosPage::recargar() {
    QPointer<AsientosPage> self(this);
    const uint64_t lectura = ++_lectura;
    AsientosPendientes::Lista lista;
    QString fallo;
    try {
        QCoro::Task<AsientosPendientes::Lista> leyendo = AsientosPendientes::leer();
        lista = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        fallo = QStringLiteral("No se pudo leer lo que queda por asentar: ") + errorText(e);
        appLog().warning(fallo);
    }
    // The page is tested first, because _lectura is a member and cannot be read once the page is
    // gone. If read 1 is still waiting when read 2 starts, _lectura is 2, so read 1 leaves here
    // whichever ends first, and without emitting recargada.
    if (!self || lectura != _lectura) co_return;
    // A failed read leaves the rows of the last good one on screen, with their buttons working.
    if (!fallo.isEmpty()) {
        _resultado->setText(fallo);
        SnackBar::show(this, Tone::error, fallo);
    } else {
        dibujar(std::move(lista));
    }
    // Emitted after a failed read too: it tells that the latest read has ended, not that the list
    // changed.
    emit recargada();
}

void AsientosPage::dibujar(AsientosPendientes::Lista nueva) {
    // takeAt only detaches the item, so both the widget and the item are deleted by hand. Deleting
    // a card takes its rows and its "Mostrar más" button with it, and so any slice still being
    // drawn.
    while (QLayoutItem* item = _contenido->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list drawn before is freed off the window: it may hold thousands of entries.
    freeOnWorker(std::move(_lista));
    // A new list is made instead of changing the old one: an action still running from an earlier
    // row holds the earlier list and must go on reading the same entry.
    _lista = std::make_shared<const AsientosPendientes::Lista>(std::move(nueva));
    const AsientosPendientes::Lista& lista = *_lista;
    if (lista.vacia()) {
        _contenido->addWidget(
            texto(QStringLiteral("vacia"), QStringLiteral("Todo está asentado con el servicio.")));
        return;
    }
    // Each row reads its entry from the list held, which lives as long as the rows do.
    if (!lista.avisos.empty()) dibujarAvisos(_lista);
    if (!lista.inciertos.empty()) dibujarInciertos(_lista);
    if (!lista.anulacionesPorConfirmar.empty()) dibujarAnulaciones(_lista);
    if (!lista.porVerificar.empty()) dibujarPorVerificar(_lista);
}

// The layout returned belongs to the card and dies with it at the next dibujar, so it must not be
// kept past the drawing of its section.
QVBoxLayout* AsientosPage::seccion(const QString& nombre, const QString& titulo, const QString& descripcion) {
    auto* card = new Card(titulo, descripcion);
    card->setObjectName(nombre);
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    card->addContent(w);
    _contenido->addWidget(card);
    return l;
}

void AsientosPage::dibujarAvisos(std::shared_ptr<const AsientosPendientes::Lista> held) {
    QVBoxLayout* s = seccion(QStringLiteral("seccion:avisos"), QStringLiteral("Asentado al reanudar"),
                             QStringLiteral("Lo que se resolvió de envíos interrumpidos. Márquelo como visto "
                                            "cuando lo haya leído."));
    // Inside the lambda, `s` is the layout for rows that tramo passes in, not the section's layout
    // of the same name outside.
    tramo(s, QStringLiteral("avisos"), held->avisos.size(), [this, held](QVBoxLayout* s, size_t k) {
        const AvisoFiscalModel& a = held->avisos[k];
        // A notice needs an id to be listed: it names the row and its button and is what gets
        // marked. It is copied, so this action does not need the list.
        const int64_t id = *a.id;
        fila(s, QStringLiteral("aviso:%1").arg(id), a.texto,
             boton(QStringLiteral("Visto"), QStringLiteral("visto:%1").arg(id), [id] { return visto(id); }));
    });
}

void AsientosPage::dibujarInciertos(std::shared_ptr<const AsientosPendientes::Lista> held) {
    QVBoxLayout* s = seccion(
        QStringLiteral("seccion:inciertos"), QStringLiteral("Envíos sin respuesta"),
        QStringLiteral("El servicio pudo recibirlos: su número no se vuelve a usar y una nota cuenta como "
                       "acreditada. Enviarlos de nuevo dice si el servicio los tiene."));
    tramo(s, QStringLiteral("inciertos"), held->inciertos.size(), [this, held](QVBoxLayout* s, size_t k) {
        const IntentoModel& i = held->inciertos[k];
        // Note 45 of invoice 120 reads "Nota de crédito 45 · ", its total, " · de la factura 120 ·
        // " and its last result. Without facturaNumero the invoice part is left out.
        const QString t =
            (i.esNota() ? QStringLiteral("Nota de crédito ") : QStringLiteral("Factura ")) + i.numero +
            QStringLiteral(" · ") + currency().format(i.total) +
            (i.facturaNumero ? QStringLiteral(" · de la factura ") + *i.facturaNumero : QString()) +
            QStringLiteral(" · ") + i.resultado.value_or(QString());
        // The action captures the list and the index, not a copy of the entry; the index stays
        // right because the list is const.
        fila(s, QStringLiteral("incierto:%1").arg(*i.id), t,
             boton(QStringLiteral("Enviar de nuevo"), QStringLiteral("reenviar:%1").arg(*i.id),
                   [held, k] { return AsientosPendientes::enviarDeNuevo(held->inciertos[k]); }));
    });
}

void AsientosPage::dibujarAnulaciones(std::shared_ptr<const AsientosPendientes::Lista> held) {
    QVBoxLayout* s =
        seccion(QStringLiteral("seccion:anulaciones"), QStringLiteral("Anulaciones por confirmar"),
                QStringLiteral("Su anulación se envió sin una respuesta clara; enviarla de nuevo "
                               "es seguro."));
    tramo(s, QStringLiteral("anulaciones"), held->anulacionesPorConfirmar.size(),
          [this, held](QVBoxLayout* s, size_t k) {
              const VentaModel& v = held->anulacionesPorConfirmar[k];
              // The user is read at the click. ejecutar has just found one in session and awaits
              // nothing between that check and this call.
              fila(s, QStringLiteral("anulacion:%1").arg(*v.id), documento(v),
                   boton(QStringLiteral("Enviar de nuevo"), QStringLiteral("confirmar:%1").arg(*v.id),
                         [held, k] {
                             return AsientosPendientes::confirmarAnulacion(
                                 held->anulacionesPorConfirmar[k], authController().usuarioEnSesion());
                         }));
          });
}

void AsientosPage::dibujarPorVerificar(std::shared_ptr<const AsientosPendientes::Lista> held) {
    QVBoxLayout* s = seccion(
        QStringLiteral("seccion:porVerificar"), QStringLiteral("Por verificar"),
        QStringLiteral("El servicio tiene su número, pero su CUFE no se conoce. Léalo en el proveedor y "
                       "escríbalo en el documento desde la búsqueda de documentos: queda autorizado."));
    tramo(s, QStringLiteral("porVerificar"), held->porVerificar.size(),
          [this, held](QVBoxLayout* s, size_t k) {
              const VentaModel& v = held->porVerificar[k];
              // With a null action the row shows its text alone, as nothing on this page can
              // settle the document.
              fila(s, QStringLiteral("verificar:%1").arg(*v.id), documento(v), nullptr);
          });
}

// With 50 rows, the first slice ends at 20 and is drawn in turns up to 8, 16 and 20; the next
// click goes to 40 and the last to 50, where the button hides. While a slice is being drawn the
// button is disabled, so a second click cannot start another over it.
void AsientosPage::tramo(QVBoxLayout* seccion, const QString& nombre, size_t total,
                         std::function<void(QVBoxLayout*, size_t)> filaDe) {
    auto* filas = new QVBoxLayout;
    filas->setContentsMargins(0, 0, 0, 0);
    // Rows get a layout of their own above the button, so later slices land before it and not
    // after.
    seccion->addLayout(filas);
    QPushButton* mas = makeButton(QString(), ButtonVariant::ghost, nullptr, QStringLiteral("mas:") + nombre);
    // The button joins the section before the first draw, because setVisible(true) on a widget
    // without a parent would open it as a separate window.
    seccion->addWidget(mas, 0, Qt::AlignLeft);
    // The count is on the heap because the click handler and the drawing function share it after
    // this call has returned.
    const auto mostradas = std::make_shared<size_t>(0);
    // A slice is drawn a few rows per turn of the event loop: a row's widgets take most of a
    // millisecond, so a whole slice at once would hold the window for several frames.
    const auto dibujando = std::make_shared<std::function<void(size_t)>>();
    *dibujando = [filas, mas, total, filaDe = std::move(filaDe), mostradas,
                  yo = std::weak_ptr(dibujando)](size_t hasta) {
        const size_t vuelta = std::min(hasta, *mostradas + kPorVuelta);
        for (; *mostradas < vuelta; ++*mostradas) filaDe(filas, *mostradas);
        mas->setText(QStringLiteral("Mostrar más (%1 de %2 a la vista)").arg(*mostradas).arg(total));
        mas->setVisible(*mostradas < total);
        mas->setEnabled(*mostradas >= hasta);
        // Bound to the button: a page redrawn meanwhile draws nothing more of this list.
        if (*mostradas < hasta)
            QTimer::singleShot(0, mas, [yo, hasta] {
                // The function holds itself only weakly, as a strong pointer inside it would be a
                // cycle that is never freed. The lock keeps it alive during the call.
                if (const auto d = yo.lock()) (*d)(hasta);
            });
    };
    connect(mas, &QPushButton::clicked, mas,
            [mostradas, total, dibujando] { (*dibujando)(std::min(total, *mostradas + kTramo)); });
    // The drawing lives as long as its button, whose click holds it.
    (*dibujando)(std::min(total, kTramo));
}

void AsientosPage::fila(QVBoxLayout* seccion, const QString& nombre, const QString& t, QPushButton* accion) {
    auto* w = new QWidget;
    w->setObjectName(nombre);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 4);
    l->addWidget(texto(QStringLiteral("texto"), t), 1);
    if (accion) l->addWidget(accion, 0, Qt::AlignVCenter);
    seccion->addWidget(w);
}

// The button travels as a QPointer because a redraw can delete it while its action is still
// running.
QPushButton* AsientosPage::boton(const QString& t, const QString& nombre,
                                 std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion) {
    QPushButton* b = makeButton(t, ButtonVariant::secondary, nullptr, nombre);
    connect(b, &QPushButton::clicked, this,
            [this, b, accion] { ejecutar(QPointer<QPushButton>(b), accion); });
    return b;
}

// The action is taken by value, so the coroutine owns it and the list it captured even if the
// button that started it is deleted during a wait.
QCoro::Task<> AsientosPage::ejecutar(QPointer<QPushButton> boton,
                                     std::function<QCoro::Task<AsientosPendientes::Resultado>()> accion) {
    QPointer<AsientosPage> self(this);
    // The button stays disabled for the whole run, so a second click on it cannot send the same
    // document again.
    if (boton) boton->setEnabled(false);
    AsientosPendientes::Resultado r;
    try {
        // Restricted like the other fiscal actions, checked when the action runs.
        QCoro::Task<bool> comprobando = accionRestringidaPermitida();
        if (!co_await std::move(comprobando)) {
            r.texto = QStringLiteral("Su perfil no permite asentar documentos.");
        } else if (!authController().usuarioEnSesion()) {
            // The session is tested after the wait for permission, during which it may have ended.
            r.texto = QStringLiteral("Inicie sesión con un usuario activo para asentar documentos.");
        } else {
            QCoro::Task<AsientosPendientes::Resultado> ejecutando = accion();
            r = co_await std::move(ejecutando);
        }
    } catch (const std::exception& e) {
        r.texto = QStringLiteral("Error: ") + errorText(e);
        appLog().warning(QStringLiteral("No se pudo asentar el documento"), errorText(e));
    }
    if (!self) co_return;
    if (boton) boton->setEnabled(true);
    _resultado->setText(r.texto);
    SnackBar::show(this, r.asentado ? Tone::success : Tone::error, r.texto);
    // The list is read again after a refusal or an error as well. The outcome stays in the label
    // unless this read fails and puts its own message there.
    QCoro::Task<> recargando = recargar();
    co_await std::move(recargando);
}
