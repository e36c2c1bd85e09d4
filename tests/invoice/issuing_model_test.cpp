// Seeded random sequences of everything that happens to issued documents (invoices online and
// offline, later submissions, credit notes, cancellations, late and lost answers, kills, restarts,
// backups and restores, a clearing with a new enrolment, a damaged issued-number record), run
// against the simulator and a real SQLite file and checked after every step against what the
// service holds. A failure prints its seed and the shortest sequence that still fails; set
// KESTROVA_MODEL_SEED to replay one seed.

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "invoice/provider/venta_sincro.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "utils/decimal_format.h"

namespace issuing_model_test {

using namespace issuing_test;
using Paso = AttemptJournal::Paso;
using ordered_json = nlohmann::ordered_json;

enum class Op {
    factura,
    fueraDeLinea,
    posterior,
    nota,
    anulacion,
    respuestaTardia,
    respuestaPerdida,
    corte,
    reinicio,
    respaldo,
    restaurar,
    borrarYEnrolar,
    registroDanado,
    reenvio,
    tardiaEnMantenimiento,
    segundaAnulacion,
};

const char* nombre(Op op) {
    switch (op) {
        case Op::factura:
            return "factura";
        case Op::fueraDeLinea:
            return "fuera de línea";
        case Op::posterior:
            return "envío posterior";
        case Op::nota:
            return "nota de crédito";
        case Op::anulacion:
            return "anulación";
        case Op::respuestaTardia:
            return "respuesta tardía";
        case Op::respuestaPerdida:
            return "respuesta perdida";
        case Op::corte:
            return "corte";
        case Op::reinicio:
            return "reinicio";
        case Op::respaldo:
            return "respaldo";
        case Op::restaurar:
            return "restaurar";
        case Op::borrarYEnrolar:
            return "borrar y enrolar";
        case Op::registroDanado:
            return "registro dañado";
        case Op::reenvio:
            return "reenvío";
        case Op::tardiaEnMantenimiento:
            return "respuesta tardía en mantenimiento";
        case Op::segundaAnulacion:
            return "segunda anulación";
    }
    return "?";
}

// One step with its own draws, so a sequence replays the same with steps taken out.
struct Step {
    Op op;
    uint32_t a = 0;
    uint32_t b = 0;
};

std::vector<Step> secuencia(uint64_t seed, int pasos, bool conRestaurar) {
    std::mt19937_64 rng(seed);
    // Weighted towards documents; the slow ones (offline signing starts the signer's Java runtime, near
    // a second a document; lost answers wait for their time-out) are rarer.
    const std::pair<Op, int> pesos[] = {
        {Op::factura, 24},
        {Op::fueraDeLinea, 1},
        {Op::posterior, 4},
        {Op::nota, 14},
        {Op::anulacion, 9},
        {Op::respuestaTardia, 3},
        {Op::respuestaPerdida, 3},
        {Op::corte, 6},
        {Op::reinicio, 4},
        {Op::respaldo, 5},
        {Op::restaurar, 5},
        {Op::borrarYEnrolar, 1},
        {Op::registroDanado, 2},
        {Op::reenvio, 4},
        {Op::tardiaEnMantenimiento, 3},
        {Op::segundaAnulacion, 2},
    };
    int total = 0;
    for (const auto& p : pesos) total += p.second;
    const int restaurar = 5;
    if (!conRestaurar) total -= restaurar;
    std::vector<Step> out;
    for (int i = 0; i < pasos; ++i) {
        int r = int(rng() % uint64_t(total));
        Op op = Op::factura;
        for (const auto& [o, w] : pesos) {
            if (o == Op::restaurar && !conRestaurar) continue;
            if (r < w) {
                op = o;
                break;
            }
            r -= w;
        }
        out.push_back(Step{op, uint32_t(rng()), uint32_t(rng())});
    }
    return out;
}

QString texto(const std::vector<Step>& pasos) {
    QStringList l;
    for (const Step& s : pasos)
        l << QStringLiteral("%1(%2,%3)").arg(nombre(s.op)).arg(s.a % 1000).arg(s.b % 1000);
    return l.join(QStringLiteral(", "));
}

// The order a document's state may only move along, as the ledger ranks it; -1 for no state.
int rango(int64_t estado) {
    const std::optional<EstadoDocumento> e = estadoDocumento(estado);
    return e ? ::avance(*e) : -1;
}

class IssuingModelTest : public IssuingFixture {
  protected:
    // The installation's files on a memory-backed folder when the machine has one: thousands of steps
    // commit tens of thousands of times, and a sync to disk there costs nothing. What a kill leaves is
    // the journal's and the swap's to recover, not the disk's (their own tests cut real processes).
    static void SetUpTestSuite() {
        _casaOriginal = QFile::decodeName(qgetenv("HOME"));
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) return;
        _casaEnMemoria = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/kestrova-modelo-XXXXXX"));
        if (_casaEnMemoria->isValid()) kestrova::test::pointHomeAt(_casaEnMemoria->path());
    }
    static void TearDownTestSuite() {
        if (!_casaEnMemoria) return;
        kestrova::test::pointHomeAt(_casaOriginal);
        _casaEnMemoria.reset();
    }
    void SetUp() override {
        IssuingFixture::SetUp();
        BackendTimeouts::current().invoice = 150ms;
        BackendTimeouts::current().cancellation = 150ms;
    }
    void TearDown() override {
        AttemptJournal::failPointForTesting() = nullptr;
        IssuingFixture::TearDown();
    }

