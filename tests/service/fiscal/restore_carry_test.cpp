// What a restore keeps of the database it replaces: every numbered document at its latest state, each
// credit note linked to its own invoice, no document of the restored file replaced, and the sequence.
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <tuple>

#include "model/collections.h"
#include "model/gasto_model.h"
#include "model/intento_model.h"
#include "model/presence_model.h"
#include "model/producto_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database/restore_review.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/identidad_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "service/numbered_documents.h"
#include "service/storage/restore_swap.h"

// The tests of a folder are compiled together.
namespace restore_carry_test {

using kestrova::test::run;
using namespace numbered_documents;

QString scratch(const QString& name) {
    return scratchIn("scratch-carry", name);
}

QString numero(int n) {
    return QString::number(n).rightJustified(10, u'0');
}

VentaModel factura(int n) {
    VentaModel v = sale(n);
    v.estado = almacenado(EstadoDocumento::autorizada);
    v.esSincronizado = true;
    return v;
}

std::vector<VentaModel> documentos() {
    return DbFixture::onStorageNow([](DbHandle& h) { return ventaModels(h).findAll(); });
}

VentaModel documento(int n) {
    for (VentaModel& v : documentos())
        if (v.numeroFactura == numero(n)) return v;
    ADD_FAILURE() << "no document " << n;
    return {};
}

int64_t emitir(const VentaModel& v) {
    return *run(Database().agregarVentaConSecuencial(v)).id;
}

// A note crediting the invoice `n` in full.
int64_t acreditar(int nota, int n) {
    const VentaModel credito = documento(n);
    VentaModel v = factura(nota);
    v.tipoDocumento = VentaModel::kTipoNotaCredito;
    v.facturaId = credito.id;
    v.facturaCufe = credito.cufe;
    return emitir(v);
}

void pasarA(int n, int64_t estado) {
    ASSERT_TRUE(run(Database().registrarEstadoVenta(*documento(n).id, estado, true)));
}

std::map<QString, Estado> estados() {
    return estadosDe(documentos());
}

class RestoreCarryTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void TearDown() override {
        QFile::remove(Database::backupPath());
        QDir(scratch("")).removeRecursively();
        DbFixture::TearDown();
        for (const char* suffix :
             {".restore", ".previous", ".restore-journal", ".previous-wal", ".previous-shm"})
            QFile::remove(databaseFile() + suffix);
    }
    static void expectNoLeftovers() {
        for (const char* suffix : {".restore", ".previous", ".restore-journal", ".previous-wal",
                                   ".previous-shm", ".restore-wal", ".restore-shm"})
            EXPECT_FALSE(QFileInfo::exists(databaseFile() + suffix)) << suffix;
    }
};

