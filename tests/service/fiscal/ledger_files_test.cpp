// The ledger's own files beside the master key under damage and attack, through a real SQLite file:
// a link in place of any of them is refused and its target left as it is; a damaged or foreign
// archive is set aside under a new name, never overwritten; a deleted document stays deleted across
// restores; the next number is past the highest any store knows; journal entries that cannot be read
// stop nothing; a clearing killed at any step keeps every open entry.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <algorithm>

#include "model/collections.h"
#include "model/intento_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/ledger_file.h"
#include "service/numbered_documents.h"
#include "service/storage/restore_swap.h"

namespace ledger_files_test {

using kestrova::test::run;
using namespace numbered_documents;

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString scratch(const QString& name) {
    return scratchIn("ledger-files", name);
}

// Another application's SQLite file: what a link may point at.
QString foreignSqlite(const QString& name) {
    const QString path = scratch(name);
    restore_swap::removeIfExists(path);
    rawExec(path, "CREATE TABLE otra(x TEXT); INSERT INTO otra VALUES ('de otro programa')");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return path;
}

std::vector<VentaModel> inArchive() {
    std::vector<VentaModel> out;
    for (const StoredRow& row :
         restore_swap::readRows(DocumentArchive::filePath(), VentaModel::schema(), QStringLiteral("1")))
        out.push_back(VentaModel::schema().decode(row.id, row.columns));
    return out;
}

QStringList numbersIn(const std::vector<VentaModel>& ventas) {
    QStringList out;
    for (const VentaModel& v : ventas) out << v.numeroFactura.value_or("-");
    out.sort();
    return out;
}

QStringList numbersStored() {
    return numbersIn(DbFixture::onStorageNow([](DbHandle& h) { return ventaModels(h).findAll(); }));
}

// The files set aside beside the archive.
QStringList setAside() {
    const QDir dir = QFileInfo(DocumentArchive::filePath()).absoluteDir();
    return dir.entryList({"documentos_archivados.apartado-*.sqlite"}, QDir::Files);
}

TiendaModel store(const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Kestrova S.A.";
    t.identificacion = "155596713-2-2015";
    t.secuencial = secuencial;
    return t;
}

void putStoreOf(const QString& ruc, const QString& secuencial) {
    TiendaModel t = store(secuencial);
    t.identificacion = ruc;
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
}

// A CUFE laid out as the service lays it out, naming the issuer `ruc` at the point of `secuencial`.
QString cufeOf(const QString& ruc, const QString& secuencial, int n) {
    const Secuencial s = Secuencial::parse(secuencial);
    return "FE012" + ruc.rightJustified(20, u'0') + "059" + s.sucursal.rightJustified(4, u'0') + "20240305" +
           QString::number(n).rightJustified(10, u'0') + s.punto.rightJustified(3, u'0') + "011" +
           "123456789" + u'7';
}

std::string enrolment(const QString& secuencial) {
    try {
        run(Database().agregarTienda(store(secuencial)));
    } catch (const DatabaseError& e) {
        return e.message().toStdString();
    }
    return "(stored)";
}

class LedgerFilesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        QDir(scratch("")).removeRecursively();
        restore_swap::removeIfExists(AttemptJournal::archivoDeBorrado());
    }
    void TearDown() override {
        Database::resetForTesting();
        const QString dir = QFileInfo(DocumentArchive::filePath()).absolutePath();
        for (const QString& name :
             QDir(dir).entryList({"documentos_archivados*", "numeros_emitidos*", "diario_pendiente*"},
                                 QDir::Files | QDir::System | QDir::Hidden)) {
            QFile::setPermissions(dir + "/" + name, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(dir + "/" + name);
        }
        DocumentArchive::forgetForTesting();
        IssuedNumberRecord::forgetForTesting();
        QFile::remove(Database::backupPath());
        QDir(scratch("")).removeRecursively();
        DbFixture::TearDown();
    }
    // Sales numbered `numeros` stored with the store's sequence past them, as the counter leaves them.
    static void sell(std::initializer_list<int> numeros,
                     int64_t estado = almacenado(EstadoDocumento::autorizada)) {
        for (int n : numeros) {
            VentaModel v = sale(n);
            v.estado = estado;
            v.esSincronizado = estado != almacenado(EstadoDocumento::pendiente);
            run(Database().agregarVentaConSecuencial(v));
        }
    }
    static std::string clearRefusal() {
        try {
            run(Database().clearAllData());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(cleared)";
    }
    static void restore(const QString& copia) { ASSERT_TRUE(run(Database().restoreDB(copia))); }
    static QString backupAs(const QString& name) {
        run(Database().createBackUp());
        const QString copia = scratch(name);
        restore_swap::removeIfExists(copia);
        EXPECT_TRUE(QFile::copy(Database::backupPath(), copia));
        return copia;
    }
    static IntentoModel entry(const QString& tipo, const QString& numero, int64_t estado) {
        IntentoModel i = AttemptJournal::de(tipo, numero, sale(numero.toInt()));
        i.estado = estado;
        i.proceso = QStringLiteral("una ejecución anterior");
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { intentoModels(h).put(i); }); });
        return i;
    }
    static std::vector<std::vector<SqlValue>> openEntriesAsStored() {
        return onStorageNow([](DbHandle& h) {
            std::vector<std::vector<SqlValue>> out;
            QuerySpec spec;
            spec.filter = Filter::notEqualTo("estado", IntentoModel::kCerrado);
            for (StoredRow& r : h.select(IntentoModel::schema(), spec)) out.push_back(std::move(r.columns));
            return out;
        });
    }
};

