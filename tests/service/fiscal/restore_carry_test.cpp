// What a restore keeps of the database it replaces: every numbered document at its latest state, each
// credit note linked to its own invoice, no document of the restored file replaced, and the sequence.
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <tuple>

#include "model/collections.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/issued_number_record.h"
#include "service/numbered_documents.h"
#include "service/restore_swap.h"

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
    v.estado = VentaModel::kEstadoAutorizada;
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
             pasarA(2, VentaModel::kEstadoAnulada);
             pasarA(3, VentaModel::kEstadoAnulacionPorConfirmar);
             acreditar(6, 5);
             emitir(factura(7));
             acreditar(8, 7);
             emitir(factura(9));
             pasarA(9, VentaModel::kEstadoAnulacionPorConfirmar);
             emitir(factura(10));
             pasarA(10, VentaModel::kEstadoAnulada);
         }},
        {"the same after a clearing and a new enrolment", true,
         [] {
             putStore("001-002-6");
             emitir(factura(6));
             emitir(factura(7));
             emitir(factura(8));
             emitir(factura(9));
             pasarA(6, VentaModel::kEstadoAnulada);
             pasarA(7, VentaModel::kEstadoAnulacionPorConfirmar);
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
    pasarA(2, VentaModel::kEstadoAnulada);

    const Database::Restauracion restored = run(Database().restoreDB(sinCeros));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored.documentosConservados, 0);
    const std::vector<VentaModel> todos = documentos();
    ASSERT_EQ(todos.size(), 2u);
    std::map<QString, int64_t> porNumero;
    for (const VentaModel& v : todos) porNumero[v.numeroFactura.value_or("-")] = v.estado;
    EXPECT_EQ(porNumero, (std::map<QString, int64_t>{{"1", VentaModel::kEstadoAutorizada},
                                                     {"2", VentaModel::kEstadoAnulada}}));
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
    sinCufe.estado = VentaModel::kEstadoPorVerificar;
    emitir(sinCufe);
    emitir(factura(2));
    run(Database().createBackUp());
    VentaModel verificada = documento(1);
    verificada.cufe = "CUFE-" + numero(1);
    verificada.estado = VentaModel::kEstadoAutorizada;
    run(Database().actualizarVenta(verificada));
    acreditar(3, 1);

    ASSERT_TRUE(run(Database().restoreDB(Database::backupPath())));
    EXPECT_EQ(describe(estados()),
              "0000000001:CUFE-0000000001/1/ 0000000002:CUFE-0000000002/1/ "
              "0000000003:CUFE-0000000003/1/0000000001 ");
}

}  // namespace restore_carry_test