// A backup holding invoices 1 to 5, all authorised; what happens after it differs per case. The
// restored database must show every document as the live one did, the backup's others as they were.
TEST_F(RestoreCarryTest, ARestoreOfAnOlderBackupKeepsEveryLiveStateAndLink) {
    struct Case {
        const char* name;
        bool limpiar;  // "Resetear" after the backup: ids start again, so the live ids mean other invoices
        std::function<void()> despues;
    };
    const Case cases[] = {
        {"cancelled, awaiting cancellation and credited in the live database", false,
         [] {
             pasarA(2, almacenado(EstadoDocumento::anulada));
             pasarA(3, almacenado(EstadoDocumento::anulacionPorConfirmar));
             acreditar(6, 5);
             emitir(factura(7));
             acreditar(8, 7);
             emitir(factura(9));
             pasarA(9, almacenado(EstadoDocumento::anulacionPorConfirmar));
             emitir(factura(10));
             pasarA(10, almacenado(EstadoDocumento::anulada));
         }},
        {"the same after a clearing and a new enrolment", true,
         [] {
             putStore("001-002-6");
             emitir(factura(6));
             emitir(factura(7));
             emitir(factura(8));
             emitir(factura(9));
             pasarA(6, almacenado(EstadoDocumento::anulada));
             pasarA(7, almacenado(EstadoDocumento::anulacionPorConfirmar));
             acreditar(10, 8);
             acreditar(11, 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation for each case: nothing issued, nothing archived.
        run(Database().clearAllData());
        IssuedNumberRecord::forgetForTesting();
        DocumentArchive::forgetForTesting();
        putStore("001-002-1");
        for (int n = 1; n <= 5; ++n) emitir(factura(n));
        run(Database().createBackUp());
        std::map<QString, Estado> esperado = estados();
        if (c.limpiar) run(Database().clearAllData());
        c.despues();
        const std::map<QString, Estado> vivos = estados();
        for (const auto& [n, e] : vivos) esperado[n] = e;
        if (c.limpiar) {
            // The premise: a live note's id link names another invoice of the backup.
            const VentaModel nota = documento(10);
            ASSERT_TRUE(nota.facturaId);
            EXPECT_LE(*nota.facturaId, 5);
        }

        // Restored twice: the second restore replaces a database that was itself restored and carried.
        for (int vez = 1; vez <= 2; ++vez) {
            SCOPED_TRACE(vez);
            ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
            const std::map<QString, Estado> restaurados = estados();
            EXPECT_EQ(describe(restaurados), describe(esperado));
            expectNoLeftovers();
        }
        // The notes credit their own invoices, as the bounds and the cancellation check read them.
        for (const auto& [n, e] : esperado) {
            const VentaModel v = documento(n.toInt());
            if (v.esNotaCredito()) continue;
            std::vector<QString> notas;
            for (const VentaModel& nota : run(Database().notasDeCredito(v)))
                notas.push_back(nota.numeroFactura.value_or("-"));
            std::vector<QString> suyas;
            for (const auto& [m, f] : esperado)
                if (std::get<2>(f) == n) suyas.push_back(m);
            EXPECT_EQ(notas, suyas) << n.toStdString();
        }
    }
}

// Ids start again after a clearing: a document issued since may hold the id of one in the backup.
TEST_F(RestoreCarryTest, ACarriedDocumentNeverTakesAnIdTheRestoredFileUses) {
    putStore("001-002-1");
    const int64_t enCopia = emitir(factura(1));
    run(Database().createBackUp());
    run(Database().clearAllData());
    putStore("001-002-2");
    ASSERT_EQ(emitir(factura(2)), enCopia);
    for (int vez = 1; vez <= 3; ++vez) {
        SCOPED_TRACE(vez);
        ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
        const std::map<QString, Estado> restaurados = estados();
        EXPECT_EQ(restaurados.size(), 2u) << describe(restaurados);
        EXPECT_EQ(documento(1).cufe, "CUFE-" + numero(1));
        EXPECT_EQ(documento(1).id, enCopia);
        EXPECT_EQ(documento(2).cufe, "CUFE-" + numero(2));
        EXPECT_EQ(storedSequence(), "001-002-3");
    }
}

// A file written with the numbers bare (45) and the live database with them padded (0000000045): one
// document, matched as such, keeping the live state.
TEST_F(RestoreCarryTest, DocumentsAreMatchedByNumberWhateverTheirLeadingZeros) {
    putStore("001-002-1");
    emitir(factura(1));
    emitir(factura(2));
    run(Database().createBackUp());
    const QString sinCeros = scratch("sin-ceros.sqlite");
    ASSERT_TRUE(QFile::copy(Database::backupPath(), sinCeros));
    rawExec(sinCeros, R"(UPDATE "VentaModel" SET "numeroFactura" = ltrim("numeroFactura", '0'))");
    pasarA(2, almacenado(EstadoDocumento::anulada));

    const Database::Restauracion restored = run(Database().restoreDB(sinCeros));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored.documentosConservados, 0);
    const std::vector<VentaModel> todos = documentos();
    ASSERT_EQ(todos.size(), 2u);
    std::map<QString, int64_t> porNumero;
    for (const VentaModel& v : todos) porNumero[v.numeroFactura.value_or("-")] = v.estado;
    EXPECT_EQ(porNumero, (std::map<QString, int64_t>{{"1", almacenado(EstadoDocumento::autorizada)},
                                                     {"2", almacenado(EstadoDocumento::anulada)}}));
    EXPECT_EQ(storedSequence(), "001-002-3");
}

// The live sequence went past its documents (a number consumed without one) and the installation's
// record of issued numbers is gone: the restore still keeps the live sequence.
TEST_F(RestoreCarryTest, TheLiveSequenceIsKeptWithoutTheIssuedNumberRecord) {
    putStore("001-002-1");
    emitir(factura(1));
    run(Database().createBackUp());
    putStore("001-002-9");
    IssuedNumberRecord::forgetForTesting();
    ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
    EXPECT_EQ(storedSequence(), "001-002-9");
    expectNoLeftovers();
}

// A large backup takes minutes: the restore tells its progress, from the check of the picked file to
// the carry-over, in order.
TEST_F(RestoreCarryTest, ARestoreTellsItsProgressFromStartToEnd) {
    putStore("001-002-1");
    for (int n = 1; n <= 3; ++n) emitir(factura(n));
    run(Database().createBackUp());
    std::vector<int> seen;
    Database::setUpgradeProgress([&seen](int percent) { seen.push_back(percent); });
    ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
    kestrova::test::spinUntil([&] { return !seen.empty() && seen.back() == 100; });
    Database::setUpgradeProgress({});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
}

// A document stored without its CUFE ("NA") in the backup, which the live database has since got: one
// document, with the live CUFE and state, not two of the same number.
TEST_F(RestoreCarryTest, ADocumentWhoseCufeCameAfterTheBackupIsOneDocument) {
    putStore("001-002-1");
    VentaModel sinCufe = factura(1);
    sinCufe.cufe = "NA";
    sinCufe.estado = almacenado(EstadoDocumento::porVerificar);
    emitir(sinCufe);
    emitir(factura(2));
    run(Database().createBackUp());
    VentaModel verificada = documento(1);
    verificada.cufe = "CUFE-" + numero(1);
    verificada.estado = almacenado(EstadoDocumento::autorizada);
    run(Database().actualizarVenta(verificada));
    acreditar(3, 1);

    ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
    EXPECT_EQ(describe(estados()),
              "0000000001:CUFE-0000000001/1/ 0000000002:CUFE-0000000002/1/ "
              "0000000003:CUFE-0000000003/1/0000000001 ");
}

// -- whose documents a restore carries

struct Tienda {
    QString ruc, razonSocial, secuencial;
};
const Tienda kEsta{"155596713-2-2015", "Kestrova S.A.", "0001-002-1"};
const Tienda kOtra{"8-NT-1-12345", "Otra Tienda S.A.", "0001-002-1"};
// The same tax number, another point of issue: another issuer too.
const Tienda kOtroPunto{"155596713-2-2015", "Kestrova S.A.", "0001-003-1"};

void ponerTienda(const Tienda& t) {
    TiendaModel m;
    m.id = 1;
    m.identificacion = t.ruc;
    m.razonSocial = t.razonSocial;
    m.secuencial = t.secuencial;
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(m); }); });
}

