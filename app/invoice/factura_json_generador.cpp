/*
 * Turns a stored sale into the nested JSON request that goes out for authorisation. The coroutine
 * at the end reads the store and the customer, then hands plain values to construirFacturaJson,
 * which parses the store's sequence and joins the blocks built by the helpers above it: issuer,
 * receiver, credited invoice, lines and totals. The JSON type keeps insertion order, so the order
 * of the assignments is the order of the keys sent. Bad input is reported by throwing, so no
 * partly built request is ever returned.
 */
#include "invoice/factura_json_generador.h"

#include <QStringList>
#include <cmath>
#include <stdexcept>
#include <string>

#include "enum/itmbs_enum.h"
#include "invoice/totales.h"
#include "service/database/database.h"
#include "utils/decimal_format.h"
#include "utils/json_text.h"

namespace {

using Json = nlohmann::ordered_json;

// Fixed decimals; from 10^21 on, the shortest form that reads back as the same double.
QString decimales(double value, int digits) {
    // NaN and infinities fail the first test and go on to fixedDecimals like ordinary amounts.
    if (std::isfinite(value) && std::fabs(value) >= 1e21) return textFormQ(Json(value));
    return fixedDecimals(value, digits);
}
QString seis(double value) {
    return decimales(value, 6);
}
QString dos(double value) {
    return decimales(value, 2);
}

// A whole decimal number written as text (blanks around it and a leading sign allowed).
int64_t entero(const QString& texto, const char* campo) {
    bool ok = false;
    // Empty text, "2.0" and a number beyond 64 bits all leave ok false and so throw; " 2 " gives
    // 2.
    const qlonglong value = texto.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw std::runtime_error(std::string(campo) + " de la tienda no es un número entero: \"" +
                                 texto.toStdString() + "\"");
    return value;
}

// The result is in the machine's local time and carries no offset, so the same instant reads
// differently under another time zone. Letters to be printed as they are, like the T, need single
// quotes in the pattern.
QString fecha(const QDateTime& when, const char* pattern) {
    return when.toLocalTime().toString(QString::fromLatin1(pattern));
}

// Wraps a value in a list of exactly one entry. A value that is itself a list is nested, not
// merged.
Json unElemento(Json value) {
    Json list = Json::array();
    list.push_back(std::move(value));
    return list;
}

// A rate that itmbsFromRate does not recognise is sent as "00" instead of stopping the document.
QString codigoTasa(double tasa) {
    const std::optional<ItmbsEnum> rate = itmbsFromRate(tasa);
    return rate ? code(*rate) : QStringLiteral("00");
}

// "branch-point-number": the first three parts; later parts are ignored.
Secuencial numeracion(const QString& secuencial) {
    // Empty pieces count as parts, so "1--5" passes this test and is left for Secuencial::parse to
    // judge. "001-002-0000000123-9" is cut to "001-002-0000000123" before parsing.
    const QStringList parts = secuencial.split(u'-');
    if (parts.size() < 3)
        throw std::runtime_error("Formato de secuencial inválido: \"" + secuencial.toStdString() +
                                 "\" no tiene tres partes separadas por \"-\"");
    return Secuencial::parse(parts.mid(0, 3).join(u'-'));
}

Json lineas(const std::vector<ProductItemModel>& items) {
    Json gitem = Json::array();
    int64_t posicion = 0;
    for (const ProductItemModel& linea : items) {
        // Positions start at 1, and the one given to totalesLinea is the one sent as dsecItem. The
        // loop itself never tests for a missing price, quantity or rate, so the failure promised
        // in the header has to come from this call: keep it ahead of the dereferences below.
        const TotalesLinea t = totalesLinea(linea, ++posicion);
        Json item = Json::object();
        item["dsecItem"] = posicion;
        item["ddescProd"] = linea.descripcion;
        item["dcodProd"] = linea.codigoPrincipal;
        if (linea.codigoCPBS && !linea.codigoCPBS->trimmed().isEmpty())
            item["dcodCPBScmp"] = *linea.codigoCPBS;
        item["dcantCodInt"] = seis(static_cast<double>(*linea.cantidad));
        Json precios = Json::object();
        precios["dprItem"] = seis(t.neto);
        precios["dprUnit"] = seis(*linea.precioUnitario);
        // The discount key is left out altogether when there is none or it is not above zero.
        if (linea.descuentoUnitario && *linea.descuentoUnitario > 0)
            precios["dprUnitDesc"] = seis(*linea.descuentoUnitario);
        precios["dvalTotItem"] = seis(t.total);
        item["gprecios"] = std::move(precios);
        Json itbms = Json::object();
        itbms["dvalITBMS"] = seis(t.itbms);
        itbms["dtasaITBMS"] = codigoTasa(*linea.itbms);
        item["gitbmsitem"] = std::move(itbms);
        gitem.push_back(std::move(item));
    }
    return gitem;
}

Json totales(const VentaModel& venta) {
    const TotalesDocumento t = totalesVenta(venta.items);
    // Formatted once and used for four keys, so the document total, the amount received, the
    // items' total and the single payment cannot differ by a rounding.
    const QString total = dos(t.total());
    Json gtot = Json::object();
    gtot["dvtot"] = total;
    gtot["ipzPag"] = 1;
    gtot["dtotRec"] = total;
    gtot["dtotNeto"] = dos(t.neto);
    // Counts lines, not units: one line with a quantity of 3 adds 1.
    gtot["dnroItems"] = static_cast<int64_t>(venta.items.size());
    gtot["dtotITBMS"] = dos(t.itbms);
    gtot["dvtotItems"] = total;
    Json cuota = Json::object();
    cuota["dvlrCuota"] = total;
    cuota["iformaPago"] = venta.tipoPago;
    gtot["gformaPago"] = unElemento(std::move(cuota));
    gtot["dtotGravado"] = dos(t.itbms);
    return gtot;
}

Json emisor(const TiendaModel& tienda, const Secuencial& numero) {
    Json gemis = Json::object();
    gemis["dsucEm"] = numero.sucursal;
    gemis["dtfnEm"] = unElemento(tienda.telefono);
    // The parser returns its object wrapped under its own key; taking the inner one avoids nesting
    // gubiEm twice.
    gemis["gubiEm"] = obtenerUbicacionEmisor(tienda.ubicacion).at("gubiEm");
    gemis["dnombEm"] = tienda.razonSocial;
    Json ruc = Json::object();
    ruc["ddv"] = tienda.digitoVerificador;
    ruc["druc"] = tienda.identificacion;
    ruc["dtipoRuc"] = entero(tienda.tipoContribuyente, "El tipo de contribuyente");
    gemis["grucEmi"] = std::move(ruc);
    gemis["dcoordEm"] = tienda.coordenadas;
    gemis["ddirecEm"] = tienda.direccion;
    gemis["dcorElectEmi"] = unElemento(tienda.correo);
    return gemis;
}

Json receptor(const VentaModel& venta, const std::optional<ClienteModel>& cliente) {
    Json rec = Json::object();
    rec["cpaisRec"] = "PA";
    if (!cliente) {
        // A customer id that names no stored customer still counts as the final consumer.
        const std::optional<QString> nombre = venta.cliente ? std::nullopt : venta.consumidorFinal;
        rec["dnombRec"] = nombre.value_or(QStringLiteral("CONSUMIDOR FINAL"));
        // Without a stored customer the receiver type comes from the sale; with one, the
        // customer's own type is used and the sale's is ignored.
        rec["itipoRec"] = venta.tipoReceptor;
        return rec;
    }
    rec["dcorElectRec"] = unElemento(Json(cliente->correo));
    rec["ddirecRec"] = cliente->direccion;
    rec["dnombRec"] = cliente->nombre;
    // A phone of three characters or fewer, such as "507", leaves the key out.
    if (cliente->telefono && cliente->telefono->size() > 3) rec["dtfnRec"] = unElemento(*cliente->telefono);
    rec["itipoRec"] = cliente->tipoReceptor;
    const QString& tipo = cliente->tipoReceptor;
    // The type decides which identity block is sent: "01" and "03" carry the tax id and location,
    // "04" the foreign id, and another type, such as "02", neither.
    if (tipo == u"01" || tipo == u"03") {
        Json ruc = Json::object();
        ruc["ddv"] = cliente->dv;
        ruc["druc"] = cliente->identificacion;
        ruc["dtipoRuc"] = cliente->tipoContribuyente;
        rec["grucRec"] = std::move(ruc);
        // parseUbicacion returns gubiRec even for a customer without a location, so at() does not
        // throw here; the four fields are then empty texts.
        rec["gubiRec"] = parseUbicacion(cliente->ubicacionSecuencial).at("gubiRec");
    }
    if (tipo == u"04") {
        Json ext = Json::object();
        ext["didExt"] = cliente->identificacion;
        rec["gidExt"] = std::move(ext);
    }
    return rec;
}

Json referencia(const TiendaModel& tienda, const VentaModel& referenciada) {
    Json ref = Json::object();
    ref["dnombEmRef"] = tienda.razonSocial;
    // The date of the credited invoice, not of the credit note, which goes in dfechaEm.
    ref["dfechaDFRef"] = fecha(referenciada.fechaCreacion, "yyyy-MM-dd'T'HH:mm:ss");
    Json ruc = Json::object();
    ruc["dtipoRuc"] = 2;
    ruc["druc"] = tienda.identificacion;
    // Sent as a number here, while emisor sends the same field as text, so a check digit that is
    // no whole number stops credit notes but not invoices.
    ruc["ddv"] = entero(tienda.digitoVerificador, "El dígito verificador");
    ref["grucEmDFRef"] = std::move(ruc);
    Json fe = Json::object();
    fe["dcuferef"] = referenciada.cufe;
    Json num = Json::object();
    num["gdfrefFE"] = std::move(fe);
    ref["gdfrefNum"] = std::move(num);
    return unElemento(std::move(ref));
}

// The list fixes the key order: later assignments replace the empty texts in place without moving
// the keys, and whatever is not filled stays "".
Json ubicacionVacia(std::initializer_list<const char*> keys) {
    Json u = Json::object();
    for (const char* key : keys) u[key] = "";
    return u;
}

}  // namespace

