#include "service/fiscal/ledger_numbers.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "model/intento_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/numeros_mas_altos.h"
#include "service/storage/db_handle.h"
#include "utils/logger.h"

std::optional<QString> ponerAlDiaRegistroDeNumeros(DbHandle& h, std::optional<Secuencial> serie) {
    std::optional<TiendaModel> tienda;
    if (h.schemaNamed(TiendaModel::schema().name())) tienda = h.collection<TiendaModel>().where().findFirst();
    int64_t alto = 0;
    // An entry is opened under the number the sequence stands at: one past it is not this store's.
    int64_t topeDelDiario = std::numeric_limits<int64_t>::max();
    if (tienda) {
        try {
            const Secuencial s = Secuencial::parse(tienda->secuencial);
            if (!serie) serie = s;
            if (s.serie() == serie->serie()) alto = s.numero - 1;
            topeDelDiario = s.numero;
        } catch (const std::exception&) {
            // Not a sequence: the documents still say how far it went.
        }
    }
    if (!serie) return std::nullopt;
    // The documents and the entries of the database are its store's; with no store (a cleared
    // database) the entries carried over count for every point.
    bool deLaSerie = !tienda;
    if (tienda) {
        try {
            deLaSerie = Secuencial::parse(tienda->secuencial).serie() == serie->serie();
        } catch (const std::exception&) {
            deLaSerie = true;
        }
    }
    if (deLaSerie) {
        alto = std::max(alto, numeroMasAltoDeDocumentos(h));
        alto = std::max(alto, numeroMasAltoDelDiario(h, topeDelDiario));
    }
    alto = std::max(alto, DocumentArchive::numeroMasAlto(*serie));
    const std::optional<int64_t> registrado = IssuedNumberRecord::highest(*serie);
    if (alto <= 0 || (registrado && *registrado >= alto)) return std::nullopt;
    Secuencial usado = *serie;
    usado.numero = alto;
    IssuedNumberRecord::note(usado);
    const QString linea =
        (registrado ? QStringLiteral("El registro de números emitidos estaba atrasado (%1)").arg(*registrado)
                    : QStringLiteral("Faltaba el registro de números emitidos")) +
        QStringLiteral(
            " para la tienda %1, punto %2: se puso al día con el número %3, el más alto que "
            "guardan la base de datos, el diario de envíos y el archivo de documentos.")
            .arg(serie->sucursal.trimmed(), serie->punto.trimmed())
            .arg(alto);
    appLog().warning(QStringLiteral("Registro de números emitidos"), linea);
    return linea;
}