// A CUFE laid out as the service and the signer lay it out, naming the store, its branch and point.
QString cufeDe(const Tienda& t, int n) {
    const Secuencial s = Secuencial::parse(t.secuencial);
    QString c = "FE012" + t.ruc.rightJustified(20, u'0') + "059" + s.sucursal.rightJustified(4, u'0') +
                "20240305" + numero(n) + s.punto.rightJustified(3, u'0') + "011" + "123456789";
    return c + u'7';
}

int64_t emitirDe(const Tienda& t, int n) {
    VentaModel v = factura(n);
    v.cufe = cufeDe(t, n);
    return emitir(v);
}

void agregarProductos(int cuantos) {
    DbFixture::onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            for (int i = 1; i <= cuantos; ++i) {
                ProductoModel p;
                p.codigoPrincipal = "P-" + QString::number(i);
                p.descripcion = "Producto " + QString::number(i);
                p.estado = "ACT";
                productoModels(h).put(p);
            }
        });
    });
}

// A copy of the current backup under `name`, for a later restore.
QString guardarCopia(const QString& name) {
    run(Database().createBackUp());
    const QString path = scratch(name);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(Database::backupPath(), path));
    return path;
}

std::vector<VentaModel> archivados() {
    const std::shared_ptr<DbHandle> a = DocumentArchive::abrirParaLeer();
    if (!a) return {};
    std::vector<VentaModel> out = ventaModels(*a).findAll();
    a->close(false);
    return out;
}