Json parseUbicacion(const std::optional<QString>& texto) {
    Json u = ubicacionVacia({"dcodUbi", "dcorreg", "ddistr", "dprov"});
    Json result = Json::object();
    if (texto && !texto->trimmed().isEmpty()) {
        // The slash is split first, so dashes inside the code are not taken for name separators:
        // "A-B-C/8-8-7" gives the code "8-8-7" and the names A, B and C. A fourth name is dropped,
        // unlike in obtenerUbicacionEmisor.
        const QStringList piezas = texto->split(u'/');
        if (piezas.size() >= 2) {
            u["dcodUbi"] = piezas[1].trimmed();
            const QStringList nombres = piezas[0].split(u'-');
            if (nombres.size() >= 3) {
                u["dcorreg"] = nombres[2].trimmed();
                u["ddistr"] = nombres[1].trimmed();
                u["dprov"] = nombres[0].trimmed();
            }
        }
    }
    result["gubiRec"] = std::move(u);
    return result;
}

Json obtenerUbicacionEmisor(const QString& texto) {
    Json u = ubicacionVacia({"dprov", "ddistr", "dcodUbi", "dcorreg"});
    Json result = Json::object();
    // The pieces are counted over the whole text, code included, so "X / 8-8-7" passes with a
    // single name. That is why the names are still checked one by one below.
    if (texto.split(u'-').size() >= 3) {
        // The separator includes its blanks, unlike the bare slash of parseUbicacion.
        const QStringList piezas = texto.split(QStringLiteral(" / "));
        const QStringList nombres = piezas[0].trimmed().split(u'-');
        u["dprov"] = nombres[0].trimmed();
        if (nombres.size() > 1) u["ddistr"] = nombres[1].trimmed();
        u["dcodUbi"] = piezas.size() > 1 ? piezas[1].trimmed() : QString();
        // All the pieces from the third on are joined again: "A-B-C-D / 8-8-7" gives "C-D".
        if (nombres.size() > 2) u["dcorreg"] = nombres.mid(2).join(u'-').trimmed();
    }
    result["gubiEm"] = std::move(u);
    return result;
}