TEST_F(LedgerFilesTest, ALinkInPlaceOfALedgerFileIsRefusedNamedAndItsTargetLeftAsItIs) {
    const QString archive = DocumentArchive::filePath();
    const QString record = IssuedNumberRecord::filePath();
    const QString nuevo = QFileInfo(archive).absolutePath() + "/documentos_archivados.nuevo.sqlite";
    const struct {
        const char* nombre;
        QString link;
    } casos[] = {
        {"the archive", archive},
        {"the archive's log", archive + "-wal"},
        {"the archive's new copy", nuevo},
        {"the issued-number record", record},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        putStore("0001-002-1");
        sell({1, 2});
        // A regular archive, so that its side files are read too.
        const QString copia = backupAs("antes.sqlite");
        const QString target = foreignSqlite(QStringLiteral("ajeno-%1.sqlite").arg(++n));
        const QByteArray before = bytesOf(target);
        QDir().mkpath(QFileInfo(c.link).absolutePath());
        QFile::remove(c.link);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(c.link).constData()), 0);

        const std::string why = clearRefusal();
        EXPECT_NE(why.find(c.link.toStdString()), std::string::npos) << why;
        EXPECT_NE(why.find("enlace simbólico"), std::string::npos) << why;
        EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002"})) << "nothing was removed";
        // A restore does not reach through it either.
        if (c.link == archive) {
            EXPECT_THROW(run(Database().restoreDB(copia)), std::exception);
            EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002"}));
        }
        EXPECT_EQ(bytesOf(target), before);
        EXPECT_EQ(modeOf(target), 0644u);
        EXPECT_TRUE(QFileInfo(c.link).isSymLink()) << "left as it is";
        QFile::remove(c.link);
    }
}

