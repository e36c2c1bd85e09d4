/*
 * Checks the store form's entries, writes them as the stored store and enrols the company through
 * a function the caller supplies. A save validates, asks for the profile, screens the sequence,
 * builds a fresh TiendaModel and only then writes it; a first save also starts an enrolment it
 * does not wait for. A synchronisation does not save the form: it awaits the enrolment and then
 * has the shown store read again. Both return refusals and caught exceptions as result values, so
 * the page can tell the outcomes apart.
 */
#include "controller/store_save.h"

#include <QRegularExpression>

#include "controller/auth_controller.h"
#include "controller/record_write.h"
#include "controller/store_print_fields.h"
#include "controller/tienda_controller.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

QString StoreEntries::secuencial() const {
    return tienda + u'-' + punto + u'-' + secuencia;
}

namespace {

// Sets only what the form has entries for. The id, the password and the fields the form lacks are
// left to the callers.
void fill(TiendaModel& t, const StoreEntries& e) {
    t.razonSocial = e.razonSocial;
    t.direccion = e.direccion;
    t.telefono = e.telefono;
    t.identificacion = e.identificacion;
    t.digitoVerificador = e.digitoVerificador;
    t.tipoContribuyente = e.tipoContribuyente;
    t.correo = e.correo;
    t.secuencial = e.secuencial();
    // A blank or unreadable print field becomes none here, not 0.
    t.anchoPapelMm = store_print::leerNumero(e.ancho);
    t.tamanoLetraBase = store_print::leerNumero(e.letra);
    t.margenIzqMm = store_print::margenIzqGuardar(e.margen);
}

// Started by the first save and not awaited: its result is only logged by the enrolment itself.
QCoro::Task<void> enrolarSinEsperar(StoreEntries e, StoreEnrolment enrolment) {
    try {
        // Named before it is awaited: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<InscripcionDeEmpresa> pending =
            enrolment(e.identificacion, e.tienda, e.punto, e.password.trimmed());
        const InscripcionDeEmpresa result = co_await std::move(pending);
        // Only a successful enrolment calls for reading the shown store again; the other outcomes
        // end here.
        if (result.resultado == InscripcionDeEmpresa::Resultado::exito) co_await tiendaController().refresh();
    } catch (const std::exception& ex) {
        appLog().severe(QStringLiteral("Fallo en store"), errorText(ex));
    }
}

}  // namespace

bool ErroresDeTienda::ninguno() const {
    // The list decides what blocks a save: a message field added to the struct but not here would
    // be filled in and then ignored.
    for (const QString* m :
         {&identificacion, &password, &tienda, &punto, &secuencia, &ancho, &letra, &margen})
        if (!m->isEmpty()) return false;
    return true;
}

ErroresDeTienda erroresDeTienda(const StoreEntries& e, bool nueva) {
    const QString requerido = QStringLiteral("Requerido");
    // The number must read as one: a sequence that does not could no longer be kept from going back.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\d+$"));
    ErroresDeTienda r;
    if (e.identificacion.isEmpty()) r.identificacion = QStringLiteral("Identificación es requerido");
    // The password is demanded only for a new store. On an update, blank means that the stored one
    // is kept.
    if (nueva && e.password.trimmed().isEmpty())
        r.password = QStringLiteral("Contraseña requerida para sincronizar");
    if (e.tienda.isEmpty()) r.tienda = requerido;
    if (e.punto.isEmpty()) r.punto = requerido;
    // Emptiness is tested first, so a blank entry gives "Requerido" and "12a" gives "Debe ser un
    // número".
    r.secuencia = e.secuencia.isEmpty() ? requerido
                  : !wholeNumber.match(e.secuencia.trimmed()).hasMatch()
                      ? QStringLiteral("Debe ser un número")
                      : QString();
    r.ancho = store_print::validarAncho(e.ancho);
    r.letra = store_print::validarLetra(e.letra);
    r.margen = store_print::validarMargen(e.margen);
    return r;
}

TiendaModel tiendaNueva(const StoreEntries& e, int64_t id) {
    TiendaModel t;
    t.id = id;
    fill(t, e);
    const QString password = e.password.trimmed();
    t.passwordAdmin = password;
    return t;
}

