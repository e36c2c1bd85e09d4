/*
 * Takes one chosen document from the search to its cancellation. elegir keeps a copy of the sale,
 * and whatever changes on the card goes through redibujar, which hands it the whole state anew.
 * The send button leads from onEnviarTap through confirmarYEnviar to enviar; a typed CUFE goes
 * through registrar instead. These last three are coroutines that hold the page by QPointer and
 * check it before touching it again after a wait. _confirmando covers the time until the user has
 * answered, _enviando the sending or recording that follows.
 */
#include "pages/anulacion/anulaciones_left.h"

#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/document_cancellation.h"
#include "pages/anulacion/resumen_card.h"
#include "pages/components/aviso_mostrado.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/documentos/venta_search.h"
#include "service/backend/api/anulacion_api.h"
#include "utils/constant.h"
#include "utils/logger.h"

AnulacionesLeft::AnulacionesLeft(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AnulacionesLeft"));
    auto* layout = new QVBoxLayout(this);
    _search = new VentaSearch(VentaSearch::ChipQuery::keep, this);
    layout->addWidget(_search);
    _card = new anulacion::ResumenCard(this);
    _fade = new QGraphicsOpacityEffect(_card);
    _fade->setOpacity(1.0);
    // The card takes ownership of the effect; _fade is kept only so that elegir can animate its
    // opacity.
    _card->setGraphicsEffect(_fade);
    _card->hide();
    layout->addWidget(_card);
    layout->addStretch(1);

    connect(_search, &VentaSearch::ventaElegida, this, &AnulacionesLeft::elegir);
    connect(_card, &anulacion::ResumenCard::motivoCambiado, this, &AnulacionesLeft::motivoCambiado);
    connect(_card, &anulacion::ResumenCard::quitarPulsado, this, &AnulacionesLeft::quitar);
    connect(_card, &anulacion::ResumenCard::enviar, this, &AnulacionesLeft::onEnviarTap);
    connect(_card, &anulacion::ResumenCard::cufeIngresado, this, &AnulacionesLeft::onCufeIngresado);
}

AnulacionesLeft::~AnulacionesLeft() = default;

bool AnulacionesLeft::motivoValido(const QString& motivo) {
    return AnulacionApi::motivoValido(motivo);
}

