// A clearing archives every numbered document it drops, and every later restore brings back those
// the restored file lacks: after "back up, issue, clear, restore the older backup" each document is
// as it was live and the credit-note bound still counts what was credited. An archive that cannot be
// written stops the clearing before anything is removed. Against the simulator over loopback and a
// real SQLite file.

#include <unistd.h>

#include <QDir>
#include <map>
#include <tuple>

#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "invoice/nota_credito_limites.h"
#include "model/collections.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "service/numbered_documents.h"
#include "service/storage/restore_swap.h"

namespace document_archive_test {

using namespace issuing_test;
using namespace numbered_documents;
using R = DocumentIssuer::Resultado;
using A = DocumentCanceller::Resultado;

const QString kMotivo = QStringLiteral("Factura emitida con el cliente equivocado");

ProductItemModel cafe(int64_t cantidad) {
    return lineaVendida(101, "Café molido", 10.0, cantidad, 0.07);
}

std::vector<VentaModel> archivados() {
    std::vector<VentaModel> out;
    for (const StoredRow& row :
         restore_swap::readRows(DocumentArchive::filePath(), VentaModel::schema(), QStringLiteral("1")))
        out.push_back(VentaModel::schema().decode(row.id, row.columns));
    return out;
}

class DocumentArchiveTest : public IssuingFixture {
  protected:
    void TearDown() override {
        QDir(DocumentArchive::filePath()).removeRecursively();
        DocumentArchive::forgetForTesting();
        QFile::remove(Database::backupPath());
        IssuingFixture::TearDown();
    }
    static std::map<QString, Estado> estados() { return estadosDe(documentos()); }
    static VentaModel documento(const QString& numero) {
        for (VentaModel& v : documentos())
            if (v.numeroFactura == numero) return v;
        ADD_FAILURE() << "no document " << numero.toStdString();
        return {};
    }
    // A new enrolment after the clearing: the store, its certificate and its seller again, the
    // sequence past every number issued here.
    void enrolarDeNuevo() {
        TiendaModel t = selling_test::tienda();
        t.secuencial = IssuedNumberRecord::pastHighest(_serie);
        run(Database().agregarTienda(t));
        run(Database().crearFirma(run(selling_test::firmaDePrueba())));
        run(Database().registrarUsuarioConClave(selling_test::vendedor()));
    }
    static void restaurar(const QString& copia) { ASSERT_TRUE(run(Database().restoreDB(copia))); }
    // A note of one coffee against the invoice as the restored database holds it: the bound must
    // refuse it before anything is sent.
    // A new installation on a point of issue of its own: the simulator keeps what it authorised.
    void nuevaInstalacion() {
        TearDown();
        SetUp();
        _serie = QStringLiteral("0001-%1-1").arg(++_instalaciones + 100, 3, 10, QLatin1Char('0'));
        fijarSecuencial(_serie);
    }
    // A credited invoice has no line left to credit.
    void expectNoMoreCredit(const QString& numero, bool acreditada) {
        const VentaModel f = documento(numero);
        const qsizetype antes = sim.requestsTo(endpoint::kAutorizar).size();
        const auto r = emitirNota(f, {cafe(1)});
        EXPECT_NE(r.resultado, R::autorizada) << numero.toStdString();
        EXPECT_FALSE(r.almacenado());
        EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), antes) << r.texto.toStdString();
        if (acreditada) {
            EXPECT_EQ(run(lineasPorAcreditar(f)).size(), 0u) << numero.toStdString();
        }
    }

    QString _serie = selling_test::tienda().secuencial;
    int _instalaciones = 0;
};