TiendaModel tiendaActualizada(const StoreEntries& e, int64_t id, const std::optional<TiendaModel>& releida,
                              bool fiscalesBloqueados) {
    TiendaModel t;
    t.id = id;
    fill(t, e);
    // `t` starts from defaults and the form has no entry for these four fields, so without this
    // copy an update would write the defaults over the stored values.
    if (releida) {
        t.coordenadas = releida->coordenadas;
        t.ubicacion = releida->ubicacion;
        t.subscriptionKey = releida->subscriptionKey;
        t.vimpresora = releida->vimpresora;
        // Must come after fill, since it puts the stored values back over what was typed.
        if (fiscalesBloqueados) {
            t.identificacion = releida->identificacion;
            t.tipoContribuyente = releida->tipoContribuyente;
            t.secuencial = releida->secuencial;
        }
    }
    const QString password = e.password.trimmed();
    // The typed password wins, then the stored one, then none.
    t.passwordAdmin = !password.isEmpty() ? std::optional<QString>(password)
                      : releida           ? releida->passwordAdmin
                                          : std::nullopt;
    return t;
}

QCoro::Task<std::optional<QString>> secuenciaRechazada(QString entrante, QString cargado,
                                                       std::optional<TiendaModel> releida) {
    // Only an existing store's unchanged sequence skips the checks, so editing just the address is
    // not held up by its number. A new store is checked even when both texts are equal.
    if (releida && entrante == cargado) co_return std::nullopt;
    // A number this installation has already issued, even in data since cleared or replaced.
    QCoro::Task<std::optional<QString>> registro = Database().rechazoDelRegistro(entrante);
    if (std::optional<QString> emitido = co_await std::move(registro)) co_return emitido;
    // With no stored store there is no number to compare, so the register's answer is the whole
    // check.
    if (!releida) co_return std::nullopt;
    try {
        const Secuencial stored = Secuencial::parse(releida->secuencial);
        const Secuencial incoming = Secuencial::parse(entrante);
        // With 50 stored, 49 in the same series is refused and 50 passes. In another series a
        // lower number passes this step, because the comparison applies within one series.
        if (stored.mismaSerie(incoming) && incoming.numero < stored.numero)
            co_return QStringLiteral(
                "La secuencia no puede ser menor que %1: los números anteriores ya se usaron.")
                .arg(stored.numero);
    } catch (const std::exception&) {
        // A stored sequence that does not read has no number to protect.
    }
    co_return std::nullopt;
}

std::optional<QStringList> partesSecuencial(const QString& secuencial) {
    if (secuencial.isEmpty()) return std::nullopt;
    QStringList p = secuencial.split(u'-');
    // "001-002-15" gives three parts; "001-002" gives two and so none. Callers can therefore use
    // positions 0 to 2 without checking the size.
    if (p.size() < 3) return std::nullopt;
    return p;
}

QCoro::Task<GuardadoDeTienda> guardarTienda(StoreEntries e, QString cargado, StoreEnrolment enrolment) {
    using R = GuardadoDeTienda::Resultado;
    // Copied before the first await, so the choice between creating and updating, and the id used,
    // stay the same even if the shown store is refreshed meanwhile.
    const std::optional<TiendaModel> mostrada =
        tiendaController().tienda.value() ? *tiendaController().tienda.value() : std::nullopt;
    // Returns before anything is read or written; the page gets the individual messages from
    // erroresDeTienda.
    if (!erroresDeTienda(e, !mostrada).ninguno()) co_return GuardadoDeTienda{R::invalida, {}};
    try {
        const TipoPerfil perfil = co_await perfilAlEjecutar();
        const bool bloqueados = !puedeEditarDatosFiscales(perfil);
        if (!mostrada) {
            // Only a profile that may set the identification and the sequence creates the store.
            if (bloqueados) co_return GuardadoDeTienda{R::sinPermiso, {}};
            QCoro::Task<std::optional<QString>> comprobando =
                secuenciaRechazada(e.secuencial(), cargado, std::nullopt);
            if (std::optional<QString> rechazo = co_await std::move(comprobando))
                co_return GuardadoDeTienda{R::secuenciaRechazada, *rechazo};
            const TiendaModel nueva = tiendaNueva(e, nextClockId());
            QCoro::Task<void> write = Database().agregarTienda(nueva);
            co_await std::move(write);
            // Started only after the store's write has completed. The entries are copied into the
            // new coroutine, which can outlive this one.
            enrolarSinEsperar(e, std::move(enrolment));
            tiendaController().tienda.refresh();
            co_return GuardadoDeTienda{R::creada, {}};
        }
        // Read again rather than taken from `mostrada`, so the fields carried over come from the
        // record as it is now stored, not as it was when shown.
        QCoro::Task<std::optional<TiendaModel>> read = Database().obtenerTiendaPorId(mostrada->id);
        const std::optional<TiendaModel> releida = co_await std::move(read);
        if (!bloqueados) {
            QCoro::Task<std::optional<QString>> comprobando =
                secuenciaRechazada(e.secuencial(), cargado, releida);
            if (std::optional<QString> rechazo = co_await std::move(comprobando))
                co_return GuardadoDeTienda{R::secuenciaRechazada, *rechazo};
        }
        const TiendaModel actualizada = tiendaActualizada(e, mostrada->id, releida, bloqueados);
        QCoro::Task<void> write = Database().agregarTienda(actualizada);
        co_await std::move(write);
        // Not awaited, unlike in sincronizarTienda: the save can be reported before the store has
        // been read again.
        tiendaController().tienda.refresh();
        co_return GuardadoDeTienda{R::actualizada, {}};
    } catch (const std::exception& ex) {
        appLog().severe(QStringLiteral("No se pudo guardar la tienda"), errorText(ex));
        co_return GuardadoDeTienda{R::fallida, motivoDelFallo(ex)};
    }
}

