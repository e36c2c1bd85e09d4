// An answer to a cancellation or a later submission lands on the document it was sent for, never on
// the one that holds its row id now: a restore or a clearing waits for the exchange, saying what it
// waits for, and the outcome is applied by the document's identity. Against the simulator over
// loopback and a real SQLite file.

#include <QDir>
#include <QFile>

#include "invoice/issuing_fixture.h"
#include "invoice/provider/venta_sincro.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/issuing_guard.h"

namespace document_answer_identity_test {

using namespace issuing_test;

class AnswerIdentityTest : public IssuingFixture {
  protected:
    // An invoice authorised at once, or one issued offline and never sent.
    VentaModel documento(bool fueraDeLinea) {
        if (!fueraDeLinea) return factura();
        sinConexion();
        DocumentIssuer::Documento d;
        d.venta = registro({lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
        d.fueraDeLinea = true;
        const auto r = emitir(std::move(d));
        conConexion();
        EXPECT_EQ(r.resultado, DocumentIssuer::Resultado::fueraDeLinea) << r.texto.toStdString();
        return r.documento.value_or(VentaModel{});
    }
    // "Resetear", then the store enrolled again, its numbers past what was issued.
    static void borrarYEnrolar() {
        run(Database().clearAllData());
        TiendaModel t = selling_test::tienda();
        t.secuencial = IssuedNumberRecord::pastHighest(t.secuencial);
        run(Database().agregarTienda(t));
        run(Database().crearFirma(run(selling_test::firmaDePrueba())));
        run(Database().registrarUsuarioConClave(selling_test::vendedor()));
    }
    static std::optional<VentaModel> guardado(const QString& numero) {
        for (const VentaModel& v : documentos())
            if (v.numeroFactura == numero) return v;
        return std::nullopt;
    }
    std::optional<kestrova::sim::AuthorisedDocument> enServicio(const QString& numero) const {
        for (const auto& d : sim.authorisedDocuments())
            if (d.number == numero) return d;
        return std::nullopt;
    }
};

struct Case {
    const char* name;
    bool posterior;  // a later submission of an offline sale; else a cancellation
    bool borrar;     // the data is cleared while the answer is out; else the backup is restored
};
const Case kCases[] = {
    {"cancellation across a restore", false, false},
    {"cancellation across a clearing", false, true},
    {"later submission across a restore", true, false},
    {"later submission across a clearing", true, true},
};

// Each case on a database of its own: the fault shows only when ids start over.
class AcrossMaintenance : public AnswerIdentityTest, public ::testing::WithParamInterface<int> {};

// Invoice A is in a backup made before "Resetear"; invoice B, issued after it, is given A's row id. A
// request about B waits for its answer while the backup is restored, or while the data is cleared.
TEST_P(AcrossMaintenance, ALateAnswerLandsOnTheDocumentItWasSentFor) {
    {
        const Case& c = kCases[GetParam()];
        SCOPED_TRACE(c.name);
        const VentaModel a = documento(c.posterior);
        run(Database().createBackUp());
        const QString respaldo = QDir::homePath() + QStringLiteral("/respaldo-identidad.db");
        QFile::remove(respaldo);
        ASSERT_TRUE(QFile::copy(Database::backupPath(), respaldo));
        borrarYEnrolar();
        const VentaModel b = documento(c.posterior);
        ASSERT_NE(a.numeroFactura, b.numeroFactura);
        // The fault shows only when B holds A's row id.
        ASSERT_EQ(a.id, b.id);

        sim.resetScripts();
        sim.script(c.posterior ? endpoint::kAutorizarXml : endpoint::kAnular, Behaviour::normal().after(250),
                   1);
        QCoro::Task<QString> envio =
            c.posterior ? VentaSincro::procesarVenta(b) : [](VentaModel v) -> QCoro::Task<QString> {
            QCoro::Task<DocumentCanceller::ResultadoAnulacion> anulando =
                anularEnSesion(std::move(v), QStringLiteral("Factura emitida por error al cliente"));
            const DocumentCanceller::ResultadoAnulacion r = co_await std::move(anulando);
            co_return r.mensaje.isEmpty() ? r.texto : r.mensaje;
        }(b);
        ASSERT_TRUE(IssuingGuard::isIssuing());
        QStringList esperas;
        const auto esperando = [&esperas](const QString& que) { esperas << que; };
        QCoro::Task<void> mantenimiento =
            c.borrar ? Database().clearAllData(esperando)
                     : [](QString f, std::function<void(QString)> e) -> QCoro::Task<void> {
            QCoro::Task<Database::Restauracion> restaurando =
                Database().restoreDB(std::move(f), std::move(e));
            const Database::Restauracion hecha = co_await std::move(restaurando);
            if (!hecha) throw std::runtime_error("no se restauró");
        }(respaldo, esperando);
        // The maintenance waits for the exchange, and says what for.
        ASSERT_EQ(esperas.size(), 1);
        EXPECT_TRUE(esperas[0].contains(*b.numeroFactura)) << esperas[0].toStdString();
        EXPECT_FALSE(mantenimiento.isReady());
        const QString respuesta = run(std::move(envio));
        run(std::move(mantenimiento));
        // What the clearing archived comes back with the backup.
        if (c.borrar) {
            ASSERT_TRUE(run(Database().restoreDB(respaldo)));
        }

        const std::optional<VentaModel> localA = guardado(*a.numeroFactura);
        const std::optional<VentaModel> localB = guardado(*b.numeroFactura);
        ASSERT_TRUE(localA.has_value());
        ASSERT_TRUE(localB.has_value());
        if (c.posterior) {
            EXPECT_EQ(respuesta, "exito");
            // A was never sent and stays so, to reach the service with its own submission.
            EXPECT_EQ(localA->estado, almacenado(EstadoDocumento::pendiente));
            EXPECT_EQ(localA->esSincronizado, false);
            EXPECT_FALSE(enServicio(*a.numeroFactura).has_value());
            EXPECT_EQ(localB->estado, almacenado(EstadoDocumento::autorizada));
            EXPECT_EQ(localB->esSincronizado, true);
            ASSERT_TRUE(enServicio(*b.numeroFactura).has_value());
        } else {
            EXPECT_EQ(localA->estado, almacenado(EstadoDocumento::autorizada));
            EXPECT_FALSE(enServicio(*a.numeroFactura)->cancelled);
            EXPECT_EQ(localB->estado, almacenado(EstadoDocumento::anulada)) << respuesta.toStdString();
            EXPECT_TRUE(enServicio(*b.numeroFactura)->cancelled);
        }
        // Every journal entry names the document it was about.
        for (const IntentoModel& i : run(AttemptJournal::sinCerrar()))
            ADD_FAILURE() << i.numero.toStdString();
        QFile::remove(respaldo);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, AcrossMaintenance, ::testing::Range(0, int(std::size(kCases))));

TEST_F(AnswerIdentityTest, AnOutcomeForADocumentNoLongerStoredClosesItsEntryAndTouchesNoOther) {
    const VentaModel a = factura();
    const TiendaModel tienda = *run(Database().obtenerTienda());
    IntentoModel registro = AttemptJournal::de(IntentoModel::kAnulacion, *a.numeroFactura, a, tienda);
    IdentidadDocumento otra = AttemptJournal::identidadDe(registro);
    ASSERT_TRUE(otra.emisor.has_value());
    struct Case {
        const char* name;
        std::function<void(IdentidadDocumento&)> cambio;
    } cases[] = {
        {"another number", [](IdentidadDocumento& i) { i.numero = QStringLiteral("0000009999"); }},
        {"another issuer", [](IdentidadDocumento& i) { i.emisor->ruc = QStringLiteral("8-NT-1-99"); }},
        {"another branch", [](IdentidadDocumento& i) { i.emisor->sucursal += 1; }},
        {"another point", [](IdentidadDocumento& i) { i.emisor->punto = 77; }},
        {"a credit note of the number",
         [](IdentidadDocumento& i) { i.tipoDocumento = VentaModel::kTipoNotaCredito; }},
        {"another CUFE", [](IdentidadDocumento& i) { i.cufe = QStringLiteral("FE-OTRO"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdentidadDocumento identidad = otra;
        c.cambio(identidad);
        const IntentoModel abierto = run(AttemptJournal::abrir(registro));
        EXPECT_EQ(run(AttemptJournal::registrarEstado(identidad, EventoDocumento::anulada, false, abierto.id,
                                                      QStringLiteral("anulada"))),
                  AttemptJournal::Registro::ausente);
        EXPECT_EQ(run(Database().obtenerVentaPorId(*a.id))->estado, almacenado(EstadoDocumento::autorizada));
        // The journal keeps the outcome.
        EXPECT_TRUE(run(AttemptJournal::sinCerrar()).empty());
    }
    // Its own identity moves it, through the table; a move the table refuses writes nothing.
    EXPECT_EQ(run(AttemptJournal::registrarEstado(otra, EventoDocumento::anulada, false, std::nullopt,
                                                  QStringLiteral("anulada"))),
              AttemptJournal::Registro::escrito);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*a.id))->estado, almacenado(EstadoDocumento::anulada));
    EXPECT_EQ(run(AttemptJournal::registrarEstado(otra, EventoDocumento::anulacionRehusada, false,
                                                  std::nullopt, QStringLiteral("rechazada"))),
              AttemptJournal::Registro::rehusado);
    EXPECT_EQ(run(Database().obtenerVentaPorId(*a.id))->estado, almacenado(EstadoDocumento::anulada));
}

}  // namespace document_answer_identity_test