// Where a ledger file is opened, with no check made before: a link swapped in after any earlier
// check is refused there, and whatever it points at is left as it is.
TEST_F(LedgerFilesTest, ALedgerFileIsOpenedOnlyAsARegularFileOfThisUserNeverThroughALink) {
    const QString dir = scratch("abiertos");
    QDir().mkpath(dir);
    const QString target = foreignSqlite("ajeno.sqlite");
    const QString missing = scratch("no-existe.sqlite");
    const QString json = scratch("ajeno.json");
    {
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"0001-002": 5})");
    }
    QFile::setPermissions(json, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const auto link = [&](const QString& name, const QString& to) {
        const QString path = dir + "/" + name;
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    };
    const std::vector<const SchemaInfo*> ventas{&VentaModel::schema()};
    const auto openAt = [&](const QString& name) {
        onStorageNow(
            [&](DbHandle&) { DbHandle::open(dir, name, ventas, {}, DbHandle::Links::refuse)->close(false); });
    };
    const auto copyTo = [&](const QString& path) {
        onStorageNow([&](DbHandle&) {
            const std::shared_ptr<DbHandle> h =
                DbHandle::open(dir, "origen", ventas, {}, DbHandle::Links::refuse);
            try {
                h->copyToFile(path, DbHandle::Links::refuse);
            } catch (...) {
                h->close(false);
                throw;
            }
            h->close(false);
        });
    };
    const QString fifo = dir + "/tuberia.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* nombre;
        std::function<void()> abrir;
        const char* motivo;
    } casos[] = {
        {"an SQLite file that is a link to another program's",
         [&] {
             link("enlace.sqlite", target);
             openAt("enlace");
         },
         "enlace simbólico"},
        {"an SQLite file that is a link to nothing yet",
         [&] {
             link("colgante.sqlite", missing);
             openAt("colgante");
         },
         "enlace simbólico"},
        {"a copy made onto a link", [&] { copyTo(link("copia.sqlite", target)); }, "enlace simbólico"},
        {"a JSON file that is a link",
         [&] { ::close(ledger_file::abrirPropio(link("enlace.json", json), O_RDONLY, "El registro")); },
         "enlace simbólico"},
        {"a JSON file that is a pipe",
         [&] { ::close(ledger_file::abrirPropio(fifo, O_RDONLY, "El registro")); }, "no es un archivo común"},
    };
    const QByteArray targetBefore = bytesOf(target), jsonBefore = bytesOf(json);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string why = "(opened)";
        try {
            c.abrir();
        } catch (const DatabaseError& e) {
            why = e.message().toStdString();
        }
        EXPECT_NE(why.find(c.motivo), std::string::npos) << why;
        EXPECT_NE(why.find("Se dejó como está"), std::string::npos) << why;
        EXPECT_EQ(bytesOf(target), targetBefore);
        EXPECT_EQ(modeOf(target), 0644u);
        EXPECT_EQ(bytesOf(json), jsonBefore);
        EXPECT_EQ(modeOf(json), 0644u);
        EXPECT_FALSE(QFileInfo::exists(missing)) << "nothing made through a link";
    }
    // The file itself is opened, made owner-only.
    openAt("propio");
    EXPECT_EQ(modeOf(dir + "/propio.sqlite"), 0600u);
    copyTo(dir + "/copia-propia.sqlite");
    EXPECT_EQ(modeOf(dir + "/copia-propia.sqlite"), 0600u);
}