QCoro::Task<SincronizacionDeTienda> sincronizarTienda(StoreEntries e, StoreEnrolment enrolment) {
    using R = SincronizacionDeTienda::Resultado;
    QString password = e.password.trimmed();
    try {
        QCoro::Task<std::optional<TiendaModel>> read = Database().obtenerTienda();
        const std::optional<TiendaModel> stored = co_await std::move(read);
        // A typed password takes precedence; the stored one only fills a blank entry.
        if (password.isEmpty() && stored && stored->passwordAdmin) password = *stored->passwordAdmin;
        const TipoPerfil perfil = co_await perfilAlEjecutar();
        // A profile that may not edit fiscal data enrols with the stored identity, whatever the
        // form says. A stored "001-002-15" gives tienda "001" and punto "002".
        if (stored && !puedeEditarDatosFiscales(perfil)) {
            e.identificacion = stored->identificacion;
            if (const std::optional<QStringList> p = partesSecuencial(stored->secuencial)) {
                e.tienda = p->at(0);
                e.punto = p->at(1);
            }
        }
    } catch (const std::exception& ex) {
        appLog().severe(QStringLiteral("Fallo en store"), errorText(ex));
        co_return SincronizacionDeTienda{R::fallida, errorText(ex), std::nullopt};
    }
    // Tested after the fallback above, so this outcome means that neither the form nor the stored
    // store has a password.
    if (password.isEmpty()) co_return SincronizacionDeTienda{R::sinClave, {}, std::nullopt};
    try {
        QCoro::Task<InscripcionDeEmpresa> pending = enrolment(e.identificacion, e.tienda, e.punto, password);
        InscripcionDeEmpresa result = co_await std::move(pending);
        using E = InscripcionDeEmpresa::Resultado;
        // Every outcome but success returns from inside the switch, so the refresh below runs only
        // after a successful enrolment.
        switch (result.resultado) {
            case E::rechazada:
                co_return SincronizacionDeTienda{R::rechazada, result.detalle, std::nullopt};
            case E::fallida:
                co_return SincronizacionDeTienda{R::fallida, result.detalle, std::nullopt};
            case E::sinTienda:
                co_return SincronizacionDeTienda{R::sinTienda, {}, std::nullopt};
            case E::exito:
                break;
        }
        // One press, one outcome: success is told once the enrolment's write has committed and the
        // store shown everywhere has been read again.
        QCoro::Task<void> shown = tiendaController().refresh();
        co_await std::move(shown);
        co_return SincronizacionDeTienda{R::sincronizada, {}, std::move(result.tienda)};
    } catch (const std::exception& ex) {
        appLog().severe(QStringLiteral("Fallo en store"), errorText(ex));
        co_return SincronizacionDeTienda{R::fallida, motivoDelFallo(ex), std::nullopt};
    }
}

// Reading the store is best effort here: a standard exception is logged and the awaiting caller
// carries on.
QCoro::Task<void> releerTienda() {
    try {
        QCoro::Task<void> read = Database().syncTienda();
        co_await std::move(read);
    } catch (const std::exception& ex) {
        appLog().warning(QStringLiteral("No se pudo leer la tienda"), errorText(ex));
    }
}