    // A fresh installation on a point of issue of its own, so runs share the simulator only.
    void nuevaInstalacion() {
        AttemptJournal::failPointForTesting() = nullptr;
        sim.resetScripts();
        TearDown();
        SetUp();
        _punto = QStringLiteral("%1").arg(++_instalaciones + 100, 3, 10, QLatin1Char('0'));
        fijarSecuencial(QStringLiteral("0001-%1-1").arg(_punto));
        _respaldos.clear();
        _estados.clear();
        _archivados.clear();
        _desdeBorrado = 0;
        sim.clearRequests();
        _pedidos.clear();
        _leidos = 0;
        QFile::remove(Database::backupPath());
    }

    static QStringList reiniciar() {
        AttemptJournal::failPointForTesting() = nullptr;
        Database::resetForTesting();
        AttemptJournal::nuevoProcesoForTesting();
        run(AttemptJournal::asentarAlIniciar());
        return {};
    }

    static std::vector<ProductItemModel> lineas(uint32_t a) {
        std::vector<ProductItemModel> l{lineaVendida(101, "Café molido", 10.0, 1 + a % 3, 0.07)};
        if (a & 8) l.push_back(lineaVendida(103, "Café en grano", 12.5, 1 + (a >> 4) % 2, 0.0));
        return l;
    }

    template <typename P>
    std::vector<VentaModel> locales(P elegida) {
        std::vector<VentaModel> out;
        for (const VentaModel& v : documentos())
            if (elegida(v)) out.push_back(v);
        return out;
    }

    void emitirNotaDe(const Step& s) {
        const auto facturas = locales([](const VentaModel& v) { return acreditable(v); });
        if (facturas.empty()) return;
        const VentaModel& f = facturas[s.a % facturas.size()];
        std::vector<ProductItemModel> l;
        uint32_t b = s.b;
        for (ProductItemModel linea : f.items) {
            // Now and then more than was sold, which the bound must refuse.
            const int64_t tope = linea.cantidad.value_or(0) + ((b & 7) == 0 ? 1 : 0);
            linea.cantidad = int64_t(b % uint32_t(tope + 1));
            b /= 5;
            if (*linea.cantidad > 0) l.push_back(linea);
        }
        if (!l.empty()) emitirNota(f, l);
    }

