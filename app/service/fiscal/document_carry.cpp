#include "service/fiscal/document_carry.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/venta_model.h"
#include "service/fiscal/emisor_documento.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/identidad_documento.h"
#include "service/storage/db_handle.h"
#include "service/storage/restore_swap.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

std::string_view vista(sqlite3_stmt* s, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? std::string_view(t, size_t(sqlite3_column_bytes(s, i))) : std::string_view();
}

std::string_view recortado(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// The number as a number; 0 when it is none.
int64_t numeroEntero(std::string_view numero) {
    const std::string n = numeroNormalizado(numero);
    if (n.empty() || n.size() > 18) return 0;
    int64_t v = 0;
    for (const char c : n) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool esCufe(std::string_view cufe) {
    cufe = recortado(cufe);
    return !cufe.empty() && cufe != "NA";
}

uint64_t huella(std::string_view cufe) {
    return std::hash<std::string_view>{}(cufe);
}

const QString kNumerados = QStringLiteral("\"numeroFactura\" IS NOT NULL AND trim(\"numeroFactura\") <> ''");

QString lecturaDeDocumentos() {
    return "SELECT id, \"numeroFactura\", \"cufe\", \"estado\" FROM " +
           DbHandle::quoted(VentaModel::schema().name()) + " WHERE " + kNumerados;
}

// How far along a stored state is, as the ledger ranks it; one that is no state is not along at all.
int avance(int64_t estado) {
    const std::optional<EstadoDocumento> e = estadoDocumento(estado);
    return e ? ::avance(*e) : 0;
}

// What the matching needs of a numbered document, kept small: a restored file may hold millions. The
// CUFE is compared by its hash, only among documents of the same number.
struct Huella {
    int64_t id = 0;
    int64_t estado = almacenado(EstadoDocumento::pendiente);
    uint64_t cufe = 0;
    bool conCufe = false;
    std::string numero;  // without leading zeros
};

Huella huellaDe(sqlite3_stmt* s) {
    Huella d;
    d.id = sqlite3_column_int64(s, 0);
    d.numero = numeroNormalizado(vista(s, 1));
    const std::string_view cufe = vista(s, 2);
    d.cufe = huella(cufe);
    d.conCufe = esCufe(cufe);
    d.estado = sqlite3_column_type(s, 3) == SQLITE_INTEGER ? sqlite3_column_int64(s, 3)
                                                           : almacenado(EstadoDocumento::pendiente);
    return d;
}

struct Restaurado {
    Huella d;
    bool reclamado = false;  // a restored document stands for one live document at most
};

// The rows of `ids` read a slice at a time, so a source of millions of documents is never held whole.
void porTandas(const Fuente& fuente, const std::vector<int64_t>& ids,
               const std::function<void(const StoredRow&)>& cada) {
    constexpr size_t kTanda = 512;
    for (size_t desde = 0; desde < ids.size(); desde += kTanda) {
        const std::vector<int64_t> tanda(ids.begin() + qsizetype(desde),
                                         ids.begin() + qsizetype(std::min(ids.size(), desde + kTanda)));
        for (const StoredRow& row : fuente.porId(tanda)) cada(row);
    }
}

using Restaurados = std::unordered_multimap<std::string, Restaurado>;

// The restored documents, by number; the highest of their numbers noted in `t`.
Restaurados leerRestaurados(DbHandle& h, Traspaso& t) {
    Restaurados restaurados;
    h.forEachRow(lecturaDeDocumentos(), {}, [&](sqlite3_stmt* s) {
        t.numeroMasAlto = std::max(t.numeroMasAlto, numeroEntero(vista(s, 1)));
        Huella d = huellaDe(s);
        std::string numero = d.numero;
        restaurados.emplace(std::move(numero), Restaurado{std::move(d)});
    });
    return restaurados;
}

// Each live document is either in the restored file (its state kept when the live one is further
// along) or carried over.
struct Emparejamiento {
    std::vector<int64_t> porLlevar;
    std::vector<int64_t> porPonerAlDia;
    std::unordered_map<int64_t, int64_t>
        restauradoDe;  // live id -> restored id, for those brought up to date
};

// `vivo` is `r` from now on; brought up to date when it is further along or has the CUFE `r` lacks.
void emparejar(const Huella& vivo, Restaurado& r, Traspaso& t, Emparejamiento& e) {
    r.reclamado = true;
    t.ids.emplace(vivo.id, r.d.id);
    if (avance(vivo.estado) > avance(r.d.estado) || (vivo.conCufe && !r.d.conCufe)) {
        e.porPonerAlDia.push_back(vivo.id);
        e.restauradoDe.emplace(vivo.id, r.d.id);
    }
}

// The live documents `soloDe` takes, each matched by its number and CUFE as it is read; yields those
// left without a match.
std::vector<Huella> emparejarPorCufe(const Fuente& fuente, const std::optional<SoloDelEmisor>& soloDe,
                                     Restaurados& restaurados, Traspaso& t, Emparejamiento& e) {
    std::vector<Huella> sinPar;
    fuente.filas(lecturaDeDocumentos(), [&](sqlite3_stmt* s) {
        if (soloDe && !soloDe->lleva(vista(s, 2))) {
            ++t.deOtroEmisor;
            return;
        }
        Huella vivo = huellaDe(s);
        auto [desde, hasta] = restaurados.equal_range(vivo.numero);
        for (auto it = desde; it != hasta; ++it)
            if (!it->second.reclamado && it->second.d.cufe == vivo.cufe) {
                emparejar(vivo, it->second, t, e);
                return;
            }
        sinPar.push_back(std::move(vivo));
    });
    return sinPar;
}

// The rest matched by number alone where a CUFE is missing on one side ("NA", awaiting verification)
// and only one restored document holds that number: the CUFE it got since does not make it another
// document. Those still without a match are carried.
void emparejarPorNumero(const std::vector<Huella>& sinPar, Restaurados& restaurados, Traspaso& t,
                        Emparejamiento& e) {
    for (const Huella& vivo : sinPar) {
        auto [desde, hasta] = restaurados.equal_range(vivo.numero);
        Restaurado* unico = desde != hasta && std::next(desde) == hasta ? &desde->second : nullptr;
        if (unico && !unico->reclamado && (!vivo.conCufe || !unico->d.conCufe))
            emparejar(vivo, *unico, t, e);
        else
            e.porLlevar.push_back(vivo.id);
    }
}

// The restored document taken to the further state of the two, and to the CUFE it lacked.
void alcanzar(VentaModel& restaurado, const VentaModel& vivo) {
    if (avance(vivo.estado) > avance(restaurado.estado)) {
        restaurado.estado = vivo.estado;
        restaurado.esSincronizado = vivo.esSincronizado;
        restaurado.fechaActualizacion = vivo.fechaActualizacion;
    }
    if (esCufe(vivo.cufe.toStdString()) && !esCufe(restaurado.cufe.toStdString())) {
        restaurado.cufe = vivo.cufe;
        restaurado.xmlFirmadoBytes = vivo.xmlFirmadoBytes;
    }
}

void ponerAlDia(const Fuente& fuente, const Emparejamiento& e, Collection<VentaModel>& ventas, Traspaso& t) {
    porTandas(fuente, e.porPonerAlDia, [&](const StoredRow& row) {
        const VentaModel vivo = VentaModel::schema().decode(row.id, row.columns);
        std::optional<VentaModel> restaurado = ventas.get(e.restauradoDe.at(row.id));
        if (!restaurado) return;
        alcanzar(*restaurado, vivo);
        ventas.put(*restaurado);
        ++t.alDia;
    });
}

// Live documents written into the restored file, each under its own id when the file does not use it,
// so a reference to it still holds; never under one the file uses, which would replace that document.
class Llevador {
  public:
    Llevador(DbHandle& h, Collection<VentaModel>& ventas, Traspaso& t)
        : _h(h),
          _ventas(ventas),
          _t(t),
          _usado("SELECT 1 FROM " + DbHandle::quoted(VentaModel::schema().name()) + " WHERE id = ?") {}

    void llevar(VentaModel& venta) {
        const int64_t idVivo = *venta.id;
        if (ocupado(idVivo)) venta.id = std::nullopt;
        const int64_t id = _ventas.put(venta);
        _idsLlevados.insert(id);
        _t.numeroMasAlto =
            std::max(_t.numeroMasAlto, numeroEntero(venta.numeroFactura.value_or(QString()).toStdString()));
        _t.ids.emplace(idVivo, id);
        ++_t.llevados;
    }

  private:
    // Whether the restored file uses an id (any sale, numbered or not), asked only of those carried.
    bool ocupado(int64_t id) {
        bool esta = _idsLlevados.count(id) > 0;
        if (!esta) _h.forEachRow(_usado, {id}, [&](sqlite3_stmt*) { esta = true; });
        return esta;
    }

    DbHandle& _h;
    Collection<VentaModel>& _ventas;
    Traspaso& _t;
    const QString _usado;
    std::unordered_set<int64_t> _idsLlevados;
};

// The unmatched documents carried, all but the credit notes, which are returned to be carried once every
// invoice is.
std::vector<VentaModel> llevarFacturas(const Fuente& fuente, const std::vector<int64_t>& porLlevar,
                                       Llevador& llevador) {
    std::vector<VentaModel> notas;
    porTandas(fuente, porLlevar, [&](const StoredRow& row) {
        VentaModel venta = VentaModel::schema().decode(row.id, row.columns);
        if (venta.esNotaCredito())
            notas.push_back(std::move(venta));
        else
            llevador.llevar(venta);
    });
    return notas;
}

// A carried note points at its invoice as the restored file holds it: where the live invoice went
// (matched by its number and CUFE, or carried), never the live id itself (ids restart after a
// clearing, so it may be another invoice's here). A note whose link does not lead to an invoice
// of its CUFE is linked by that CUFE.
class EnlaceDeNotas {
  public:
    explicit EnlaceDeNotas(DbHandle& h)
        : _h(h),
          _cufeDe("SELECT \"cufe\" FROM " + DbHandle::quoted(VentaModel::schema().name()) + " WHERE id = ?"),
          _facturaDeCufe("SELECT id FROM " + DbHandle::quoted(VentaModel::schema().name()) +
                         " WHERE \"cufe\" = ? AND \"tipoDocumento\" IS NOT '" + VentaModel::kTipoNotaCredito +
                         "' ORDER BY id LIMIT 1") {}

    void enlazar(VentaModel& nota, const IdsTrasRestaurar& ids) const {
        const bool conCufe = nota.facturaCufe && esCufe(nota.facturaCufe->toStdString());
        std::optional<int64_t> factura = porEnlace(nota, ids, conCufe);
        if (!factura && conCufe) factura = porCufe(*nota.facturaCufe);
        if (nota.facturaId && !factura)
            appLog().warning(
                QStringLiteral("La nota de crédito %1 conservada en la restauración no encontró su "
                               "factura; queda sin enlace")
                    .arg(nota.numeroFactura.value_or(QString())));
        if (nota.facturaId || factura) nota.facturaId = factura;
    }

  private:
    // Where the invoice the note is linked to went, unless the restored file holds another CUFE there.
    std::optional<int64_t> porEnlace(const VentaModel& nota, const IdsTrasRestaurar& ids,
                                     bool conCufe) const {
        if (!nota.facturaId) return std::nullopt;
        const auto r = ids.find(*nota.facturaId);
        if (r == ids.end()) return std::nullopt;
        if (conCufe) {
            const QString cufe = cufeDe(r->second);
            if (esCufe(cufe.toStdString()) && cufe != *nota.facturaCufe) return std::nullopt;
        }
        return r->second;
    }

    QString cufeDe(int64_t id) const {
        QString cufe;
        _h.forEachRow(_cufeDe, {id}, [&](sqlite3_stmt* s) {
            const std::string_view v = vista(s, 0);
            cufe = QString::fromUtf8(v.data(), qsizetype(v.size()));
        });
        return cufe;
    }

    std::optional<int64_t> porCufe(const QString& cufe) const {
        std::optional<int64_t> factura;
        _h.forEachRow(_facturaDeCufe, {stored::textValue(cufe)},
                      [&](sqlite3_stmt* s) { factura = sqlite3_column_int64(s, 0); });
        return factura;
    }

    DbHandle& _h;
    const QString _cufeDe;
    const QString _facturaDeCufe;
};

}  // namespace

Fuente deArchivo(const QString& file) {
    return Fuente{[file](const QString& sql, const std::function<void(sqlite3_stmt*)>& fila) {
                      restore_swap::forEachRow(file, sql, fila);
                  },
                  [file](const std::vector<int64_t>& ids) {
                      return restore_swap::readRowsById(file, VentaModel::schema(), ids);
                  }};
}

Fuente deBase(DbHandle& origen) {
    return Fuente{[&origen](const QString& sql, const std::function<void(sqlite3_stmt*)>& fila) {
                      origen.forEachRow(sql, {}, fila);
                  },
                  [&origen](const std::vector<int64_t>& ids) {
                      std::vector<StoredRow> rows;
                      rows.reserve(ids.size());
                      for (const int64_t id : ids)
                          if (std::optional<StoredRow> row = origen.selectById(VentaModel::schema(), id))
                              rows.push_back(std::move(*row));
                      return rows;
                  }};
}

bool SoloDelEmisor::lleva(std::string_view cufe) const {
    std::optional<EmisorDocumento> de = emisorDeCufe(recortado(cufe));
    if (!de) de = fuente;
    // Nothing tells whose it is (a document without CUFE in the archive of a cleared
    // installation): it goes back, as a document once issued here would.
    if (!de) return true;
    return destino && de->mismo(*destino);
}

Traspaso conservarDocumentos(DbHandle& h, const std::optional<Fuente>& fuente,
                             const std::optional<SoloDelEmisor>& soloDe) {
    Traspaso t;
    if (!h.schemaNamed(VentaModel::schema().name())) return t;
    Restaurados restaurados = leerRestaurados(h, t);
    if (!fuente) return t;

    Emparejamiento e;
    t.ids.reserve(restaurados.size());
    const std::vector<Huella> sinPar = emparejarPorCufe(*fuente, soloDe, restaurados, t, e);
    emparejarPorNumero(sinPar, restaurados, t, e);

    auto ventas = ventaModels(h);
    ponerAlDia(*fuente, e, ventas, t);
    Llevador llevador(h, ventas, t);
    std::vector<VentaModel> notas = llevarFacturas(*fuente, e.porLlevar, llevador);
    const EnlaceDeNotas enlace(h);
    for (VentaModel& nota : notas) {
        enlace.enlazar(nota, t.ids);
        llevador.llevar(nota);
    }
    return t;
}

int conservarDocumentosDe(DbHandle& destino, DbHandle& origen) {
    const Traspaso t = conservarDocumentos(destino, deBase(origen));
    return t.llevados + t.alDia;
}

std::vector<std::string> documentosQueNoLleva(DbHandle& origen, const std::optional<EmisorDocumento>& destino,
                                              const std::optional<EmisorDocumento>& fuente) {
    std::vector<std::string> dejados;
    if (!origen.schemaNamed(VentaModel::schema().name())) return dejados;
    const SoloDelEmisor solo{destino, fuente};
    origen.forEachRow(lecturaDeDocumentos(), {}, [&](sqlite3_stmt* s) {
        if (!solo.lleva(vista(s, 2)))
            dejados.push_back(numeroNormalizado(vista(s, 1)) + '|' + std::string(recortado(vista(s, 2))));
    });
    return dejados;
}

bool tieneDocumentosNumerados(DbHandle& h) {
    if (!h.schemaNamed(VentaModel::schema().name())) return false;
    bool alguno = false;
    h.forEachRow(lecturaDeDocumentos() + " LIMIT 1", {}, [&](sqlite3_stmt*) { alguno = true; });
    return alguno;
}
