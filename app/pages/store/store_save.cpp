/*
 * Turns the typed entries into the record to store and decides whether a typed sequence may be
 * saved. Both builders share fill for what the page edits; tiendaActualizada then takes the rest
 * from the record read again.
 */
#include "pages/store/store_save.h"

#include "pages/store/store_print_fields.h"
#include "service/issued_number_record.h"

// Joined without padding or checks: \"0001\", \"001\" and \"5\" give \"0001-001-5\".
QString StoreEntries::secuencial() const {
    return tienda + u'-' + punto + u'-' + secuencia;
}

namespace {

void fill(TiendaModel& t, const StoreEntries& e) {
    t.razonSocial = e.razonSocial;
    t.direccion = e.direccion;
    t.telefono = e.telefono;
    t.identificacion = e.identificacion;
    t.digitoVerificador = e.digitoVerificador;
    t.tipoContribuyente = e.tipoContribuyente;
    t.correo = e.correo;
    t.secuencial = e.secuencial();
    t.anchoPapelMm = store_print::leerNumero(e.ancho);
    t.tamanoLetraBase = store_print::leerNumero(e.letra);
    t.margenIzqMm = store_print::margenIzqGuardar(e.margen);
}

}  // namespace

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
    // Must follow fill, because the locked values overwrite what was just copied from the entries.
    if (releida) {
        t.coordenadas = releida->coordenadas;
        t.ubicacion = releida->ubicacion;
        t.subscriptionKey = releida->subscriptionKey;
        t.vimpresora = releida->vimpresora;
        if (fiscalesBloqueados) {
            t.identificacion = releida->identificacion;
            t.tipoContribuyente = releida->tipoContribuyente;
            t.secuencial = releida->secuencial;
        }
    }
    const QString password = e.password.trimmed();
    // A typed password wins; blanks alone count as empty and keep the stored one.
    t.passwordAdmin = !password.isEmpty() ? std::optional<QString>(password)
                      : releida           ? releida->passwordAdmin
                                          : std::nullopt;
    return t;
}

std::optional<QString> secuenciaRechazada(const QString& entrante, const QString& cargado,
                                          const std::optional<TiendaModel>& releida) {
    // Comes before the check of issued numbers, which could otherwise refuse a sequence the user
    // never touched.
    if (releida && entrante == cargado) return std::nullopt;
    // A number this installation has already issued, even in data since cleared or replaced.
    if (std::optional<QString> emitido = IssuedNumberRecord::refusal(entrante)) return emitido;
    if (!releida) return std::nullopt;
    try {
        const Secuencial stored = Secuencial::parse(releida->secuencial);
        const Secuencial incoming = Secuencial::parse(entrante);
        // Only a lower number in the same series is refused: with 8 stored, 7 is refused and 8
        // passes.
        if (stored.mismaSerie(incoming) && incoming.numero < stored.numero)
            return QStringLiteral(
                       "La secuencia no puede ser menor que %1: los números anteriores ya se usaron.")
                .arg(stored.numero);
    } catch (const std::exception&) {
        // A stored sequence that does not read has no number to protect.
    }
    return std::nullopt;
}
