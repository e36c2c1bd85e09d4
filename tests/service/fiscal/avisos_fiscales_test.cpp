// The notices of what a start settled are the one record of it: a restore and a clearing keep every
// notice nobody has seen, each following its document by identity and saying where the document is
// when the database in use no longer holds it. Through a real SQLite file, the clearing killed by a
// real child process.

#include <QDir>
#include <QProcess>

#include "model/aviso_fiscal_model.h"
#include "model/collections.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/issued_number_record.h"
#include "service/numbered_documents.h"
#include "service/storage/restore_swap.h"

namespace avisos_fiscales_test {

using kestrova::test::run;
using namespace numbered_documents;

const QString kRuc = QStringLiteral("155596713-2-2015");

QString scratch(const QString& name) {
    return scratchIn("avisos-fiscales", name);
}

// The store of tax number `ruc`, point 0001-002.
void putStoreOf(const QString& ruc, const QString& secuencial = QStringLiteral("0001-002-1")) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = QStringLiteral("Kestrova S.A.");
    t.identificacion = ruc;
    t.secuencial = secuencial;
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
}

// A notice as the start's settling writes one: about invoice `numero` of store kRuc, stored by the
// settling when `guardado`.
AvisoFiscalModel aviso(int numero, bool guardado, QString texto) {
    AvisoFiscalModel a;
    a.tipo = QStringLiteral("factura");
    a.numero = QString::number(numero).rightJustified(10, u'0');
    a.texto = std::move(texto);
    a.ruc = kRuc;
    a.sucursal = QStringLiteral("0001");
    a.punto = QStringLiteral("002");
    a.tipoDocumento = QStringLiteral("01");
    if (guardado) a.cufe = QStringLiteral("CUFE-") + a.numero;
    a.guardado = guardado;
    a.documento = AttemptJournal::de(IntentoModel::kFactura, a.numero, sale(numero)).documento;
    a.creadoEn = QDateTime::currentDateTime();
    return a;
}

AvisoFiscalModel put(AvisoFiscalModel a) {
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { avisoFiscalModels(h).put(a); }); });
    return a;
}

// The texts of the notices not seen, as the window lists them.
QStringList sinVer() {
    QStringList out;
    for (const AvisoFiscalModel& a : run(AvisosFiscales::sinVer())) out << a.texto;
    return out;
}

class AvisosFiscalesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        QDir(scratch("")).removeRecursively();
        restore_swap::removeIfExists(AvisosFiscales::archivoDeBorrado());
    }
    void TearDown() override {
        Database::resetForTesting();
        const QString dir = QFileInfo(DocumentArchive::filePath()).absolutePath();
        for (const QString& name : QDir(dir).entryList(
                 {"documentos_archivados*", "numeros_emitidos*", "diario_pendiente*", "avisos_pendientes*"},
                 QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir + "/" + name);
        DocumentArchive::forgetForTesting();
        IssuedNumberRecord::forgetForTesting();
        QFile::remove(Database::backupPath());
        QDir(scratch("")).removeRecursively();
        DbFixture::TearDown();
    }
    static void sell(int numero) { run(Database().agregarVentaConSecuencial(sale(numero))); }
    static QString backupAs(const QString& name) {
        run(Database().createBackUp());
        const QString copia = scratch(name);
        restore_swap::removeIfExists(copia);
        EXPECT_TRUE(QFile::copy(Database::backupPath(), copia));
        return copia;
    }
    static void restore(const QString& copia) { ASSERT_TRUE(run(Database().restoreDB(copia))); }
};

TEST_F(AvisosFiscalesTest, ARestoreKeepsTheNoticesNobodySawEachFollowingItsDocument) {
    putStoreOf(kRuc);
    // The backup holds a notice the user sees after it was made: seen in either copy, it stays seen.
    const AvisoFiscalModel visto =
        put(aviso(7, false, QStringLiteral("La factura 0000000007 se interrumpió.")));
    const QString copia = backupAs("antes.sqlite");
    ASSERT_TRUE(run(AvisosFiscales::marcarVisto(*visto.id, QStringLiteral("Ana"))));
    // Invoice 1, issued after the backup and stored by the start: the restore carries it, and its
    // notice with it.
    sell(1);
    put(aviso(1, true, QStringLiteral("La factura 0000000001 fue autorizada y quedó guardada al reanudar.")));
    // A notice already seen is this database's history: not carried.
    AvisoFiscalModel historia = aviso(2, false, QStringLiteral("La factura 0000000002 ya se vio."));
    historia.vistoEn = QDateTime::currentDateTime();
    put(historia);

    restore(copia);
    EXPECT_EQ(sinVer(), QStringList{"La factura 0000000001 fue autorizada y quedó guardada al reanudar."});
    const size_t guardados = onStorageNow([](DbHandle& h) { return avisoFiscalModels(h).findAll().size(); });
    EXPECT_EQ(guardados, 2u);
    // Restored again (the same file twice): nothing is carried twice.
    restore(copia);
    EXPECT_EQ(sinVer(), QStringList{"La factura 0000000001 fue autorizada y quedó guardada al reanudar."});
}