TEST_F(LedgerFilesTest, ADamagedOrForeignArchiveIsSetAsideUnchangedAndANewOneHoldsTheClearing) {
    const QString archive = DocumentArchive::filePath();
    // An archive of another installation: made here, then marked as another's.
    const auto ajeno = [&] {
        putStore("0001-903-1");
        sell({1, 2, 3, 4, 5, 6});
        run(Database().clearAllData());
        Database::resetForTesting();
        rawExec(archive, "UPDATE archivo_instalacion SET clave = 'otra instalación'");
        IssuedNumberRecord::forgetForTesting();
    };
    // An archive of this installation into which another issuer's documents were put.
    const auto conDocumentosAjenos = [&] {
        putStoreOf("155596713-2-2015", "0001-903-1");
        sell({1, 2, 3});
        run(Database().clearAllData());
        Database::resetForTesting();
        rawExec(archive, QStringLiteral("UPDATE \"VentaModel\" SET cufe = '%1' || id")
                             .arg(cufeOf("8-NT-1-12345", "0001-001-1", 1).chopped(1)));
        IssuedNumberRecord::forgetForTesting();
    };
    // Another installation's archive that lists its issuer under this one's: the list's marks are not
    // this installation's.
    const auto conListaAjena = [&] {
        putStoreOf("155596713-2-2015", "0001-903-1");
        sell({1, 2});
        run(Database().clearAllData());
        Database::resetForTesting();
        rawExec(archive, "UPDATE emisores_archivados SET ruc = '8-NT-1-12345'");
        IssuedNumberRecord::forgetForTesting();
    };
    const struct {
        const char* nombre;
        std::function<void()> hacer;
        const char* motivo;
        const char* contenido;
    } casos[] = {
        {"a zero-byte file",
         [&] {
             QFile f(archive);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "está vacío", "no guarda documentos"},
        {"a file that is no SQLite",
         [&] {
             QFile f(archive);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         "no es una base de datos SQLite", "no se pudo saber"},
        {"another program's SQLite file",
         [&] { rawExec(archive, "CREATE TABLE otra(x TEXT); INSERT INTO otra VALUES ('y')"); },
         "no tiene la tabla de documentos", "no se pudo saber"},
        {"another installation's archive", ajeno, "es de otra instalación", "guarda 6 documentos"},
        {"another issuer's documents put into this installation's archive", conDocumentosAjenos,
         "guarda documentos de un emisor que esta instalación no tuvo (RUC 8-NT-1-12345, sucursal 0001, "
         "punto 001)",
         "guarda 3 documentos"},
        {"an issuer listed without this installation's mark", conListaAjena,
         "lista emisores que esta instalación no anotó", "guarda 2 documentos"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        QDir().mkpath(QFileInfo(archive).absolutePath());
        c.hacer();
        const QByteArray before = bytesOf(archive);
        (void)DocumentArchive::tomarAvisos();

        putStore("0001-002-7");
        sell({7, 8});
        run(Database().clearAllData());

        // This installation's documents are in a new archive; the other file is kept byte for byte.
        EXPECT_EQ(numbersIn(inArchive()), (QStringList{"0000000007", "0000000008"}));
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
        const QString moved = QFileInfo(archive).absolutePath() + "/" + aside.front();
        EXPECT_EQ(bytesOf(moved), before);
        const QStringList avisos = DocumentArchive::tomarAvisos();
        ASSERT_EQ(avisos.size(), 1);
        for (const QString& part :
             {archive, moved, QString::fromUtf8(c.motivo), QString::fromUtf8(c.contenido)})
            EXPECT_TRUE(avisos.front().contains(part))
                << avisos.front().toStdString() << "\nlacks " << part.toStdString();
        EXPECT_FALSE(avisos.front().contains("bórrelo"));

        // None of the other file's documents enter a restore, nor move the sequence.
        putStore("0001-002-9");
        restore(backupAs("vacia.sqlite"));
        EXPECT_EQ(numbersStored(), (QStringList{"0000000007", "0000000008"}));
        EXPECT_EQ(storedSequence(), "0001-002-9");
    }
}

// The archive rightly holds the documents of every point this installation was enrolled at: none of
// them makes it foreign, and a restore at that point gets them back.
TEST_F(LedgerFilesTest, AnArchiveHoldingThisInstallationsEarlierEnrolmentsIsKept) {
    const QString ruc = QStringLiteral("155596713-2-2015");
    const auto sellAt = [&](const QString& secuencial, std::initializer_list<int> numeros) {
        putStoreOf(ruc, secuencial);
        for (int n : numeros) {
            VentaModel v = sale(n);
            v.cufe = cufeOf(ruc, secuencial, n);
            run(Database().agregarVentaConSecuencial(v));
        }
    };
    sellAt("0001-903-1", {1, 2});
    const QString at903 = backupAs("punto-903.sqlite");
    run(Database().clearAllData());
    sellAt("0001-002-1", {1});
    run(Database().clearAllData());
    (void)DocumentArchive::tomarAvisos();
    sellAt("0002-004-1", {1});
    run(Database().clearAllData());

    EXPECT_TRUE(setAside().isEmpty()) << setAside().join(", ").toStdString();
    EXPECT_TRUE(DocumentArchive::tomarAvisos().isEmpty());
    EXPECT_EQ(inArchive().size(), 4u);
    restore(at903);
    EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002"}));
    EXPECT_TRUE(setAside().isEmpty());
}

TEST_F(LedgerFilesTest, AnArchiveThatCannotBeWrittenStillGivesItsDocumentsToARestore) {
    putStore("0001-002-3");
    const QString empty = backupAs("antes.sqlite");
    sell({3});
    run(Database().clearAllData());
    const QString archive = DocumentArchive::filePath();
    ASSERT_TRUE(QFile::setPermissions(archive, QFile::ReadOwner));
    const QByteArray before = bytesOf(archive);
    if (::access(QFile::encodeName(archive).constData(), W_OK) == 0) GTEST_SKIP() << "running as root";
    restore(empty);
    EXPECT_EQ(numbersStored(), QStringList{"0000000003"});
    EXPECT_EQ(bytesOf(archive), before);
}

TEST_F(LedgerFilesTest, WhatAKillLeftOfAClearingsCopyIsRemovedAtTheNextStart) {
    const QString folder = QFileInfo(DocumentArchive::filePath()).absolutePath();
    const QString nuevo = folder + "/documentos_archivados.nuevo.sqlite";
    QDir().mkpath(folder);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile f(nuevo + suffix);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a medias");
    }
    run(AttemptJournal::asentarAlIniciar());
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(QFileInfo::exists(nuevo + suffix)) << suffix;
}

TEST_F(LedgerFilesTest, ADeletedDocumentComesBackWithNoRestoreNorArchive) {
    putStore("0001-002-5");
    sell({5}, almacenado(EstadoDocumento::pendiente));  // offline, never sent
    sell({6});
    const QString withBoth = backupAs("con-ambas.sqlite");
    // Archived by a clearing, then restored: it is in the archive and live.
    run(Database().clearAllData());
    restore(withBoth);
    ASSERT_EQ(numbersStored(), (QStringList{"0000000005", "0000000006"}));

    const int64_t id = *onStorageNow([](DbHandle& h) {
                            return ventaModels(h)
                                .where(Filter::equalTo("numeroFactura", QStringLiteral("0000000005")))
                                .findFirst();
                        })->id;
    run(Database().eliminarVenta(id));
    EXPECT_EQ(numbersIn(inArchive()), QStringList{"0000000006"});
    const QString after = backupAs("despues.sqlite");

    for (const QString& copia : {after, withBoth}) {
        SCOPED_TRACE(copia.toStdString());
        restore(copia);
        EXPECT_EQ(numbersStored(), QStringList{"0000000006"});
        EXPECT_EQ(numbersIn(run(Database().obtenerVentasNoSincronizadas())), QStringList{})
            << "never sent later";
    }
    // A later clearing and restore do not bring it back either.
    run(Database().clearAllData());
    restore(withBoth);
    EXPECT_EQ(numbersStored(), QStringList{"0000000006"});
    EXPECT_EQ(storedSequence(), "0001-002-7");
}

TEST_F(LedgerFilesTest, TheNextNumberIsPastTheHighestThatAnyStoreKnows) {
    const struct {
        const char* nombre;
        std::function<void()> dano;
        const char* enrolada;
        const char* siguiente;
    } casos[] = {
        {"the record deleted", [] { IssuedNumberRecord::forgetForTesting(); }, "0001-002-1", "4"},
        {"the record edited lower",
         [] {
             IssuedNumberRecord::forgetForTesting();
             IssuedNumberRecord::note(Secuencial::parse("0001-002-1"));
         },
         "0001-002-2", "4"},
        {"an uncertain note 4 in the journal, the record deleted",
         [] {
             entry(IntentoModel::kNotaCredito, "0000000004", IntentoModel::kIncierto);
             IssuedNumberRecord::forgetForTesting();
         },
         "0001-002-4", "5"},
        {"an unreadable invoice 4 in the journal, the record deleted",
         [] {
             const IntentoModel i = entry(IntentoModel::kFactura, "0000000004", IntentoModel::kIncierto);
             rawExec(QStringLiteral("UPDATE \"IntentoModel\" SET \"autorizado\" = 'sí' WHERE id = %1")
                         .arg(*i.id));
             IssuedNumberRecord::forgetForTesting();
         },
         "0001-002-4", "5"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        putStore("0001-002-1");
        sell({1, 2, 3});
        c.dano();
        ASSERT_EQ(clearRefusal(), "(cleared)");
        const std::string why = enrolment(c.enrolada);
        EXPECT_NE(why.find(std::string("siguiente secuencia libre es ") + c.siguiente), std::string::npos)
            << why;
        EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")),
                  QString(c.siguiente).toLongLong() - 1);
        // With the record gone again after the clearing, the archive and the journal still tell.
        IssuedNumberRecord::forgetForTesting();
        EXPECT_NE(enrolment(c.enrolada), "(stored)");
        EXPECT_EQ(enrolment(QStringLiteral("0001-002-") + c.siguiente), "(stored)");
    }
}

TEST_F(LedgerFilesTest, AJournalEntryThatCannotBeReadIsToldByNumberAndStopsNothing) {
    putStore("0001-002-3");
    const QString clean = backupAs("limpia.sqlite");
    const struct {
        const char* nombre;
        const char* numero;
        const char* sql;  // what damaged it, on its row
        const char* motivo;
    } casos[] = {
        {"the largest 64-bit number", "9223372036854775807", nullptr, "diez cifras"},
        {"eleven digits", "12345678901", nullptr, "diez cifras"},
        {"a thousand ahead of the sequence", "0000001003", nullptr, "por delante"},
        {"a state outside the enumeration", "0000000020", "\"estado\" = 7", "estado 7"},
        {"an authorised document that is garbage", "0000000021",
         "\"autorizado\" = 1, \"documento\" = 'garbage'", "documento"},
        {"a text where a flag belongs", "0000000022", "\"autorizado\" = 'sí'", "booleano"},
        {"a text where a date belongs", "0000000023", "\"abiertoEn\" = 'ayer'", "fecha"},
    };
    std::vector<int64_t> ids;
    for (const auto& c : casos) {
        IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, c.numero, sale(1));
        i.proceso = QStringLiteral("una ejecución anterior");
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { intentoModels(h).put(i); }); });
        if (c.sql)
            rawExec(QStringLiteral("UPDATE \"IntentoModel\" SET %1 WHERE id = %2").arg(c.sql).arg(*i.id));
        ids.push_back(*i.id);
    }
    // A sound entry of an earlier run beside them is settled as ever.
    entry(IntentoModel::kFactura, "0000000003", IntentoModel::kAbierto);
    const auto stored = [] { return onStorageNow([](DbHandle& h) { return ventaModels(h).count(); }); };

    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE("settling " + std::to_string(vez));
        QStringList lineas;
        ASSERT_NO_THROW(lineas = run(AttemptJournal::asentar(false)));
        for (size_t k = 0; k < std::size(casos); ++k) {
            SCOPED_TRACE(casos[k].nombre);
            const auto linea = std::find_if(lineas.begin(), lineas.end(), [&](const QString& l) {
                return l.startsWith(QStringLiteral("La entrada %1 ").arg(ids[k]));
            });
            // Not open as stored: told where the entries not closed are read, not by the settling.
            if (QByteArray(casos[k].motivo) == "estado 7") continue;
            ASSERT_NE(linea, lineas.end()) << lineas.join("\n").toStdString();
            EXPECT_TRUE(linea->contains(QString::fromUtf8(casos[k].motivo))) << linea->toStdString();
            EXPECT_TRUE(linea->contains("cuenta como usado")) << linea->toStdString();
        }
        // Nothing stored from them (no empty invoice), and the sequence moved past 3 alone.
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(storedSequence(), "0001-002-4");
    }
    EXPECT_NO_THROW(run(AttemptJournal::sinCerrar()));
    // A sale, a restore and a clearing go on.
    sell({4});
    EXPECT_EQ(storedSequence(), "0001-002-5");
    restore(clean);
    EXPECT_EQ(numbersStored(), QStringList{"0000000004"});
    EXPECT_EQ(clearRefusal(), "(cleared)");
    restore(clean);
    EXPECT_EQ(numbersStored(), QStringList{"0000000004"});
}