Json construirFacturaJson(const TiendaModel& tienda, const std::optional<ClienteModel>& cliente,
                          const std::optional<VentaModel>& referenciada, const QString& tipoDocumento,
                          const VentaModel& venta, const QString& itpEmis) {
    // Parsed first, so a malformed sequence fails before any block is built.
    const Secuencial numero = numeracion(tienda.secuencial);

    Json gdgen = Json::object();
    gdgen["iamb"] = "1";
    gdgen["idoc"] = tipoDocumento;
    gdgen["gemis"] = emisor(tienda, numero);
    // An invoice keeps this key with a null value; it is not left out.
    gdgen["gdfref"] = referenciada ? referencia(tienda, *referenciada) : Json();
    gdgen["idest"] = 1;
    gdgen["denvFE"] = 1;
    // 123 becomes "0000000123"; a number longer than ten digits is kept whole, not cut.
    gdgen["dnroDF"] = QString::number(numero.numero).rightJustified(10, u'0');
    gdgen["inatOp"] = "01";
    gdgen["gdatRec"] = receptor(venta, cliente);
    gdgen["iproGen"] = 1;
    gdgen["itipoOp"] = 1;
    gdgen["itpEmis"] = itpEmis;
    gdgen["dfechaEm"] = fecha(venta.fechaCreacion, "yyyy-MM-dd'T'HH:mm:ss");
    gdgen["ientCAFE"] = 1;
    gdgen["itipoSuc"] = 1;
    // The trimmed length decides whether the note is sent, but the text goes out with its blanks.
    if (venta.informacion && venta.informacion->trimmed().size() >= 2) gdgen["dinfEmFE"] = *venta.informacion;
    gdgen["dptoFacDF"] = numero.punto;
    gdgen["iformCAFE"] = 1;
    gdgen["itipoTranVenta"] = 1;

    Json request = Json::object();
    // The same instant as dfechaEm in another format. Both come from the sale, not the clock, so
    // building the request again later does not change its date.
    request["fechaCompleta"] = fecha(venta.fechaCreacion, "yyyy-MM-dd HH:mm:ss");
    request["dverForm"] = "1.00";
    request["gitem"] = lineas(venta.items);
    request["gtot"] = totales(venta);
    request["gdgen"] = std::move(gdgen);
    return request;
}

// The parameters are taken by value because the coroutine suspends at the database reads, and a
// reference to a caller's temporary could be gone when it resumes.
QCoro::Task<Json> facturaJsonGenerador(std::optional<VentaModel> referenciada, QString tipoDocumento,
                                       VentaModel venta, QString itpEmis) {
    const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
    if (!tienda) throw std::runtime_error("No hay tienda configurada");
    std::optional<ClienteModel> cliente;
    // An id with no stored customer leaves this empty, and receptor then falls back to the final
    // consumer.
    if (venta.cliente) cliente = co_await Database().obtenerClientePorId(*venta.cliente);
    co_return construirFacturaJson(*tienda, cliente, referenciada, tipoDocumento, venta, itpEmis);
}