// A backup holding three authorised invoices; after it, one of them is credited in full, cancelled or
// left awaiting its cancellation, then the data is cleared, the store enrolled again and a new invoice
// issued (ids start again, so the live ids name the backup's invoices). The older backup restored,
// twice: every document as it was live, the note linked to its own invoice, nothing creditable twice.
TEST_F(DocumentArchiveTest, ARestoreOfABackupOlderThanAClearingKeepsEveryLiveStateAndLink) {
    struct Caso {
        const char* nombre;
        int factura;  // which of the three invoices the case touches
        bool acreditada;
        std::function<void(const VentaModel&)> despues;
    };
    const Caso casos[] = {
        {"credited in full", 0, true,
         [](const VentaModel& f) {
             const auto nota = emitirNota(f, f.items);
             ASSERT_EQ(nota.resultado, R::autorizada) << nota.texto.toStdString();
         }},
        {"cancelled", 1, false,
         [](const VentaModel& f) {
             const auto r = run(anularEnSesion(f, kMotivo));
             ASSERT_EQ(r.resultado, A::anulada) << r.texto.toStdString();
         }},
        {"awaiting its cancellation", 2, false,
         [this](const VentaModel& f) {
             sim.script(endpoint::kAnular, Behaviour::drop(), 1);
             const auto r = run(anularEnSesion(f, kMotivo));
             sim.resetScripts();
             ASSERT_EQ(r.resultado, A::porConfirmar) << r.texto.toStdString();
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        nuevaInstalacion();
        const std::vector<VentaModel> facturas{factura(), factura(), factura()};
        run(Database().createBackUp());
        const QString copia = QDir::homePath() + QStringLiteral("/antes-del-borrado.sqlite");
        QFile::remove(copia);
        ASSERT_TRUE(QFile::copy(Database::backupPath(), copia));
        c.despues(facturas[size_t(c.factura)]);
        std::map<QString, Estado> esperado = estados();

        run(Database().clearAllData());
        EXPECT_TRUE(documentos().empty());
        enrolarDeNuevo();
        const VentaModel nueva = factura();
        ASSERT_LE(*nueva.id, *facturas.back().id);  // the premise: its id is one the backup uses
        for (const auto& [n, e] : estados()) esperado[n] = e;

        for (int vez = 1; vez <= 2; ++vez) {
            SCOPED_TRACE(vez);
            restaurar(copia);
            EXPECT_EQ(describe(estados()), describe(esperado));
            expectNoMoreCredit(*facturas[size_t(c.factura)].numeroFactura, c.acreditada);
        }
        EXPECT_EQ(describe(estados()), describe(esperado));
    }
}

// A document archived by one clearing and dropped again by the next is archived once, at the further
// state; every later restore brings it back, with or without a clearing after the backup.
TEST_F(DocumentArchiveTest, ClearingsAccumulateEachDocumentOnceAtItsFurthestState) {
    const VentaModel f = factura();
    const QString numero = *f.numeroFactura;
    run(Database().createBackUp());
    const QString copia = QDir::homePath() + QStringLiteral("/con-la-factura.sqlite");
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(Database::backupPath(), copia));

    run(Database().clearAllData());
    enrolarDeNuevo();
    restaurar(copia);
    const auto anulada = run(anularEnSesion(documento(numero), kMotivo));
    ASSERT_EQ(anulada.resultado, A::anulada) << anulada.texto.toStdString();
    run(Database().clearAllData());

    const std::vector<VentaModel> archivo = archivados();
    ASSERT_EQ(archivo.size(), 1u);
    EXPECT_EQ(archivo.front().numeroFactura, numero);
    EXPECT_EQ(archivo.front().estado, almacenado(EstadoDocumento::anulada));
    EXPECT_EQ(archivo.front().items, f.items);
    EXPECT_EQ(archivo.front().cufe, f.cufe);

    // A backup made after the clearings: no clearing between it and its restore, and the invoice comes
    // back all the same, cancelled.
    enrolarDeNuevo();
    run(Database().createBackUp());
    restaurar(Database::backupPath());
    EXPECT_EQ(documento(numero).estado, almacenado(EstadoDocumento::anulada));
    // The older copy holds it authorised: it stays cancelled.
    restaurar(copia);
    EXPECT_EQ(describe(estados()), numero.toStdString() + ":" + f.cufe.toStdString() + "/12/ ");
}

// An archive that cannot be read or written stops the clearing with a text that says so and how to
// repair it, and removes nothing; a restore, which would bring back what it holds, is refused too.
// Once it is repaired the clearing goes ahead.
TEST_F(DocumentArchiveTest, AnArchiveThatCannotBeWrittenStopsTheClearingAndRemovesNothing) {
    struct Caso {
        const char* nombre;
        std::function<void(const QString&)> danar;
    };
    const Caso casos[] = {
        {"a folder", [](const QString& path) { QDir().mkpath(path + "/estorbo"); }},
        // A file that is no archive at all is set aside instead (ledger_files_test.cpp); one of
        // another user is not this installation's to move.
        {"another user's file",
         [](const QString& path) {
             {
                 QFile f(path);
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                 f.write(QByteArray(8192, 'x'));
             }
             ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (QByteArray(c.nombre) == "another user's file" && ::geteuid() != 0)
            GTEST_SKIP() << "only root gives a file to another user";
        nuevaInstalacion();
        const VentaModel f = factura();
        const auto nota = emitirNota(f, {cafe(1)});
        ASSERT_EQ(nota.resultado, R::autorizada) << nota.texto.toStdString();
        run(Database().createBackUp());
        const std::map<QString, Estado> antes = estados();
        const QString path = DocumentArchive::filePath();
        c.danar(path);

        try {
            run(Database().clearAllData());
            ADD_FAILURE() << "the clearing went ahead";
        } catch (const BorradoRechazado& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("No se borró nada"))) << e.what();
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
        EXPECT_EQ(describe(estados()), describe(antes));
        EXPECT_FALSE(
            QFileInfo::exists(QFileInfo(path).absolutePath() + "/documentos_archivados.nuevo.sqlite"));
        // The database is still in use.
        EXPECT_EQ(run(emitirFactura({cafe(1)})).resultado, R::autorizada);
        const std::map<QString, Estado> vivos = estados();

        try {
            run(Database().restoreDB(Database::backupPath()));
            ADD_FAILURE() << "the restore went ahead";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
        EXPECT_EQ(describe(estados()), describe(vivos));

        // Repaired as the text says: moved out of its folder.
        ASSERT_TRUE(QDir().rename(path, path + ".apartado"));
        run(Database().clearAllData());
        EXPECT_TRUE(documentos().empty());
        EXPECT_EQ(estadosDe(archivados()).size(), vivos.size());
        QDir(path + ".apartado").removeRecursively();
        QFile::remove(path + ".apartado");
    }
}

}  // namespace document_archive_test
