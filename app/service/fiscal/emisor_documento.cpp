/*
 * Builds an issuer from a store record, a CUFE, an open database or a database file, and compares
 * and prints issuers. Each source ends in EmisorDocumento::de, which normalises the texts or
 * refuses them, so two issuers can be compared by plain equality. The two database sources hand
 * their store records to primeraTienda, which tries them in turn through emisorDeTienda. A source
 * that yields no issuer answers with an empty optional.
 */
#include "service/fiscal/emisor_documento.h"

#include <QFileInfo>

#include "model/database_error.h"
#include "model/tienda_model.h"
#include "service/fiscal/cufe_texto.h"
#include "service/storage/db_handle.h"
#include "service/storage/restore_swap.h"
#include "service/storage/stored_collections.h"

namespace {

// Stops with one character left, so "000" becomes "0" and not an empty text; "00155-1" becomes
// "155-1".
QString sinCeros(QString texto) {
    texto = texto.trimmed();
    qsizetype i = 0;
    while (i + 1 < texto.size() && texto.at(i) == u'0') ++i;
    return texto.mid(i);
}

// The whole trimmed text must be a base 10 number that fits 64 bits: "0001" gives 1, while "" and
// "1a" give none.
std::optional<int64_t> entero(const QString& texto) {
    bool ok = false;
    const qlonglong v = texto.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// A store whose fields make no issuer is passed over, so a later one may still answer.
std::optional<EmisorDocumento> primeraTienda(const std::vector<TiendaModel>& tiendas) {
    for (const TiendaModel& t : tiendas)
        if (std::optional<EmisorDocumento> e = emisorDeTienda(t)) return e;
    return std::nullopt;
}

}  // namespace

std::optional<EmisorDocumento> EmisorDocumento::de(const QString& ruc, const QString& sucursal,
                                                   const QString& punto, QString razonSocial) {
    const QString normalizado = sinCeros(ruc).toUpper();
    const std::optional<int64_t> s = entero(sucursal);
    const std::optional<int64_t> p = entero(punto);
    // sinCeros leaves "0" for a tax number made up of zeros, so that value is refused beside the
    // empty one.
    if (normalizado.isEmpty() || normalizado == QLatin1String("0") || !s || !p) return std::nullopt;
    return EmisorDocumento{normalizado, *s, *p, std::move(razonSocial)};
}

// An exact text comparison: it relies on both sides having been normalised by de, as "0155-1" and
// "155-1" would differ here.
bool EmisorDocumento::mismoContribuyente(const EmisorDocumento& otro) const {
    return ruc == otro.ruc;
}

bool EmisorDocumento::mismo(const EmisorDocumento& otro) const {
    return mismoContribuyente(otro) && sucursal == otro.sucursal && punto == otro.punto;
}

// The width is a minimum: 1 gives "0001", and a branch of five digits is written in full, not cut.
QString EmisorDocumento::sucursalTexto() const {
    return QStringLiteral("%1").arg(sucursal, 4, 10, QChar(u'0'));
}

QString EmisorDocumento::puntoTexto() const {
    return QStringLiteral("%1").arg(punto, 3, 10, QChar(u'0'));
}

QString EmisorDocumento::texto() const {
    const QString serie =
        QStringLiteral("RUC %1, sucursal %2, punto %3").arg(ruc, sucursalTexto(), puntoTexto());
    return razonSocial.trimmed().isEmpty() ? serie
                                           : razonSocial.trimmed() + QStringLiteral(" (") + serie + u')';
}

// The first two parts of the sequence are the branch and the point: "0001-002-0000000045" gives 1
// and 2. The number after them is not looked at, so it cannot make the store unreadable here.
std::optional<EmisorDocumento> emisorDeTienda(const TiendaModel& tienda) {
    const QStringList partes = tienda.secuencial.split(u'-');
    if (partes.size() < 2) return std::nullopt;
    return EmisorDocumento::de(tienda.identificacion, partes[0], partes[1], tienda.razonSocial);
}

std::optional<EmisorDocumento> emisorDeCufe(std::string_view cufe) {
    // The size is passed along because a string_view need not end in a zero byte.
    const std::optional<Cufe> c = Cufe::campos(QString::fromUtf8(cufe.data(), qsizetype(cufe.size())));
    if (!c) return std::nullopt;
    return EmisorDocumento::de(c->ruc, c->sucursal, c->punto);
}

std::optional<EmisorDocumento> emisorDeBase(DbHandle& h) {
    if (!h.schemaNamed(TiendaModel::schema().name())) return std::nullopt;
    return primeraTienda(tiendaModels(h).findAll());
}

// Every row is decoded before one is chosen, so a single row that throws gives none for the whole
// file, even when an earlier row was good.
std::optional<EmisorDocumento> emisorDeArchivo(const QString& file) {
    if (!QFileInfo::exists(file)) return std::nullopt;
    std::vector<TiendaModel> tiendas;
    try {
        for (const StoredRow& row : restore_swap::readRows(file, TiendaModel::schema(), QStringLiteral("1")))
            tiendas.push_back(TiendaModel::schema().decode(row.id, row.columns));
    } catch (const std::exception&) {
        // A file without a store table, or with a store that does not read, holds no store.
        return std::nullopt;
    }
    return primeraTienda(tiendas);
}