    void paso(const Step& s) {
        switch (s.op) {
            case Op::factura:
                run(emitirFactura(lineas(s.a)));
                break;
            case Op::fueraDeLinea: {
                // The offline road is taken only when nothing reached the service.
                sinConexion();
                DocumentIssuer::Documento d;
                d.venta = registro(lineas(s.a));
                d.fueraDeLinea = true;
                emitir(std::move(d));
                conConexion();
                break;
            }
            case Op::posterior: {
                const auto pendientes =
                    locales([](const VentaModel& v) { return v.esSincronizado == false; });
                if (!pendientes.empty()) run(VentaSincro::procesarVenta(pendientes[s.a % pendientes.size()]));
                break;
            }
            case Op::nota:
                emitirNotaDe(s);
                break;
            case Op::anulacion: {
                const auto vivas = locales([](const VentaModel& v) {
                    return v.estado == almacenado(EstadoDocumento::autorizada) ||
                           v.estado == almacenado(EstadoDocumento::porVerificar) ||
                           v.estado == almacenado(EstadoDocumento::anulacionPorConfirmar);
                });
                if (!vivas.empty())
                    run(anularEnSesion(vivas[s.a % vivas.size()],
                                       QStringLiteral("Factura emitida con el cliente equivocado")));
                break;
            }
            case Op::respuestaTardia:
            case Op::respuestaPerdida: {
                const Behaviour b =
                    s.op == Op::respuestaTardia ? Behaviour::normal().after(400) : Behaviour::drop();
                const bool anular = s.b % 3 == 0;
                sim.script(anular ? endpoint::kAnular : endpoint::kAutorizar, b, 1);
                if (anular)
                    paso(Step{Op::anulacion, s.a, s.b});
                else if (s.b % 3 == 1)
                    emitirNotaDe(s);
                else
                    run(emitirFactura(lineas(s.a)));
                sim.resetScripts();
                break;
            }
            case Op::corte: {
                const Paso en = Paso(s.b % 3);
                AttemptJournal::failPointForTesting() = [en](Paso p) {
                    if (p == en) throw std::runtime_error("proceso terminado");
                };
                const Op que = s.a % 3 == 0 ? Op::nota : s.a % 3 == 1 ? Op::anulacion : Op::factura;
                paso(Step{que, s.a / 3, s.b / 3});
                reiniciar();
                break;
            }
            case Op::reinicio:
                reiniciar();
                break;
            case Op::respaldo: {
                run(Database().createBackUp());
                const QString copia =
                    QDir::homePath() + QStringLiteral("/modelo-%1-%2.db").arg(_punto).arg(_respaldos.size());
                QFile::remove(copia);
                if (QFile::copy(Database::backupPath(), copia)) _respaldos.push_back(copia);
                break;
            }
            case Op::restaurar: {
                if (_respaldos.empty()) break;
                const QString copia = _respaldos[s.a % _respaldos.size()];
                run(Database().restoreDB(copia));
                // What clearings dropped comes back with every restore: each of those documents is
                // stored again, at the state it had reached or further, and every document the
                // service authorised is here again (or open in the journal).
                for (auto it = _archivados.cbegin(); it != _archivados.cend(); ++it)
                    _estados[it.key()] = std::max(_estados.value(it.key(), it.value()), it.value());
                _desdeBorrado = 0;
                break;
            }
            case Op::borrarYEnrolar: {
                run(Database().clearAllData());
                enrolar();
                break;
            }
            case Op::reenvio: {
                // The cashier's retry, or the list of uncertain entries: the same request again.
                std::vector<IntentoModel> inciertos;
                for (IntentoModel& i : run(AttemptJournal::sinCerrar()))
                    if (i.estado == IntentoModel::kIncierto && i.solicitud) inciertos.push_back(std::move(i));
                if (inciertos.empty()) break;
                if (s.b % 4 == 0) sim.script(endpoint::kAutorizar, Behaviour::drop(), 1);
                run(DocumentIssuer::reenviarIncierto(inciertos[s.a % inciertos.size()]));
                sim.resetScripts();
                break;
            }
            case Op::tardiaEnMantenimiento: {
                // A cancellation or a later submission whose answer is held back while the backup is
                // restored, or the data cleared and the store enrolled again: the maintenance waits
                // for it, and the answer lands on the document it was sent for.
                const bool posterior = s.b % 2 == 0;
                const auto candidatos = locales([posterior](const VentaModel& v) {
                    return posterior ? v.esSincronizado == false
                                     : v.estado == almacenado(EstadoDocumento::autorizada) &&
                                           !v.cufe.isEmpty() && v.cufe != QLatin1String("NA");
                });
                if (candidatos.empty()) break;
                const VentaModel v = candidatos[s.a % candidatos.size()];
                sim.script(posterior ? endpoint::kAutorizarXml : endpoint::kAnular,
                           Behaviour::normal().after(60), 1);
                QCoro::Task<void> envio = posterior ? [](VentaModel x) -> QCoro::Task<void> {
                    QCoro::Task<QString> t = VentaSincro::procesarVenta(std::move(x));
                    co_await std::move(t);
                }(v)
                    : [](VentaModel x) -> QCoro::Task<void> {
                          QCoro::Task<DocumentCanceller::ResultadoAnulacion> t = anularEnSesion(
                              std::move(x), QStringLiteral("Factura emitida con el cliente equivocado"));
                          co_await std::move(t);
                      }(v);
                const bool restaurar = !_respaldos.empty() && (s.b / 2) % 2 == 0;
                if (restaurar) {
                    QCoro::Task<Database::Restauracion> r =
                        Database().restoreDB(_respaldos[(s.a / 7) % _respaldos.size()]);
                    run(std::move(envio));
                    run(std::move(r));
                    for (auto it = _archivados.cbegin(); it != _archivados.cend(); ++it)
                        _estados[it.key()] = std::max(_estados.value(it.key(), it.value()), it.value());
                    _desdeBorrado = 0;
                } else {
                    QCoro::Task<void> borrando = Database().clearAllData();
                    run(std::move(envio));
                    run(std::move(borrando));
                    enrolar();
                }
                sim.resetScripts();
                break;
            }
            case Op::segundaAnulacion: {
                // The same invoice cancelled twice, the second from the copy listed before the first.
                const auto vivas = locales(
                    [](const VentaModel& v) { return v.estado == almacenado(EstadoDocumento::autorizada); });
                if (vivas.empty()) break;
                const VentaModel v = vivas[s.a % vivas.size()];
                run(anularEnSesion(v, QStringLiteral("Factura emitida con el cliente equivocado")));
                run(anularEnSesion(v, QStringLiteral("Factura emitida con el cliente equivocado")));
                break;
            }
            case Op::registroDanado: {
                const QString path = IssuedNumberRecord::filePath();
                QFile f(path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("{\"0001-001\": \"9\"}");
                f.close();
                const qsizetype antes = sim.requestsTo(endpoint::kAutorizar).size();
                const auto r = run(emitirFactura(lineas(s.a)));
                if (r.resultado != DocumentIssuer::Resultado::error ||
                    sim.requestsTo(endpoint::kAutorizar).size() != antes)
                    _falla = QStringLiteral("con el registro dañado se envió un documento");
                IssuedNumberRecord::forgetForTesting();  // repaired
                break;
            }
        }
    }

    // After a clearing: the new enrolment, the store, its seller and its certificate again, from the
    // start of the series; the issued-number record keeps it past what was issued. The documents the
    // clearing dropped are archived: gone until a restore brings them back.
    void enrolar() {
        TiendaModel t = selling_test::tienda();
        t.secuencial = IssuedNumberRecord::pastHighest(QStringLiteral("0001-%1-1").arg(_punto));
        run(Database().agregarTienda(t));
        run(Database().crearFirma(run(selling_test::firmaDePrueba())));
        run(Database().registrarUsuarioConClave(selling_test::vendedor()));
        for (auto it = _estados.cbegin(); it != _estados.cend(); ++it)
            _archivados[it.key()] = std::max(_archivados.value(it.key(), it.value()), it.value());
        _estados.clear();
        _desdeBorrado = sim.authorisedDocuments().size();
    }

    std::optional<QString> comprobar() {
        if (!_falla.isEmpty()) return _falla;
        const std::vector<VentaModel> docs = documentos();
        const auto journal = run(AttemptJournal::sinCerrar());
        QSet<int64_t> locales;
        QHash<QString, const VentaModel*> porCufe;
        for (const VentaModel& v : docs) {
            if (!v.numeroFactura) continue;
            const int64_t n = v.numeroFactura->toLongLong();
            if (locales.contains(n)) return QStringLiteral("el número %1 está guardado dos veces").arg(n);
            locales.insert(n);
            porCufe.insert(v.cufe, &v);
            // No state going back.
            const int ahora = rango(v.estado);
            auto antes = _estados.find(n);
            if (antes != _estados.end() && ahora < *antes)
                return QStringLiteral("el documento %1 volvió del estado de rango %2 a %3 (%4)")
                    .arg(n)
                    .arg(*antes)
                    .arg(ahora)
                    .arg(v.estado);
            _estados[n] = std::max(ahora, antes == _estados.end() ? ahora : *antes);
        }
        // A document seen before is never lost.
        for (auto it = _estados.cbegin(); it != _estados.cend(); ++it)
            if (!locales.contains(it.key()))
                return QStringLiteral("el documento %1 desapareció").arg(it.key());
        QSet<int64_t> enDiario;
        for (const IntentoModel& i : journal) enDiario.insert(i.numero.toLongLong());

        // Every document of this installation the service authorised is here or open in the journal.
        const auto& autorizados = sim.authorisedDocuments();
        QSet<QString> vistos;
        QHash<QString, int64_t> acreditado;  // invoice CUFE -> cents credited at the service
        QHash<QString, ordered_json>& pedidos = _pedidos;
        const auto enviados = sim.requestsTo(endpoint::kAutorizar);
        for (; _leidos < enviados.size(); ++_leidos) {
            const ordered_json j = ordered_json::parse(enviados[_leidos].body.toStdString(), nullptr, false);
            if (!j.is_object() || !j.contains("gdgen")) continue;
            const auto& g = j["gdgen"];
            if (g.value("dptoFacDF", std::string()) != _punto.toStdString()) continue;
            // The first request under a number and kind is the one the service accepted: later ones
            // were refused as repeats.
            const bool esNota = g.contains("gdfref") && g["gdfref"].is_array();
            const QString clave = (esNota ? QStringLiteral("04|") : QStringLiteral("01|")) +
                                  QString::fromStdString(g.value("dnroDF", std::string()));
            if (!pedidos.contains(clave)) pedidos[clave] = j;
        }
        for (qsizetype k = 0; k < autorizados.size(); ++k) {
            const auto& d = autorizados[k];
            if (d.point != _punto) continue;
            const QString clave = d.documentType + u'|' + d.number;
            if (vistos.contains(clave))
                return QStringLiteral("el servicio autorizó %1 dos veces").arg(d.number);
            vistos.insert(clave);
            const int64_t n = d.number.toLongLong();
            if (k >= _desdeBorrado && !locales.contains(n) && !enDiario.contains(n))
                return QStringLiteral("el documento %1 autorizado por el servicio se perdió").arg(d.number);
            // A cancelled note credits nothing any more.
            if (d.documentType == QLatin1String("04") && !d.cancelled && pedidos.contains("04|" + d.number)) {
                const ordered_json& j = pedidos["04|" + d.number];
                const std::string ref =
                    j["gdgen"]["gdfref"][0]["gdfrefNum"]["gdfrefFE"].value("dcuferef", std::string());
                acreditado[QString::fromStdString(ref)] +=
                    centavos(std::stod(j["gtot"].value("dvtot", std::string("0"))));
            }
        }
        // Each stored document as the service holds it, by type and number: never cancelled at the
        // service and valid here, never cancelled here and valid there, never under a CUFE the
        // service did not issue.
        QHash<QString, const kestrova::sim::AuthorisedDocument*> enServicio;
        for (const auto& d : autorizados)
            if (d.point == _punto)
                enServicio.insert(d.documentType + u'|' + QString::number(d.number.toLongLong()), &d);
        for (const VentaModel& v : docs) {
            if (!v.numeroFactura) continue;
            const QString clave = (v.esNotaCredito() ? QStringLiteral("04|") : QStringLiteral("01|")) +
                                  QString::number(v.numeroFactura->toLongLong());
            const kestrova::sim::AuthorisedDocument* d = enServicio.value(clave, nullptr);
            const QString n = *v.numeroFactura;
            if (d && d->cancelled &&
                (v.estado == almacenado(EstadoDocumento::autorizada) ||
                 v.estado == almacenado(EstadoDocumento::porVerificar)))
                return QStringLiteral("el documento %1 está anulado en el servicio y vigente aquí").arg(n);
            if (v.estado == almacenado(EstadoDocumento::anulada) && !(d && d->cancelled))
                return QStringLiteral("el documento %1 está anulado aquí y no en el servicio").arg(n);
            if (v.estado == almacenado(EstadoDocumento::autorizada) && v.cufe != QLatin1String("NA") &&
                !(d && d->cufe == v.cufe))
                return QStringLiteral(
                           "el documento %1 está autorizado aquí con un CUFE que el servicio no tiene")
                    .arg(n);
        }
        // What the service credited against an invoice is known here: stored notes and uncertain ones.
        QHash<QString, int64_t> acreditadoAqui;
        for (const VentaModel& v : docs)
            if (v.esNotaCredito() && v.facturaCufe && v.estado != almacenado(EstadoDocumento::rechazada) &&
                v.estado != almacenado(EstadoDocumento::anulada))
                acreditadoAqui[*v.facturaCufe] += centavos(v.precioTotal);
        for (const IntentoModel& i : journal)
            if (i.esNota() && i.facturaCufe) acreditadoAqui[*i.facturaCufe] += centavos(i.total);
        // No invoice credited at the service beyond what it charged.
        for (const auto& d : autorizados) {
            if (d.point != _punto || d.documentType != QLatin1String("01") || !acreditado.contains(d.cufe))
                continue;
            if (!pedidos.contains("01|" + d.number)) continue;
            const int64_t cobrado =
                centavos(std::stod(pedidos["01|" + d.number]["gtot"].value("dvtot", std::string("0"))));
            if (acreditado[d.cufe] > cobrado)
                return QStringLiteral("la factura %1 (%2) quedó acreditada por %3 en el servicio")
                    .arg(d.number)
                    .arg(cobrado)
                    .arg(acreditado[d.cufe]);
            if (porCufe.contains(d.cufe) && acreditado[d.cufe] > acreditadoAqui.value(d.cufe, 0))
                return QStringLiteral("la factura %1 está acreditada por %2 en el servicio y por %3 aquí")
                    .arg(d.number)
                    .arg(acreditado[d.cufe])
                    .arg(acreditadoAqui.value(d.cufe, 0));
        }
        // The report is the documents' sums.
        int64_t ventas = 0, ingresos = 0, notas = 0, devuelto = 0;
        for (const VentaModel& v : docs) {
            if (v.estado == almacenado(EstadoDocumento::rechazada) ||
                v.estado == almacenado(EstadoDocumento::anulada))
                continue;
            if (v.esNotaCredito()) {
                ++notas;
                devuelto += centavos(v.precioTotal);
            } else {
                ++ventas;
                ingresos += centavos(v.precioTotal);
            }
        }
        const ResumenVentas resumen =
            run(Database().resumenVentas(QDateTime::currentDateTime(), QDateTime::currentDateTime()));
        if (resumen.ventas != ventas || resumen.ingresosCentavos != ingresos ||
            resumen.notasCredito != notas || resumen.notasCreditoCentavos != devuelto)
            return QStringLiteral("el informe (%1 ventas, %2) no suma los documentos (%3 ventas, %4)")
                .arg(resumen.ventas)
                .arg(resumen.ingresosCentavos)
                .arg(ventas)
                .arg(ingresos);
        return std::nullopt;
    }

    // Runs the steps on a fresh installation; the first failed check, with the step it followed.
    std::optional<QString> correr(const std::vector<Step>& pasos) {
        nuevaInstalacion();
        for (size_t i = 0; i < pasos.size(); ++i) {
            _falla.clear();
            try {
                paso(pasos[i]);
            } catch (const std::exception& e) {
                return QStringLiteral("paso %1 (%2) falló: %3").arg(i).arg(nombre(pasos[i].op)).arg(e.what());
            }
            AttemptJournal::failPointForTesting() = nullptr;
            std::optional<QString> f;
            try {
                f = comprobar();
            } catch (const std::exception& e) {
                f = QStringLiteral("la comprobación falló: ") + QString::fromUtf8(e.what());
            }
            if (f) return QStringLiteral("tras el paso %1 (%2): %3").arg(i).arg(nombre(pasos[i].op)).arg(*f);
        }
        return std::nullopt;
    }

    // The shortest sequence found that still fails: chunks taken out while it keeps failing.
    std::vector<Step> encoger(std::vector<Step> pasos) {
        for (size_t trozo = pasos.size() / 2; trozo >= 1; trozo /= 2) {
            for (size_t i = 0; i + trozo <= pasos.size();) {
                std::vector<Step> menos = pasos;
                menos.erase(menos.begin() + qsizetype(i), menos.begin() + qsizetype(i + trozo));
                if (correr(menos))
                    pasos = std::move(menos);
                else
                    i += trozo;
            }
        }
        return pasos;
    }

    static inline QString _casaOriginal;
    static inline std::unique_ptr<QTemporaryDir> _casaEnMemoria;
    QString _punto;
    int _instalaciones = 0;
    std::vector<QString> _respaldos;
    // The documents stored now (number -> the furthest state seen), and those clearings dropped.
    QHash<int64_t, int> _estados;
    QHash<int64_t, int> _archivados;
    qsizetype _desdeBorrado = 0;
    QString _falla;
    // The requests of this installation read so far, by kind and number.
    QHash<QString, ordered_json> _pedidos;
    qsizetype _leidos = 0;
};

// 40 seeds of 80 steps, in blocks of 5 seeds: ctest runs the blocks as parts of their own
// (tests/CMakeLists.txt), side by side.
constexpr int kBloques = 8;
constexpr uint64_t kSemillasPorBloque = 5;

class IssuingModelSeeds : public IssuingModelTest, public ::testing::WithParamInterface<int> {};

TEST_P(IssuingModelSeeds, NothingIssuedIsLostRevertedOrCreditedTwice) {
    // KESTROVA_MODEL_SIN_RESTAURAR=1 leaves restores out, to look at the rest on its own.
    const bool conRestaurar = qgetenv("KESTROVA_MODEL_SIN_RESTAURAR").isEmpty();
    std::vector<uint64_t> seeds;
    if (const QByteArray fixed = qgetenv("KESTROVA_MODEL_SEED"); !fixed.isEmpty()) {
        if (GetParam() != 0) GTEST_SKIP() << "one seed, replayed by the first block";
        seeds.push_back(fixed.toULongLong());
    } else {
        for (uint64_t s = 1; s <= kSemillasPorBloque; ++s)
            seeds.push_back(0x5eed0000 + uint64_t(GetParam()) * kSemillasPorBloque + s);
    }
    for (const uint64_t seed : seeds) {
        const std::vector<Step> pasos = secuencia(seed, 80, conRestaurar);
        const std::optional<QString> falla = correr(pasos);
        if (!falla) continue;
        const std::vector<Step> corta = encoger(pasos);
        const std::optional<QString> final = correr(corta);
        ADD_FAILURE() << "semilla " << seed << ": " << falla->toStdString() << "\nsecuencia más corta ("
                      << corta.size() << " pasos): " << texto(corta).toStdString() << "\n"
                      << final.value_or(QStringLiteral("(ya no falla)")).toStdString();
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Bloques, IssuingModelSeeds, ::testing::Range(0, kBloques));

}  // namespace issuing_model_test