// Choosing another document while one is shown swaps it in place and keeps the reason already
// typed; only the error of the previous one is dropped.
void AnulacionesLeft::elegir(const VentaModel& venta, const QString& nombre) {
    // Read before _seleccion is assigned, since afterwards it would always be false and the card
    // would never fade in.
    const bool aparece = !_seleccion;
    _seleccion = venta;
    _nombreCliente = nombre;
    _error.reset();
    _search->clearSearch();
    _search->setSelectedId(venta.id);
    redibujar();
    if (aparece) {
        auto* animacion = new QPropertyAnimation(_fade, "opacity", this);
        animacion->setDuration(200);
        animacion->setStartValue(0.0);
        animacion->setEndValue(1.0);
        animacion->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void AnulacionesLeft::quitar() {
    // Dropped before the field is emptied: clearing it calls motivoCambiado and so redibujar,
    // which then finds no selection and hides the card.
    _seleccion.reset();
    _nombreCliente.clear();
    _search->setSelectedId(std::nullopt);
    // Emptying the field reports the change, which stores the empty reason.
    _card->motivo()->clear();
    _motivo.clear();
    redibujar();
}

void AnulacionesLeft::motivoCambiado(const QString& texto) {
    _motivo = texto;
    _error.reset();
    redibujar();
}

// The single place that decides whether the card is visible. Call it after changing any of the
// members passed below, or the card goes on showing the old state.
void AnulacionesLeft::redibujar() {
    if (!_seleccion) {
        _card->hide();
        return;
    }
    _card->mostrar({*_seleccion, _nombreCliente, _enviando, _error, motivoValido(_motivo)});
    _card->show();
}

void AnulacionesLeft::onEnviarTap() {
    if (!_seleccion || _enviando) return;
    // The check is made on exactly the text that will be sent, without the blanks around it.
    const QString motivo = _motivo.trimmed();
    if (!motivoValido(motivo)) {
        _error = AnulacionApi::kMotivoCorto;
        redibujar();
        return;
    }
    if (_confirmando) return;
    // The returned task is dropped; the coroutine runs on by itself. It takes its arguments by
    // value, so a later choice or edit on the page does not change what is being confirmed.
    confirmarYEnviar(QPointer<AnulacionesLeft>(this), *_seleccion, _nombreCliente, motivo);
}

namespace {

// The signed-in user, as the cancellation names it.
QCoro::Task<std::optional<UsuarioModel>> usuarioDeLaSesion() {
    // A session that cannot be read is logged and treated like nobody signed in; the decision what
    // to do without a user is left to the caller.
    try {
        const std::optional<AuthModel> sesion = co_await authController().sesion.result();
        if (sesion) co_return sesion->user.value;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la sesión"), errorText(e));
    }
    co_return std::nullopt;
}

}  // namespace

// A cancellation cannot be undone: it is sent only once the user confirmed what it cancels. What
// would refuse it here is said first, without asking; the canceller checks it all again when it
// sends.
QCoro::Task<void> AnulacionesLeft::confirmarYEnviar(QPointer<AnulacionesLeft> page, VentaModel venta,
                                                    QString nombre, QString motivo) {
    // The page needs no check yet: a QCoro task starts running at once, inside the call from
    // onEnviarTap. The flag makes further taps return until the user has answered or the document
    // was refused.
    page->_confirmando = true;
    QCoro::Task<std::optional<UsuarioModel>> leyendo = usuarioDeLaSesion();
    std::optional<UsuarioModel> usuario = co_await std::move(leyendo);
    QCoro::Task<std::optional<QString>> comprobando = rehusoDeAnulacion(venta, motivo, std::move(usuario));
    const std::optional<QString> rehuso = co_await std::move(comprobando);
    if (!page) co_return;
    if (rehuso) {
        page->_confirmando = false;
        page->terminar(Resultado::noEnviada, *rehuso);
        co_return;
    }
    const QString documento =
        venta.esNotaCredito() ? QStringLiteral("la nota de crédito %1") : QStringLiteral("la factura %1");
    const QString cual = documento.arg(VentaSearch::numero(venta));
    const QString texto = QStringLiteral("Se anulará %1 de %2, por %3. Una vez anulada no se puede deshacer.")
                              .arg(cual, nombre, currency().format(venta.precioTotal));
    const QStringList botones{QStringLiteral("Cancelar"), QStringLiteral("Anular")};
    // ask returns the text of the chosen button, and only "Anular" goes on. Renaming that button
    // means changing the comparison below as well.
    const QString respuesta =
        co_await Dialog::ask(page, QStringLiteral("¿Anular %1?").arg(cual), texto, botones);
    if (!page) co_return;
    page->_confirmando = false;
    // Recording a CUFE does not look at _confirmando, so it may have begun while the question was
    // open; the cancellation is then not sent.
    if (respuesta != QStringLiteral("Anular") || page->_enviando) co_return;
    page->_enviando = true;
    page->_error.reset();
    page->redibujar();
    page->enviar(page, std::move(venta), std::move(motivo));
}

// Ends an attempt without touching the selection or the reason, so after a failure the user can
// correct and send again. The signal comes last, when the card already shows the outcome.
void AnulacionesLeft::terminar(Resultado resultado, std::optional<QString> error) {
    _enviando = false;
    _error = std::move(error);
    redibujar();
    emit envioTerminado(resultado);
}

// Empties the page as quitar does, and the search as well, before terminar reports success.
void AnulacionesLeft::anulada() {
    _seleccion.reset();
    _nombreCliente.clear();
    _search->setSelectedId(std::nullopt);
    _card->motivo()->clear();
    _motivo.clear();
    _search->clearSearch();
    terminar(Resultado::anulada, std::nullopt);
}

// The page may be left while the cancellation runs: it is still carried through and stored.
QCoro::Task<void> AnulacionesLeft::enviar(QPointer<AnulacionesLeft> page, VentaModel venta, QString motivo) {
    // The user is read again here, because the session may have changed while the question was
    // open.
    QCoro::Task<std::optional<UsuarioModel>> leyendo = usuarioDeLaSesion();
    std::optional<UsuarioModel> usuario = co_await std::move(leyendo);
    QCoro::Task<AnulacionTerminada> anulando =
        anularDocumento(std::move(venta), std::move(motivo), std::move(usuario));
    const AnulacionTerminada t = co_await std::move(anulando);
    // By now the cancellation has run to its end; a page that is gone just gets no report of it.
    if (!page) co_return;
    if (t.aviso) mostrarAviso(page, *t.aviso);
    if (t.resultado == Resultado::anulada)
        page->anulada();
    else
        page->terminar(t.resultado, t.error);
}

void AnulacionesLeft::onCufeIngresado(const QString& cufe) {
    // A sale without an id is ignored, since registrar dereferences the id to find the stored
    // document.
    if (!_seleccion || _enviando || !_seleccion->id) return;
    _enviando = true;
    _error.reset();
    redibujar();
    registrar(QPointer<AnulacionesLeft>(this), *_seleccion, cufe.trimmed());
}

QCoro::Task<void> AnulacionesLeft::registrar(QPointer<AnulacionesLeft> page, VentaModel venta, QString cufe) {
    QCoro::Task<CufeRegistrado> registrando = registrarCufeDeDocumento(*venta.id, std::move(cufe));
    const CufeRegistrado registrado = co_await std::move(registrando);
    if (!page) co_return;
    // Lowered here and not through terminar, which would emit envioTerminado although no
    // cancellation took place.
    page->_enviando = false;
    if (registrado.rehuso) {
        page->_error = *registrado.rehuso;
        page->redibujar();
        emit page->cufeTerminado(false);
        co_return;
    }
    // The document is authorised now: it may be cancelled or credited like any other.
    if (registrado.guardada && page->_seleccion && page->_seleccion->id == venta.id)
        page->_seleccion = *registrado.guardada;
    Toast::show(page, ToastKind::success, QStringLiteral("CUFE registrado"),
                QStringLiteral("El documento %1 quedó autorizado con el CUFE indicado.")
                    .arg(VentaSearch::numero(venta)));
    // Reached also when another document was chosen during the wait: the selection is replaced by
    // the stored copy only if the ids match, while the message names the document that was
    // recorded.
    page->redibujar();
    emit page->cufeTerminado(true);
}
