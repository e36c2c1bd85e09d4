#include "pages/anulacion/anulaciones_left.h"

#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "pages/anulacion/resumen_card.h"
#include "pages/components/toast.h"
#include "pages/documentos/venta_search.h"
#include "service/api/anulacion_api.h"
#include "service/database.h"
#include "service/http_exchange.h"
#include "utils/logger.h"

namespace {

const QString kFallo = QStringLiteral("Fallo en la anulacion");

}  // namespace

AnulacionesLeft::AnulacionesLeft(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AnulacionesLeft"));
    auto* layout = new QVBoxLayout(this);
    _search = new VentaSearch(VentaSearch::ChipQuery::keep, this);
    layout->addWidget(_search);
    _card = new anulacion::ResumenCard(this);
    _fade = new QGraphicsOpacityEffect(_card);
    _fade->setOpacity(1.0);
    _card->setGraphicsEffect(_fade);
    _card->hide();
    layout->addWidget(_card);
    layout->addStretch(1);

    connect(_search, &VentaSearch::ventaElegida, this, &AnulacionesLeft::elegir);
    connect(_card, &anulacion::ResumenCard::motivoCambiado, this, &AnulacionesLeft::motivoCambiado);
    connect(_card, &anulacion::ResumenCard::quitarPulsado, this, &AnulacionesLeft::quitar);
    connect(_card, &anulacion::ResumenCard::enviar, this, &AnulacionesLeft::onEnviarTap);
}

AnulacionesLeft::~AnulacionesLeft() = default;

bool AnulacionesLeft::motivoValido(const QString& motivo) {
    return AnulacionApi::motivoValido(motivo);
}

void AnulacionesLeft::elegir(const VentaModel& venta, const QString& nombre) {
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
    const QString motivo = _motivo.trimmed();
    if (!motivoValido(motivo)) {
        _error = AnulacionApi::kMotivoCorto;
        redibujar();
        return;
    }
    _enviando = true;
    _error.reset();
    redibujar();
    enviar(QPointer<AnulacionesLeft>(this), *_seleccion, motivo);
}

void AnulacionesLeft::terminar(Resultado resultado, std::optional<QString> error) {
    _enviando = false;
    _error = std::move(error);
    redibujar();
    emit envioTerminado(resultado);
}

void AnulacionesLeft::anulada(const QString& mensaje) {
    Toast::show(this, ToastKind::success, QStringLiteral("Anulación exitosa"), mensaje);
    _seleccion.reset();
    _nombreCliente.clear();
    _search->setSelectedId(std::nullopt);
    _card->motivo()->clear();
    _motivo.clear();
    _search->clearSearch();
    terminar(Resultado::anulada, std::nullopt);
}

// The page may be left at any wait below: the cancellation is still carried through and stored.
QCoro::Task<void> AnulacionesLeft::enviar(QPointer<AnulacionesLeft> page, VentaModel venta, QString motivo) {
    auto noEnviada = [&page](const QString& texto) {
        if (page) page->terminar(Resultado::noEnviada, texto);
    };

    // A cancellation needs a signed-in, active user, checked when it is sent.
    std::optional<UsuarioModel> usuario;
    try {
        const std::optional<AuthModel> sesion = co_await authController().sesion.result();
        if (sesion) usuario = co_await usuarioActivo(sesion->user.value);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la sesión"), errorText(e));
    }
    if (!usuario) {
        noEnviada(QStringLiteral("Inicie sesión con un usuario activo para anular documentos."));
        co_return;
    }
    if (venta.cufe.trimmed().isEmpty() || venta.cufe == QLatin1String("NA")) {
        noEnviada(QStringLiteral("El documento no tiene CUFE: no puede anularse."));
        co_return;
    }
    std::optional<TiendaModel> tienda;
    try {
        tienda = co_await Database().obtenerTienda();
    } catch (const std::exception& e) {
        appLog().severe(kFallo, errorText(e));
        noEnviada(QStringLiteral("No se pudo leer la tienda: ") + errorText(e));
        co_return;
    }
    if (!tienda) {
        noEnviada(QStringLiteral(
            "No hay una tienda configurada. Sincronice la empresa antes de anular documentos."));
        co_return;
    }
    if (tienda->subscriptionKey.trimmed().isEmpty()) {
        noEnviada(QStringLiteral(
            "La tienda no tiene la clave del servicio de facturación. Sincronice la empresa antes de anular "
            "documentos."));
        co_return;
    }

    CancelResponse respuesta;
    std::optional<Resultado> fallo;
    QString textoFallo;
    try {
        AnulacionApi api;
        QCoro::Task<CancelResponse> envio =
            api.anularComprobante(CancelRequest{venta.cufe, motivo}, tienda->subscriptionKey);
        respuesta = co_await envio;
    } catch (const ApiException& e) {
        appLog().severe(kFallo, e.textForm());
        fallo = Resultado::fallo;
        textoFallo = QStringLiteral("No se pudo enviar. Detalle: ") + e.textForm();
    } catch (const TransportFailure& e) {
        appLog().severe(kFallo, errorText(e));
        if (AnulacionApi::nuncaLlego(e)) {
            fallo = Resultado::fallo;
            textoFallo = QStringLiteral("Error de cliente HTTP: ") + errorText(e);
        } else {
            // Sending again now could turn a cancellation the service made into a refusal.
            fallo = Resultado::resultadoIncierto;
            textoFallo = QStringLiteral(
                             "No se sabe si el servicio recibió la anulación (%1). El documento queda como "
                             "estaba; envíela de nuevo más tarde para conocer el resultado.")
                             .arg(errorText(e));
        }
    } catch (const std::exception& e) {
        appLog().severe(kFallo, errorText(e));
        fallo = Resultado::fallo;
        textoFallo = QStringLiteral("No se pudo enviar. Detalle: ") + errorText(e);
    }
    if (fallo) {
        if (page) page->terminar(*fallo, textoFallo);
        co_return;
    }
    if (respuesta.codigoSistema != QLatin1String("0600")) {
        if (page) page->terminar(Resultado::rechazada, respuesta.mensajeSistema);
        co_return;
    }

    // Accepted: the stored record becomes cancelled, from its latest stored form, so nothing written
    // since the document was listed is lost.
    try {
        std::optional<VentaModel> guardada = co_await Database().obtenerVentaPorId(venta.id.value_or(0));
        VentaModel anulada = guardada.value_or(venta);
        anulada.estado = VentaModel::kEstadoAnulada;
        QCoro::Task<void> escritura = Database().actualizarVenta(anulada);
        co_await escritura;
    } catch (const std::exception& e) {
        appLog().severe(
            QStringLiteral(
                "El servicio anuló el documento %1, pero no se pudo guardar la anulación localmente")
                .arg(VentaSearch::numero(venta)),
            errorText(e));
        if (page) {
            const QString texto =
                QStringLiteral("El servicio anuló el documento, pero no se pudo guardar aquí: ") +
                errorText(e);
            Toast::show(page, ToastKind::error, QStringLiteral("Anulación no guardada"), texto);
            page->terminar(Resultado::guardadoFallido, texto);
        }
        co_return;
    }
    if (page) page->anulada(respuesta.mensajeSistema);
}