// A backup whose journal holds an entry that cannot be read is restored: the entry comes back as it
// was stored, is told by number after the restore, and its number stays used. Restoring another
// backup over it carries it, still as stored, and tells it again.
TEST_F(LedgerFilesTest, ABackupWithAJournalEntryThatCannotBeReadIsRestoredAndTheEntryTold) {
    const struct {
        const char* nombre;
        const char* dano;
        const char* motivo;
    } casos[] = {
        {"a text where a flag belongs", "\"autorizado\" = 'sí'", "booleano"},
        {"a text where a date belongs", "\"abiertoEn\" = 'ayer'", "fecha"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        putStore("0001-002-1");
        const QString clean = backupAs("limpia.sqlite");
        sell({1, 2});
        // Invoice 3 was on its way when the run ended: the service may hold it.
        const IntentoModel roto = entry(IntentoModel::kFactura, "0000000003", IntentoModel::kIncierto);
        rawExec(QStringLiteral("UPDATE \"IntentoModel\" SET %1 WHERE id = %2").arg(c.dano).arg(*roto.id));
        const std::vector<std::vector<SqlValue>> stored = openEntriesAsStored();
        ASSERT_EQ(stored.size(), 1u);
        const QString damaged = backupAs("con-entrada-ilegible.sqlite");
        // The live database has moved on without the entry: what comes back is the backup's own.
        rawExec("DELETE FROM \"IntentoModel\"");

        const auto expectTold = [&](const Database::Restauracion& r) {
            ASSERT_TRUE(r);
            ASSERT_EQ(r.entradasIlegibles.size(), 1) << r.entradasIlegibles.join("\n").toStdString();
            const QString& aviso = r.entradasIlegibles.front();
            for (const QString& part :
                 {QStringLiteral("La entrada %1 ").arg(*roto.id), QStringLiteral("0000000003"),
                  QString::fromUtf8(c.motivo), QStringLiteral("cuenta como usado"),
                  QStringLiteral("Para repararla")})
                EXPECT_TRUE(aviso.contains(part)) << aviso.toStdString() << "\nlacks " << part.toStdString();
            EXPECT_EQ(openEntriesAsStored(), stored);
            EXPECT_EQ(numbersStored(), (QStringList{"0000000001", "0000000002"}));
            // Invoice 3 may be the service's: the next one is 4.
            EXPECT_EQ(storedSequence(), "0001-002-4");
        };
        Database::Restauracion r;
        ASSERT_NO_THROW(r = run(Database().restoreDB(damaged)));
        expectTold(r);
        {
            SCOPED_TRACE("an older backup restored over it");
            ASSERT_NO_THROW(r = run(Database().restoreDB(clean)));
            expectTold(r);
        }
        // The start tells it too, and settles the rest.
        QStringList lineas;
        ASSERT_NO_THROW(lineas = run(AttemptJournal::asentar(false)));
        EXPECT_TRUE(lineas.join("\n").contains(QStringLiteral("La entrada %1 ").arg(*roto.id)))
            << lineas.join("\n").toStdString();
    }
}

TEST_F(LedgerFilesTest, AClearingKilledAtAnyStepLeavesEveryOpenEntrySomewhere) {
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        TearDown();
        SetUp();
        putStore("0001-002-1");
        sell({1});
        entry(IntentoModel::kNotaCredito, "0000000002", IntentoModel::kIncierto);
        const IntentoModel roto = entry(IntentoModel::kFactura, "0000000003", IntentoModel::kIncierto);
        rawExec(
            QStringLiteral("UPDATE \"IntentoModel\" SET \"autorizado\" = 'sí' WHERE id = %1").arg(*roto.id));
        const std::vector<std::vector<SqlValue>> open = openEntriesAsStored();
        ASSERT_EQ(open.size(), 2u);
        Database::resetForTesting();

        QProcess child;
        child.start(kestrova::test::childProgram("ledger_clear_kill_child"), {QString::number(step)});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), step == 0 ? QProcess::NormalExit : QProcess::CrashExit)
            << out.toStdString() << child.readAllStandardError().toStdString();
        if (step == 0) {
            EXPECT_EQ(out.trimmed(), "cleared");
        }

        // The next start: every open entry once, as it was stored, readable or not.
        EXPECT_EQ(openEntriesAsStored(), open);
        EXPECT_FALSE(QFileInfo::exists(AttemptJournal::archivoDeBorrado()));
        // The invoice is live (not yet removed) or archived; both from step 1 on.
        EXPECT_EQ(numbersIn(inArchive()).contains("0000000001") || numbersStored().contains("0000000001"),
                  true);
        if (step >= 1) {
            EXPECT_EQ(numbersIn(inArchive()), QStringList{"0000000001"});
        }
        if (step == 0 || step == 3) {
            EXPECT_TRUE(numbersStored().isEmpty());
        }
    }
}

}  // namespace ledger_files_test