// Another store's backup is named, with what it replaces, before anything changes; restored, it takes
// none of this shop's documents, which stay in the archive and come back with this shop's own
// backup. Before, this shop's invoices went into the other shop's file.
TEST_F(RestoreCarryTest, AnotherStoresBackupTakesNoneOfThisShopsDocumentsWhichStayInTheArchive) {
    ponerTienda(kOtra);
    agregarProductos(2);
    emitirDe(kOtra, 1);
    const QString otra = guardarCopia("otra.sqlite");
    // This installation starts anew: nothing of the other store issued or archived here.
    run(Database().clearAllData());
    DocumentArchive::forgetForTesting();
    IssuedNumberRecord::forgetForTesting();

    ponerTienda(kEsta);
    const QString propia = guardarCopia("propia.sqlite");
    agregarProductos(3);
    for (int n = 1; n <= 3; ++n) emitirDe(kEsta, n);
    const std::map<QString, Estado> deEsta = estados();

    const RevisionDeRestauracion revision = run(revisarRestauracion(otra));
    EXPECT_TRUE(revision.otraTienda());
    EXPECT_TRUE(revision.pideConfirmacion());
    ASSERT_TRUE(revision.tiendaActual && revision.tiendaDeLaCopia);
    EXPECT_EQ(revision.tiendaActual->texto(),
              "Kestrova S.A. (RUC 155596713-2-2015, sucursal 0001, punto 002)");
    EXPECT_EQ(revision.tiendaDeLaCopia->texto(),
              "Otra Tienda S.A. (RUC 8-NT-1-12345, sucursal 0001, punto 002)");
    EXPECT_EQ(revision.actuales.productos, 3);
    EXPECT_EQ(revision.actuales.documentos, 3);
    EXPECT_EQ(revision.deLaCopia.productos, 2);
    EXPECT_EQ(revision.deLaCopia.documentos, 1);
    EXPECT_EQ(revision.documentosAlArchivo, 3);
    EXPECT_EQ(revision.titulo(), "La copia es de otra tienda");
    EXPECT_EQ(
        revision.texto().toStdString(),
        "La copia de seguridad es de Otra Tienda S.A. (RUC 8-NT-1-12345, sucursal 0001, punto 002); esta "
        "instalación es de Kestrova S.A. (RUC 155596713-2-2015, sucursal 0001, punto 002). Si continúa, "
        "los datos de esta tienda se reemplazan por los de la copia: productos 3 → 2, clientes 0 → 0, "
        "usuarios 0 → 0, documentos emitidos 3 → 1. 3 documentos emitidos de esta tienda no pasan a la "
        "copia: quedan en el archivo de documentos de esta instalación y vuelven al restaurar una copia "
        "de esta tienda.");

    EXPECT_EQ(revision.documentosEnArchivo, 3);
    // Reading it changed nothing.
    EXPECT_EQ(describe(estados()), describe(deEsta));
    EXPECT_TRUE(archivados().empty());

    const Database::Restauracion restaurada = run(Database().restoreDB(otra));
    ASSERT_TRUE(restaurada);
    EXPECT_EQ(restaurada.documentosConservados, 0);
    EXPECT_EQ(run(Database().obtenerTienda())->identificacion, kOtra.ruc);
    EXPECT_EQ(describe(estados()), "0000000001:" + cufeDe(kOtra, 1).toStdString() + "/1/ ");
    EXPECT_EQ(describe(estadosDe(archivados())), describe(deEsta));
    expectNoLeftovers();

    // This shop's own backup over the other store's: its documents come back from the archive, and the
    // other store's goes there.
    const RevisionDeRestauracion vuelta = run(revisarRestauracion(propia));
    EXPECT_TRUE(vuelta.otraTienda());
    EXPECT_EQ(vuelta.documentosAlArchivo, 1);
    EXPECT_EQ(vuelta.documentosEnArchivo, 1);
    const Database::Restauracion deVuelta = run(Database().restoreDB(propia));
    ASSERT_TRUE(deVuelta);
    EXPECT_EQ(deVuelta.documentosConservados, 3);
    const std::vector<VentaModel> enArchivo = archivados();
    EXPECT_EQ(enArchivo.size(), 4u);
    EXPECT_TRUE(std::any_of(enArchivo.begin(), enArchivo.end(),
                            [](const VentaModel& v) { return v.cufe == cufeDe(kOtra, 1); }));
    EXPECT_EQ(describe(estados()), describe(deEsta));
    EXPECT_EQ(storedSequence(), "0001-002-4");
}

// One tax number, two points of issue: a backup of the other point takes none of this point's
// documents; a document of this point whose CUFE names another point is left out too.
TEST_F(RestoreCarryTest, ABackupOfAnotherPointTakesOnlyItsOwnPointsDocuments) {
    ponerTienda(kOtroPunto);
    const QString otroPunto = guardarCopia("otro-punto.sqlite");
    run(Database().clearAllData());
    DocumentArchive::forgetForTesting();
    IssuedNumberRecord::forgetForTesting();
    ponerTienda(kEsta);
    const QString propia = guardarCopia("propia.sqlite");
    emitirDe(kEsta, 1);
    emitirDe(kOtroPunto, 2);  // a document of the other point, brought here by an earlier restore

    const RevisionDeRestauracion revision = run(revisarRestauracion(otroPunto));
    EXPECT_TRUE(revision.otraTienda());
    EXPECT_EQ(revision.documentosAlArchivo, 1);
    EXPECT_EQ(revision.documentosEnArchivo, 1);
    const Database::Restauracion restaurada = run(Database().restoreDB(otroPunto));
    EXPECT_EQ(restaurada.documentosConservados, 1);
    EXPECT_EQ(describe(estados()), "0000000002:" + cufeDe(kOtroPunto, 2).toStdString() + "/1/ ");

    // Back to this point's own backup, over the other point's now live: its document comes back from
    // the archive, and the other point's stays there.
    const RevisionDeRestauracion vuelta = run(revisarRestauracion(propia));
    EXPECT_TRUE(vuelta.otraTienda());
    ASSERT_TRUE(run(Database().restoreDB(propia)));
    EXPECT_EQ(describe(estados()), "0000000001:" + cufeDe(kEsta, 1).toStdString() + "/1/ ");
}

