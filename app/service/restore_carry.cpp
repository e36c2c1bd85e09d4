#include "service/restore_carry.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <unordered_map>
#include <unordered_set>

#include "model/venta_model.h"
#include "service/db_handle.h"
#include "service/restore_swap.h"
#include "service/store_sequence.h"
#include "utils/logger.h"

namespace {

// A document's number as written, without its leading zeros (0000000045 and 45 are one number).
QString numeroSinCeros(const QString& numero) {
    QString n = numero.trimmed();
    bool digits = !n.isEmpty();
    for (const QChar c : n) digits = digits && c >= u'0' && c <= u'9';
    if (digits) {
        qsizetype i = 0;
        while (i + 1 < n.size() && n[i] == u'0') ++i;
        n = n.mid(i);
    }
    return n;
}

// A document told apart by its number and its CUFE.
std::string clave(const QString& numero, const QString& cufe) {
    return (numeroSinCeros(numero) + u'|' + cufe).toStdString();
}

QString texto(sqlite3_stmt* s, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, i)) : QString();
}

std::optional<int64_t> entero(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(s, i);
}

const QString kNumerados = QStringLiteral("\"numeroFactura\" IS NOT NULL AND trim(\"numeroFactura\") <> ''");

// What the carry-over needs of a numbered document to match it, without decoding it whole.
struct Documento {
    int64_t id = 0;
    QString numero;
    QString cufe;
    int64_t estado = VentaModel::kEstadoPendiente;
    bool nota = false;
    std::optional<int64_t> facturaId;
    QString facturaCufe;
};

QString lecturaDeDocumentos() {
    return "SELECT id, \"numeroFactura\", \"cufe\", \"estado\", \"tipoDocumento\", \"facturaId\", "
           "\"facturaCufe\" FROM " +
           DbHandle::quoted(VentaModel::schema().name()) + " WHERE " + kNumerados;
}

Documento documento(sqlite3_stmt* s) {
    Documento d;
    d.id = sqlite3_column_int64(s, 0);
    d.numero = texto(s, 1);
    d.cufe = texto(s, 2);
    d.estado = entero(s, 3).value_or(VentaModel::kEstadoPendiente);
    d.nota = texto(s, 4) == VentaModel::kTipoNotaCredito;
    d.facturaId = entero(s, 5);
    d.facturaCufe = texto(s, 6);
    return d;
}

// How far along a document's state is. States only move forward: pending, then authorised, "por
// verificar" or refused, then awaiting cancellation, then cancelled; "por verificar" settles as
// authorised.
int avance(int64_t estado) {
    switch (estado) {
        case VentaModel::kEstadoPorVerificar:
            return 1;
        case VentaModel::kEstadoAutorizada:
        case VentaModel::kEstadoRechazada:
            return 2;
        case VentaModel::kEstadoAnulacionPorConfirmar:
            return 3;
        case VentaModel::kEstadoAnulada:
            return 4;
        default:
            return 0;
    }
}

bool esCufe(const QString& cufe) {
    return !cufe.trimmed().isEmpty() && cufe != QLatin1String("NA");
}