TEST_F(AvisosFiscalesTest, ARestoreOfAnotherStoresBackupKeepsTheNoticeSayingWhereItsInvoiceIs) {
    putStoreOf(QStringLiteral("8-NT-1-12345"));
    const QString otra = backupAs("otra-tienda.sqlite");
    run(Database().clearAllData());
    putStoreOf(kRuc);
    sell(1);
    put(aviso(1, true, QStringLiteral("La factura 0000000001 fue autorizada y quedó guardada al reanudar.")));

    restore(otra);
    const QStringList textos = sinVer();
    ASSERT_EQ(textos.size(), 1);
    EXPECT_TRUE(textos[0].startsWith("La factura 0000000001 fue autorizada")) << textos[0].toStdString();
    EXPECT_TRUE(textos[0].contains("La copia restaurada no la tiene")) << textos[0].toStdString();
    EXPECT_TRUE(textos[0].contains(DocumentArchive::filePath())) << textos[0].toStdString();
}

// Killed after each step of the clearing (0: it ran to its end), then opened again: every notice not
// seen is there once, and one whose invoice the clearing removed says where the invoice is.
TEST_F(AvisosFiscalesTest, AClearingKilledAtAnyStepKeepsEveryNoticeNobodySawOnce) {
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        TearDown();
        SetUp();
        putStoreOf(kRuc);
        sell(1);
        put(aviso(1, true,
                  QStringLiteral("La factura 0000000001 fue autorizada y quedó guardada al reanudar.")));
        put(aviso(2, false, QStringLiteral("La factura 0000000002 se interrumpió sin respuesta.")));
        AvisoFiscalModel visto = aviso(3, false, QStringLiteral("Ya visto."));
        visto.vistoEn = QDateTime::currentDateTime();
        put(visto);
        Database::resetForTesting();

        QProcess child;
        child.start(kestrova::test::childProgram("ledger_clear_kill_child"), {QString::number(step)});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), step == 0 ? QProcess::NormalExit : QProcess::CrashExit)
            << out.toStdString() << child.readAllStandardError().toStdString();

        const QStringList textos = sinVer();
        EXPECT_FALSE(QFileInfo::exists(AvisosFiscales::archivoDeBorrado()));
        ASSERT_EQ(textos.size(), 2) << textos.join("\n").toStdString();
        EXPECT_TRUE(textos[0].startsWith("La factura 0000000001 fue autorizada")) << textos[0].toStdString();
        EXPECT_EQ(textos[1], "La factura 0000000002 se interrumpió sin respuesta.");
        const bool borrada = step == 0 || step == 3;
        EXPECT_EQ(textos[0].contains("al borrar los datos"), borrada) << textos[0].toStdString();
        if (borrada) {
            EXPECT_TRUE(textos[0].contains(DocumentArchive::filePath())) << textos[0].toStdString();
        }
    }
}

// After a clearing the invoice is in the archive; a restore of the store's backup brings it back, and
// its notice follows it: nothing more to say of where it is.
TEST_F(AvisosFiscalesTest, ANoticeCarriedThroughAClearingFollowsItsInvoiceBackWithARestore) {
    putStoreOf(kRuc);
    const QString copia = backupAs("antes.sqlite");
    sell(1);
    put(aviso(1, true, QStringLiteral("La factura 0000000001 fue autorizada y quedó guardada al reanudar.")));
    run(Database().clearAllData());
    putStoreOf(kRuc, QStringLiteral("0001-002-2"));
    ASSERT_EQ(sinVer().size(), 1);
    EXPECT_TRUE(sinVer()[0].contains("archivo de documentos borrados")) << sinVer()[0].toStdString();

    restore(copia);
    EXPECT_EQ(sinVer(), QStringList{"La factura 0000000001 fue autorizada y quedó guardada al reanudar."});
    const std::vector<AvisosFiscales::FacturaGuardada> facturas =
        run(AvisosFiscales::facturasGuardadasSinVer());
    ASSERT_EQ(facturas.size(), 1u);
    ASSERT_TRUE(facturas[0].ahora.has_value());
    EXPECT_EQ(facturas[0].ahora->numeroFactura, "0000000001");
}

}  // namespace avisos_fiscales_test