// A restore of an earlier backup after a sale and its cancellation keeps both their journal rows with
// the sale: the history of an authorised invoice is not lost with the restore.
TEST_F(RestoreCarryTest, ARestoreAfterASaleAndItsCancellationKeepsTheirJournalRows) {
    ponerTienda(kEsta);
    emitirDe(kEsta, 1);
    run(Database().createBackUp());

    VentaModel venta = factura(2);
    venta.cufe = cufeDe(kEsta, 2);
    const IntentoModel deLaVenta =
        run(AttemptJournal::abrir(AttemptJournal::de(IntentoModel::kFactura, numero(2), venta)));
    const VentaModel guardada = run(AttemptJournal::guardarDocumento(venta, *deLaVenta.id)).documento;
    IntentoModel anulacion = AttemptJournal::de(IntentoModel::kAnulacion, numero(2), guardada);
    anulacion.ventaId = guardada.id;
    const IntentoModel deLaAnulacion = run(AttemptJournal::abrir(anulacion));
    const IdentidadDocumento identidad = IdentidadDocumento::de(guardada, *run(Database().obtenerTienda()));
    ASSERT_EQ(run(AttemptJournal::registrarEstado(identidad, EventoDocumento::anulada, true, deLaAnulacion.id,
                                                  "anulada")),
              AttemptJournal::Registro::escrito);
    const auto diario = [] {
        std::vector<std::pair<QString, int64_t>> out;
        for (const IntentoModel& i :
             DbFixture::onStorageNow([](DbHandle& h) { return intentoModels(h).findAll(); }))
            out.emplace_back(i.tipo + " " + i.numero, i.estado);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::pair<QString, int64_t>> antes = diario();
    ASSERT_EQ(antes,
              (std::vector<std::pair<QString, int64_t>>{{"anulacion " + numero(2), IntentoModel::kCerrado},
                                                        {"factura " + numero(2), IntentoModel::kCerrado}}));

    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
        EXPECT_EQ(diario(), antes);
        EXPECT_EQ(documento(2).estado, almacenado(EstadoDocumento::anulada));
    }
}

// What was entered here after the backup, and which the restore drops, is counted before it starts,
// with what the user can do; a backup that holds it all asks nothing.
TEST_F(RestoreCarryTest, TheRecordsEnteredAfterTheBackupAreNamedBeforeTheRestoreDropsThem) {
    ponerTienda(kEsta);
    const auto entrar = [](int64_t id) {
        DbFixture::onStorageNow([&](DbHandle& h) {
            h.writeTxnSync([&] {
                GastoModel g;
                g.id = id;
                g.titulo = "Luz";
                g.cantidad = 40;
                g.hechoEn = QDateTime::currentDateTime();
                gastoModels(h).put(g);
                PresenceModel p;
                p.id = id;
                p.user = 1;
                p.status = "checkin";
                p.createdAt = QDateTime::currentDateTime();
                presenceModels(h).put(p);
            });
        });
    };
    entrar(1);
    run(Database().createBackUp());
    EXPECT_FALSE(run(revisarRestauracion(Database::backupPath())).pideConfirmacion());
    entrar(2);
    entrar(3);

    const RevisionDeRestauracion revision = run(revisarRestauracion(Database::backupPath()));
    EXPECT_FALSE(revision.otraTienda());
    EXPECT_TRUE(revision.pideConfirmacion());
    EXPECT_EQ(revision.gastos, 2);
    EXPECT_EQ(revision.asistencias, 2);
    EXPECT_EQ(revision.titulo(), "La restauración quita registros recientes");
    EXPECT_EQ(revision.texto().toStdString(),
              "Se perderán registros ingresados después de la copia, que ella no tiene: 2 gastos, 2 "
              "asistencias. Para conservarlos, cancele y cree antes un backup de los datos actuales, o "
              "anótelos para volver a ingresarlos después de restaurar.");
    // The review reads the file only: a file that is no backup is refused as the restore refuses it.
    const QString roto = scratch("roto.sqlite");
    QFile f(roto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no es una base de datos");
    f.close();
    EXPECT_THROW(run(revisarRestauracion(roto)), DatabaseError);
}

}  // namespace restore_carry_test