// A document's number as a number; 0 when it is none.
int64_t numeroEntero(const QString& numero) {
    bool ok = false;
    const qlonglong n = numero.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

struct Traspaso {
    int64_t numeroMasAlto = 0;  // the highest number among the restored and carried documents
    int llevados = 0;
    int alDia = 0;
    IdsTrasRestaurar ids;
};

Traspaso conservarDocumentos(DbHandle& h, const QString& previousFile) {
    Traspaso t;
    if (!h.schemaNamed(VentaModel::schema().name())) return t;
    // The restored documents, by number and CUFE.
    std::unordered_map<std::string, Documento> restaurados;
    std::unordered_map<std::string, std::vector<std::string>> porNumero;  // number -> keys
    h.forEachRow(lecturaDeDocumentos(), {}, [&](sqlite3_stmt* s) {
        Documento d = documento(s);
        t.numeroMasAlto = std::max(t.numeroMasAlto, numeroEntero(d.numero));
        std::string k = clave(d.numero, d.cufe);
        porNumero[numeroSinCeros(d.numero).toStdString()].push_back(k);
        restaurados.try_emplace(std::move(k), std::move(d));
    });
    if (!QFileInfo::exists(previousFile)) return t;
    // A document without its CUFE yet ("NA") on one side is the one of the same number on the other,
    // when only one holds that number: the CUFE it got since does not make it another document.
    const auto mismoSinCufe = [&](const Documento& vivo) -> const Documento* {
        const auto n = porNumero.find(numeroSinCeros(vivo.numero).toStdString());
        if (n == porNumero.end() || n->second.size() != 1) return nullptr;
        const Documento& r = restaurados.at(n->second.front());
        return !esCufe(vivo.cufe) || !esCufe(r.cufe) ? &r : nullptr;
    };
    // Whether the restored file uses an id (any sale, numbered or not), asked only of those carried.
    std::unordered_set<int64_t> idsLlevados;
    const QString usado = "SELECT 1 FROM " + DbHandle::quoted(VentaModel::schema().name()) + " WHERE id = ?";
    const auto ocupado = [&](int64_t id) {
        bool esta = idsLlevados.count(id) > 0;
        if (!esta) h.forEachRow(usado, {id}, [&](sqlite3_stmt*) { esta = true; });
        return esta;
    };
    std::vector<Documento> vivos;
    restore_swap::forEachRow(previousFile, lecturaDeDocumentos(),
                             [&](sqlite3_stmt* s) { vivos.push_back(documento(s)); });

    // Each live document is either in the restored file (its state kept when the live one is further
    // along) or carried over; the ids of the restored ones are known now, those carried once stored.
    std::vector<int64_t> porLlevar, porPonerAlDia;
    std::unordered_map<int64_t, int64_t> restauradoDe;  // live id -> restored id, for those in the file
    std::unordered_map<int64_t, const Documento*> vivoPorId;
    // Matched by number and CUFE first; then, among the rest, by number alone where a CUFE is missing.
    // A restored document stands for one live document at most.
    std::unordered_set<int64_t> reclamados;
    std::vector<const Documento*> sinPar;
    for (const Documento& vivo : vivos) {
        vivoPorId.emplace(vivo.id, &vivo);
        const auto exacto = restaurados.find(clave(vivo.numero, vivo.cufe));
        if (exacto != restaurados.end() && reclamados.insert(exacto->second.id).second)
            sinPar.push_back(nullptr);
        else
            sinPar.push_back(&vivo);
    }
    for (size_t i = 0; i < vivos.size(); ++i) {
        const Documento& vivo = vivos[i];
        const Documento* r = nullptr;
        if (!sinPar[i]) {
            r = &restaurados.at(clave(vivo.numero, vivo.cufe));
        } else if (const Documento* mismo = mismoSinCufe(vivo);
                   mismo && reclamados.insert(mismo->id).second) {
            r = mismo;
        }
        if (!r) {
            porLlevar.push_back(vivo.id);
            continue;
        }
        restauradoDe.emplace(vivo.id, r->id);
        t.ids.emplace(vivo.id, r->id);
        if (avance(vivo.estado) > avance(r->estado) || (esCufe(vivo.cufe) && !esCufe(r->cufe)))
            porPonerAlDia.push_back(vivo.id);
    }

    auto ventas = ventaModels(h);
    for (const StoredRow& row :
         restore_swap::readRowsById(previousFile, VentaModel::schema(), porPonerAlDia)) {
        const VentaModel vivo = VentaModel::schema().decode(row.id, row.columns);
        std::optional<VentaModel> restaurado = ventas.get(restauradoDe.at(row.id));
        if (!restaurado) continue;
        if (avance(vivo.estado) > avance(restaurado->estado)) {
            restaurado->estado = vivo.estado;
            restaurado->esSincronizado = vivo.esSincronizado;
            restaurado->fechaActualizacion = vivo.fechaActualizacion;
        }
        if (esCufe(vivo.cufe) && !esCufe(restaurado->cufe)) {
            restaurado->cufe = vivo.cufe;
            restaurado->xmlFirmadoBytes = vivo.xmlFirmadoBytes;
        }
        ventas.put(*restaurado);
        ++t.alDia;
    }

    std::vector<VentaModel> notas;
    const auto llevar = [&](VentaModel& venta) {
        const int64_t idVivo = *venta.id;
        // Its own id when the restored file does not use it, so a reference to it still holds; never
        // one the file uses, which would replace that document.
        if (ocupado(idVivo)) venta.id = std::nullopt;
        const int64_t id = ventas.put(venta);
        idsLlevados.insert(id);
        t.numeroMasAlto = std::max(t.numeroMasAlto, numeroEntero(venta.numeroFactura.value_or(QString())));
        t.ids.emplace(idVivo, id);
        restaurados.try_emplace(
            clave(venta.numeroFactura.value_or(QString()), venta.cufe),
            Documento{id, venta.numeroFactura.value_or(QString()), venta.cufe, venta.estado,
                      venta.esNotaCredito(), venta.facturaId, venta.facturaCufe.value_or(QString())});
        ++t.llevados;
    };
    for (const StoredRow& row : restore_swap::readRowsById(previousFile, VentaModel::schema(), porLlevar)) {
        VentaModel venta = VentaModel::schema().decode(row.id, row.columns);
        if (venta.esNotaCredito())
            notas.push_back(std::move(venta));
        else
            llevar(venta);
    }

    // A carried note points at its invoice as the restored file holds it: found by the invoice's number
    // and CUFE (ids restart after a clearing, so the live id may be another invoice's here).
    std::unordered_map<std::string, int64_t> porCufe;
    for (const auto& [k, d] : restaurados)
        if (esCufe(d.cufe) && !d.nota) porCufe.emplace(d.cufe.toStdString(), d.id);
    for (VentaModel& nota : notas) {
        std::optional<int64_t> factura;
        if (nota.facturaId) {
            const auto vivo = vivoPorId.find(*nota.facturaId);
            const bool mismaFactura =
                vivo != vivoPorId.end() &&
                (!nota.facturaCufe || !esCufe(*nota.facturaCufe) || vivo->second->cufe == *nota.facturaCufe);
            // Where that invoice now is: matched by its number and CUFE, or carried.
            if (mismaFactura)
                if (const auto r = t.ids.find(*nota.facturaId); r != t.ids.end()) factura = r->second;
        }
        if (!factura && nota.facturaCufe && esCufe(*nota.facturaCufe))
            if (const auto r = porCufe.find(nota.facturaCufe->toStdString()); r != porCufe.end())
                factura = r->second;
        if (nota.facturaId && !factura)
            appLog().warning(
                QStringLiteral("La nota de crédito %1 conservada en la restauración no encontró su "
                               "factura; queda sin enlace")
                    .arg(nota.numeroFactura.value_or(QString())));
        if (nota.facturaId || factura) nota.facturaId = factura;
        llevar(nota);
    }
    return t;
}

}  // namespace

int conservarTrasRestaurar(DbHandle& h, const ordered_json& carried, const QString& previousFile) {
    Traspaso t;
    h.writeTxnSync([&] {
        t = conservarDocumentos(h, previousFile);
        // Records that refer to documents of the replaced database are carried here, in this same
        // transaction, with t.ids telling where each document now is.
        conservarSecuencialTrasRestaurar(h, carried, t.numeroMasAlto + 1);
    });
    if (t.llevados > 0)
        appLog().info(QStringLiteral("La restauración conservó %1 documentos emitidos que la copia no tenía")
                          .arg(t.llevados));
    if (t.alDia > 0)
        appLog().info(
            QStringLiteral("La restauración conservó el estado más reciente de %1 documentos").arg(t.alDia));
    return t.llevados;
}
