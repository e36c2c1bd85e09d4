// The highest number issued, kept outside the database: written as each number is consumed, never
// lowered, and a floor for every store written afterwards, also once the data is cleared.
#include "service/fiscal/issued_number_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>

#include <sqlite3.h>
#include <QProcess>

#include "model/collections.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/numbered_documents.h"
#include "service/storage/write_queue.h"
#include "support/db_fixture.h"

namespace issued_number_record {

using kestrova::test::run;

TiendaModel store(const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Kestrova S.A.";
    t.identificacion = "155596713-2-2015";
    t.secuencial = secuencial;
    return t;
}

std::string storeRefusal(const QString& secuencial) {
    try {
        run(Database().agregarTienda(store(secuencial)));
    } catch (const DatabaseError& e) {
        return e.message().toStdString();
    }
    return "(stored)";
}

// The sale numbered `numero` stored as the issuing road stores it: its journal entry opened (the
// record checked) under the store's sequence 0001-002, then the sale with its sequence and the entry
// closed in one transaction.
void issue(int numero) {
    const VentaModel venta = numbered_documents::sale(numero);
    IntentoModel intento = AttemptJournal::de(IntentoModel::kFactura, *venta.numeroFactura, venta);
    intento = run(AttemptJournal::abrir(intento, QStringLiteral("0001-002-%1").arg(numero)));
    run(AttemptJournal::guardarDocumento(venta, *intento.id));
}

class IssuedNumberRecordTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void TearDown() override {
        IssuedNumberRecord::pasoForTesting() = nullptr;
        IssuedNumberRecord::otroSistemaDeArchivosForTesting() = false;
        IssuedNumberRecord::forgetForTesting();
        DbFixture::TearDown();
    }
};

TEST_F(IssuedNumberRecordTest, KeepsTheHighestPerBranchAndPointInAnOwnerOnlyFile) {
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), std::nullopt);
    IssuedNumberRecord::note(Secuencial::parse("0001-001-45"));
    IssuedNumberRecord::note(Secuencial::parse("1-1-12"));  // the same branch and point, lower
    IssuedNumberRecord::note(Secuencial::parse("0001-002-7"));
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("001-01-1")), 45);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")), 7);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0002-001-1")), std::nullopt);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(IssuedNumberRecord::filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    struct Case {
        const char* secuencial;
        const char* past;
    };
    for (const Case& c : {Case{"0001-001-1", "0001-001-46"}, Case{"0001-001-45", "0001-001-46"},
                          Case{"0001-001-46", "0001-001-46"}, Case{"0002-001-3", "0002-001-3"},
                          Case{"sin-numero", "sin-numero"}}) {
        SCOPED_TRACE(c.secuencial);
        EXPECT_EQ(IssuedNumberRecord::pastHighest(c.secuencial), c.past);
        EXPECT_EQ(IssuedNumberRecord::refusal(c.secuencial).has_value(), QString(c.past) != c.secuencial);
    }
    const QString why = IssuedNumberRecord::refusal("0001-001-1").value_or(QString());
    EXPECT_TRUE(why.contains("46")) << why.toStdString();
}

TEST_F(IssuedNumberRecordTest, ADamagedRecordIsNeverTakenAsNothingIssued) {
    {
        QFile f(IssuedNumberRecord::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"0001-001\": 4");
    }
    EXPECT_THROW(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), DatabaseError);
    EXPECT_THROW(IssuedNumberRecord::note(Secuencial::parse("0001-001-5")), DatabaseError);
}

TEST_F(IssuedNumberRecordTest, ANumberConsumedIsRecordedAndNoStoreWrittenLaterGoesBackToIt) {
    run(Database().agregarTienda(store("0001-002-1")));
    for (int numero = 1; numero <= 3; ++numero)
        run(Database().agregarVentaConSecuencial(numbered_documents::sale(numero)));
    run(Database().actualizarSecuencial());  // number 4 consumed without a document
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")), 4);

    // Everything goes; the record stays.
    run(Database().clearAllData());
    EXPECT_FALSE(run(Database().obtenerTienda()).has_value());
    for (const char* taken : {"0001-002-1", "1-2-4"}) {
        const std::string error = storeRefusal(taken);
        EXPECT_NE(error.find("siguiente secuencia libre es 5"), std::string::npos) << taken << ": " << error;
    }
    EXPECT_FALSE(run(Database().obtenerTienda()).has_value());
    // Another point has numbers of its own.
    EXPECT_EQ(storeRefusal("0001-003-1"), "(stored)");
    EXPECT_EQ(storeRefusal("0001-002-5"), "(stored)");
    run(Database().agregarVentaConSecuencial(numbered_documents::sale(5)));
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-002-6");
}

}  // namespace issued_number_record

namespace issued_number_record {

TEST_F(IssuedNumberRecordTest, AValueThatIsNoWholeNumberInRangeIsDamageNeverNothingIssued) {
    QDir().mkpath(QFileInfo(IssuedNumberRecord::filePath()).absolutePath());
    for (const char* value :
         {"\"9\"", "9.0", "-1", "9223372036854775808", "184467440737095516160", "null", "true", "[9]"}) {
        SCOPED_TRACE(value);
        {
            QFile f(IssuedNumberRecord::filePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("{\"0001-001\": ") + value + "}");
        }
        EXPECT_THROW(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), DatabaseError);
        EXPECT_THROW(IssuedNumberRecord::pastHighest("0001-001-1"), DatabaseError);
        EXPECT_THROW(IssuedNumberRecord::checkWritable(), DatabaseError);
    }
    {
        QFile f(IssuedNumberRecord::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"" + Secuencial::parse("0001-001-1").serie().toUtf8() + "\": 9223372036854775807}");
    }
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), INT64_MAX);
}

TEST_F(IssuedNumberRecordTest, AWriteThatFailsOnceTheNumberIsOutIsCaughtUpAtTheNextStart) {
    QDir().mkpath(IssuedNumberRecord::filePath());  // cannot be written now
    EXPECT_NO_THROW(IssuedNumberRecord::noteIssued(Secuencial::parse("0001-001-45")));
    QDir(IssuedNumberRecord::filePath()).removeRecursively();
    IssuedNumberRecord::catchUp("0001-001-46");
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 45);
    IssuedNumberRecord::catchUp("0001-001-12");  // never lowered
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 45);
}

}  // namespace issued_number_record

namespace issued_number_record {

QByteArray recordBytes() {
    QFile f(IssuedNumberRecord::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The record's lines: its bytes up to the zeros that pad it.
QByteArray recordLines() {
    const QByteArray bytes = recordBytes();
    const qsizetype padding = bytes.indexOf('\0');
    return padding < 0 ? bytes : bytes.left(padding);
}

void writeRecord(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(IssuedNumberRecord::filePath()).absolutePath());
    QFile f(IssuedNumberRecord::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The record's file as found: what it says was issued, or that it is damaged (never "nothing
// issued" for a file that says nothing); then a number added to it, which keeps every earlier one.
TEST_F(IssuedNumberRecordTest, EachFormOfTheFileReadsAsWhatWasIssuedOrAsDamage) {
    const Secuencial serie = Secuencial::parse("0001-001-1");
    const Secuencial otra = Secuencial::parse("0002-001-1");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<int64_t> highest;  // none: damaged
        std::optional<int64_t> otra = std::nullopt;
    } cases[] = {
        {"one object with no line end, as written whole before", R"({"1-1":45,"2-1":3})", 45, 3},
        {"one object over several lines", "{\n  \"1-1\": 45\n}\n", 45},
        {"a line per number, the highest anywhere", "{\"1-1\":45}\n{\"1-1\":12}\n{\"2-1\":7}\n", 45, 7},
        {"a last line a kill cut short, after whole lines", "{\"1-1\":45}\n{\"2-1\":7}\n{\"1-1\":4", 45, 7},
        {"a cut line alone", "{\"1-1\": 4", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"blank lines only", "\n\n  \n", std::nullopt},
        {"a line that is no record, before others", "{\"1-1\":45}\nxx\n{\"1-1\":46}\n", std::nullopt},
        {"a value out of range on a later line", "{\"1-1\":45}\n{\"1-1\":-1}\n", std::nullopt},
        {"a cut line that is not the last", "{\"1-1\":45}\n{\"1-1\":4\n{\"1-1\":46}\n", std::nullopt},
        {"a later line with spaces and an escape", "{\"1-1\":45}\n{ \"1-1\" : 46 }\n{\"2\\u002d1\":3}\n", 46,
         3},
        {"a last whole line with no line end", "{\"1-1\":45}\n{\"1-1\":47}", 47},
        {"a later value with a leading zero", "{\"1-1\":45}\n{\"1-1\":046}\n", std::nullopt},
        {"a later value past 64 bits", "{\"1-1\":45}\n{\"1-1\":9223372036854775808}\n", std::nullopt},
        {"lines and their padding", "{\"1-1\":45}\n{\"2-1\":7}\n" + QByteArray(4000, '\0'), 45, 7},
        {"a last line cut short before the padding", "{\"1-1\":45}\n{\"1-1\":4" + QByteArray(4000, '\0'), 45},
        // A line whose first bytes never reached the disk: what did is left in the zeros after it.
        {"the end of a line cut short in the padding",
         "{\"1-1\":45}\n" + QByteArray(8, '\0') + "\"1-1\":99}\n" + QByteArray(4000, '\0'), 45},
        {"bytes far into the padding", "{\"1-1\":45}\n" + QByteArray(500, '\0') + "{\"1-1\":99}\n",
         std::nullopt},
        {"padding alone", QByteArray(4096, '\0'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssuedNumberRecord::forgetForTesting();
        writeRecord(c.bytes);
        if (!c.highest) {
            EXPECT_THROW(IssuedNumberRecord::highest(serie), DatabaseError);
            EXPECT_THROW(IssuedNumberRecord::note(Secuencial::parse("0001-001-50")), DatabaseError);
            EXPECT_EQ(recordBytes(), c.bytes);  // left as it is for the user to repair
            continue;
        }
        EXPECT_EQ(IssuedNumberRecord::highest(serie), c.highest);
        EXPECT_EQ(IssuedNumberRecord::highest(otra), c.otra);
        IssuedNumberRecord::note(Secuencial::parse("0001-001-50"));
        IssuedNumberRecord::note(Secuencial::parse("0001-001-20"));  // lower: nothing written
        EXPECT_EQ(IssuedNumberRecord::highest(serie), 50) << recordBytes().toStdString();
        EXPECT_EQ(IssuedNumberRecord::highest(otra), c.otra);
        // Whole lines only, each readable, then zeros only: what a later write found, a reader still
        // finds.
        const QByteArray after = recordLines();
        EXPECT_EQ(recordBytes().mid(after.size()), QByteArray(recordBytes().size() - after.size(), '\0'));
        EXPECT_TRUE(after.endsWith('\n')) << after.toStdString();
        for (const QByteArray& line : after.split('\n')) {
            const QByteArray t = line.trimmed();
            EXPECT_TRUE(t.isEmpty() || (t.startsWith('{') && t.endsWith('}'))) << after.toStdString();
        }
    }
}

TEST_F(IssuedNumberRecordTest, ANumberIsOneLineAddedAndTheFileIsWrittenWholeBeforeItGrowsLarge) {
    IssuedNumberRecord::note(Secuencial::parse("0003-001-9"));
    IssuedNumberRecord::note(Secuencial::parse("0001-001-1"));
    const QByteArray first = recordLines();
    const qint64 size = QFileInfo(IssuedNumberRecord::filePath()).size();
    IssuedNumberRecord::note(Secuencial::parse("0001-001-2"));
    // Added after the last line, the earlier bytes untouched, over the padding: the size stays.
    EXPECT_TRUE(recordLines().startsWith(first)) << recordLines().toStdString();
    EXPECT_EQ(recordLines().mid(first.size()), "{\"1-1\":2}\n");
    EXPECT_EQ(QFileInfo(IssuedNumberRecord::filePath()).size(), size);

    qint64 largest = 0;
    int resized = 0;
    for (int64_t n = 3; n <= 400; ++n) {
        const qint64 before = QFileInfo(IssuedNumberRecord::filePath()).size();
        IssuedNumberRecord::note(Secuencial::parse(QStringLiteral("0001-001-%1").arg(n)));
        const qint64 now = QFileInfo(IssuedNumberRecord::filePath()).size();
        largest = std::max(largest, now);
        resized += now != before ? 1 : 0;
    }
    EXPECT_LE(largest, 8192);
    // Written whole (and so perhaps of another size) only once its lines have grown past a few
    // kilobytes: a few times in 400 numbers.
    EXPECT_LE(resized, 8);
    EXPECT_LT(recordLines().size(), 4096);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 400);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0003-001-1")), 9);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(IssuedNumberRecord::filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QFileInfo record(IssuedNumberRecord::filePath());
    EXPECT_EQ(record.absoluteDir().entryList({record.fileName() + "*"}, QDir::Files | QDir::Hidden),
              QStringList{record.fileName()});
}

}  // namespace issued_number_record

namespace issued_number_record {

// A sale stored with its sequence by another process, killed at each step of the record's write
// (which follows the sale's commit) and right after it: the next start and a clearing never let a
// number the database committed be issued again, the record reads back whole, and no temporary
// file outlives the next send's check.
TEST_F(IssuedNumberRecordTest, AKillAtEachStepOfTheWriteLetsNoStoredNumberBeIssuedAgain) {
    struct Case {
        const char* name;
        const char* step;  // where the child is killed
        bool whole;        // the record is written whole (it has grown past its size), not a line added
    } cases[] = {
        {"a line added, before its sync", "lineaEscrita", false},
        {"a line synced", "lineaSincronizada", false},
        {"after the sale's store, a line added", "commit", false},
        {"written whole, before the rename", "temporalEscrito", true},
        {"renamed, before the folder's sync", "renombrado", true},
        {"after the sale's store, written whole", "commit", true},
    };
    const Secuencial serie = Secuencial::parse("0001-002-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(Database().agregarTienda(store("0001-002-1")));
        for (int numero = 1; numero <= 4; ++numero)
            run(Database().agregarVentaConSecuencial(numbered_documents::sale(numero)));
        if (c.whole) {
            // Another point's numbers, line after line, up to the size past which it is written whole.
            QByteArray lines = recordLines();
            for (int n = 1; n <= 200; ++n) lines += QByteArray("{\"9-9\":") + QByteArray::number(n) + "}\n";
            writeRecord(lines);
        }
        Database::resetForTesting();

        QProcess child;
        child.start(kestrova::test::childProgram("issued_number_kill_child"), {"5", c.step});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        EXPECT_EQ(out == "stored", std::string(c.step) == "commit")
            << out.toStdString() << child.readAllStandardError().toStdString();

        // What the process left: the sale stored, the record readable, behind it at most.
        const int64_t stored =
            DbFixture::onStorageNow([](DbHandle& h) { return numeroMasAltoDeDocumentos(h); });
        EXPECT_EQ(stored, 5);
        EXPECT_EQ(numbered_documents::storedSequence(), "0001-002-6");
        std::optional<int64_t> recorded;
        ASSERT_NO_THROW(recorded = IssuedNumberRecord::highest(serie)) << recordBytes().toStdString();
        ASSERT_TRUE(recorded.has_value());
        EXPECT_GE(*recorded, 4);
        if (c.whole) {
            EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0009-009-1")), 200);
        }

        // The next start brings the record up to every store; a send's check clears the leftovers.
        run(AttemptJournal::asentarAlIniciar());
        EXPECT_GE(IssuedNumberRecord::highest(serie).value_or(0), stored);
        ASSERT_NO_THROW(IssuedNumberRecord::checkWritable());
        const QFileInfo record(IssuedNumberRecord::filePath());
        EXPECT_EQ(record.absoluteDir().entryList({record.fileName() + "*"}, QDir::Files | QDir::Hidden),
                  QStringList{record.fileName()});

        // Everything cleared: no store may go back to a number that was stored.
        run(Database().clearAllData());
        const std::string refused = storeRefusal(QStringLiteral("0001-002-%1").arg(stored));
        EXPECT_NE(refused.find("ya fue emitido"), std::string::npos) << refused;
        EXPECT_GT(Secuencial::parse(IssuedNumberRecord::pastHighest("0001-002-1")).numero, stored);
    }
}

}  // namespace issued_number_record

namespace issued_number_record {

// A store refused inside its transaction (here a document numbered past the sequence) leaves no
// number in the record that the sequence never reached, so the next send is not refused as a number
// already issued: on the issuing road too, where a number's line goes just before the commit.
TEST_F(IssuedNumberRecordTest, AStoreThatRollsBackLeavesNoNumberInTheRecord) {
    for (const bool diario : {false, true}) {
        SCOPED_TRACE(diario ? "the issuing road" : "a store with its sequence");
        TearDown();
        SetUp();
        const auto store_ = [diario](int numero) {
            if (diario)
                issue(numero);
            else
                run(Database().agregarVentaConSecuencial(numbered_documents::sale(numero)));
        };
        run(Database().agregarTienda(store("0001-002-1")));
        store_(1);
        const QByteArray before = recordBytes();
        int written = 0;
        IssuedNumberRecord::pasoForTesting() = [&written](IssuedNumberRecord::Paso) { ++written; };
        if (diario) {
            // The entry opened for number 2, the document numbered 7.
            const VentaModel venta = numbered_documents::sale(7);
            IntentoModel intento = AttemptJournal::de(IntentoModel::kFactura, *venta.numeroFactura, venta);
            intento = run(AttemptJournal::abrir(intento, QStringLiteral("0001-002-2")));
            EXPECT_THROW(run(AttemptJournal::guardarDocumento(venta, *intento.id)), std::exception);
            run(AttemptJournal::cerrar(*intento.id, QStringLiteral("rehusado")));
        } else {
            EXPECT_THROW(store_(7), std::exception);
        }
        IssuedNumberRecord::pasoForTesting() = nullptr;
        EXPECT_EQ(written, 0);
        EXPECT_EQ(recordBytes(), before);
        EXPECT_EQ(numbered_documents::storedSequence(), "0001-002-2");
        EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")), 1);
        EXPECT_EQ(IssuedNumberRecord::refusal("0001-002-2"), std::nullopt);
        store_(2);
        EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")), 2);
    }
}

const char* nombre(IssuedNumberRecord::Paso p) {
    using Paso = IssuedNumberRecord::Paso;
    switch (p) {
        case Paso::lineaEscrita:
            return "lineaEscrita";
        case Paso::lineaSincronizada:
            return "lineaSincronizada";
        case Paso::lineaEnviada:
            return "lineaEnviada";
        case Paso::temporalEscrito:
            return "temporalEscrito";
        case Paso::renombrado:
            return "renombrado";
    }
    return "?";
}

// The rows of `table` another connection sees in the file `path`: what has committed.
int committedRows(const QString& path, const QString& table) {
    sqlite3* other = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = "SELECT count(*) FROM " + DbHandle::quoted(table).toUtf8();
    sqlite3_prepare_v2(other, sql.constData(), -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(other);
    return n;
}

// A number is one line added to the record. On the issuing road, where its journal entry holds the
// number, the line is written and sent to the disk just before the sale's COMMIT (whose sync makes it
// durable) on the database's own filesystem; elsewhere, and for a store without a journal entry, it
// is written and synced once the sale has committed.
TEST_F(IssuedNumberRecordTest, ALineGoesAheadOfTheCommitOnlyWhereItsJournalEntryAndTheCommitsSyncCoverIt) {
    const struct {
        const char* name;
        bool diario;
        bool aparte;
        std::vector<std::string> steps;  // each with the sales committed when it was taken
    } cases[] = {
        {"the issuing road", true, false, {"lineaEscrita, 1 sold", "lineaEnviada, 1 sold"}},
        {"the issuing road, another filesystem",
         true,
         true,
         {"lineaEscrita, 2 sold", "lineaSincronizada, 2 sold"}},
        {"a store with its sequence", false, false, {"lineaEscrita, 2 sold", "lineaSincronizada, 2 sold"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(Database().agregarTienda(store("0001-002-1")));
        issue(1);
        const QByteArray lines = recordLines();
        const qint64 size = QFileInfo(IssuedNumberRecord::filePath()).size();
        IssuedNumberRecord::otroSistemaDeArchivosForTesting() = c.aparte;
        std::vector<std::string> steps;
        IssuedNumberRecord::pasoForTesting() = [&steps](IssuedNumberRecord::Paso p) {
            steps.push_back(
                std::string(nombre(p)) + ", " +
                std::to_string(committedRows(DbFixture::databaseFile(), VentaModel::schema().name())) +
                " sold");
        };
        if (c.diario)
            issue(2);
        else
            run(Database().agregarVentaConSecuencial(numbered_documents::sale(2)));
        IssuedNumberRecord::pasoForTesting() = nullptr;
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(recordLines(), lines + "{\"1-2\":2}\n");
        EXPECT_EQ(QFileInfo(IssuedNumberRecord::filePath()).size(), size);
        EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-002-1")), 2);
    }
}

// A COMMIT that fails once the line went ahead of it (here refused by SQLite's commit hook, on a
// file of its own beside the record) leaves the number recorded, as the journal's open entry keeps
// it from being issued again. The transaction that issues the number again writes nothing more.
TEST_F(IssuedNumberRecordTest, ACommitThatFailsAfterTheLineLeavesTheNumberRecorded) {
    IssuedNumberRecord::note(Secuencial::parse("0001-001-1"));
    ASSERT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 1);
    const QString path = QFileInfo(IssuedNumberRecord::filePath()).absolutePath() + "/commit_refused.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const auto exec = [db](const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            throw DatabaseError(text);
        }
    };
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE ventas(numero INTEGER)");
    QObject context;
    WriteQueue writes(WriteQueue::Connection{
        exec,
        {},
        [db] {
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        },
        [] {},
        [] { return true; },
        &context,
        QStringLiteral("commit_refused"),
    });
    std::vector<std::string> steps;
    IssuedNumberRecord::pasoForTesting() = [&steps](IssuedNumberRecord::Paso p) {
        steps.push_back(nombre(p));
    };
    const auto sell = [&] {
        writes.runSync([&] {
            exec("INSERT INTO ventas VALUES (2)");
            IssuedNumberRecord::noteWithCommit(writes, Secuencial::parse("0001-001-2"), path);
        });
    };

    sqlite3_commit_hook(
        db, [](void*) { return 1; }, nullptr);
    EXPECT_THROW(sell(), DatabaseError);
    EXPECT_EQ(steps, (std::vector<std::string>{"lineaEscrita", "lineaEnviada"}));
    EXPECT_EQ(committedRows(path, "ventas"), 0);
    EXPECT_TRUE(recordLines().endsWith("{\"1-1\":2}\n")) << recordLines().toStdString();
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 2);

    sqlite3_commit_hook(db, nullptr, nullptr);
    steps.clear();
    EXPECT_NO_THROW(sell());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(committedRows(path, "ventas"), 1);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 2);
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
}

// The issuing road's store killed at each step of its line (written, then sent to the disk, before
// the COMMIT, or, on another filesystem, written and synced after it) and right after it: the
// number stays out of every later store, the record and the stores agree once the next start has
// settled the journal, and the next number is issued.
TEST_F(IssuedNumberRecordTest, AKillOnTheIssuingRoadLeavesTheRecordTheJournalAndTheStoresAgreeing) {
    const struct {
        const char* name;
        const char* step;
        bool aparte;
        bool committed;  // the sale had committed when the child was killed
    } cases[] = {
        {"a line written before the commit", "lineaEscrita", false, false},
        {"a line sent to the disk, before the commit", "lineaEnviada", false, false},
        {"after the sale's store", "commit", false, true},
        {"elsewhere, a line added after the commit, before its sync", "lineaEscrita", true, true},
        {"elsewhere, a line synced", "lineaSincronizada", true, true},
    };
    const Secuencial serie = Secuencial::parse("0001-002-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(Database().agregarTienda(store("0001-002-1")));
        for (int numero = 1; numero <= 4; ++numero) issue(numero);
        Database::resetForTesting();

        QProcess child;
        child.start(kestrova::test::childProgram("issued_number_kill_child"),
                    {"5", c.step, "diario", c.aparte ? "aparte" : "aqui"});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        EXPECT_EQ(out == "stored", std::string(c.step) == "commit")
            << out.toStdString() << child.readAllStandardError().toStdString();
        const auto stored = [] {
            return DbFixture::onStorageNow([](DbHandle& h) { return numeroMasAltoDeDocumentos(h); });
        };
        EXPECT_EQ(stored(), c.committed ? 5 : 4);
        ASSERT_NO_THROW(IssuedNumberRecord::highest(serie)) << recordBytes().toStdString();
        EXPECT_GE(IssuedNumberRecord::highest(serie).value_or(0), 4);

        // The next start settles the entry the kill left open (an unstored sale's stays to be
        // confirmed): number 5 is used either way.
        run(AttemptJournal::asentarAlIniciar());
        EXPECT_EQ(numbered_documents::storedSequence(), "0001-002-6");
        EXPECT_GE(IssuedNumberRecord::highest(serie).value_or(0), 5);
        EXPECT_EQ(IssuedNumberRecord::checkBeforeSending("0001-002-6"), std::nullopt);
        issue(6);
        EXPECT_EQ(IssuedNumberRecord::highest(serie), 6);

        // Everything cleared: no store may go back to a number that was used.
        run(Database().clearAllData());
        const std::string refused = storeRefusal(QStringLiteral("0001-002-5"));
        EXPECT_NE(refused.find("ya fue emitido"), std::string::npos) << refused;
    }
}

}  // namespace issued_number_record

namespace issued_number_record {

// The record this process has just written is not read again while it is unchanged; any change on
// disk since (another file renamed into place, a line added by another process, bytes damaged in
// place, a link put there) is read, or refused, as a first reading would.
TEST_F(IssuedNumberRecordTest, AFileChangedOnDiskAfterThisProcessWroteItIsReadAgain) {
    const Secuencial serie = Secuencial::parse("0001-001-1");
    const auto later = [](const QString& path) {
        // A write in a later tick of the clock than this process's last one.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        std::optional<int64_t> highest;  // none: refused as damaged
    } cases[] = {
        {"another file renamed into place",
         [](const QString& path) {
             QFile f(path + ".otro");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{\"1-1\":70}\n");
             f.close();
             ASSERT_EQ(
                 ::rename(QFile::encodeName(path + ".otro").constData(), QFile::encodeName(path).constData()),
                 0);
         },
         70},
        {"a line added in place over the padding",
         [&](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(recordLines().size()));
             f.write("{\"1-1\":60}\n");
             f.close();
             later(path);
         },
         60},
        {"bytes damaged in place, the size kept",
         [&](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("xx");
             f.close();
             later(path);
         },
         std::nullopt},
        {"grown past its padding",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("{\"1-1\":80}\n");
         },
         std::nullopt},
        {"a link to a copy put in its place",
         [](const QString& path) {
             ASSERT_TRUE(QFile::copy(path, path + ".copia"));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(path + ".copia", path));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssuedNumberRecord::forgetForTesting();
        QFile::remove(IssuedNumberRecord::filePath() + ".copia");
        IssuedNumberRecord::note(Secuencial::parse("0001-001-5"));
        IssuedNumberRecord::note(Secuencial::parse("0001-001-6"));  // a line added to the file known
        ASSERT_EQ(IssuedNumberRecord::highest(serie), 6);
        c.change(IssuedNumberRecord::filePath());
        if (!c.highest) {
            EXPECT_THROW(IssuedNumberRecord::highest(serie), DatabaseError);
            EXPECT_THROW(IssuedNumberRecord::note(Secuencial::parse("0001-001-90")), DatabaseError);
            EXPECT_THROW(IssuedNumberRecord::checkBeforeSending("0001-001-90"), DatabaseError);
            continue;
        }
        EXPECT_EQ(IssuedNumberRecord::highest(serie), c.highest);
        EXPECT_TRUE(IssuedNumberRecord::checkBeforeSending("0001-001-7").has_value());
        IssuedNumberRecord::note(Secuencial::parse("0001-001-90"));
        EXPECT_EQ(IssuedNumberRecord::highest(serie), 90);
        // What this process knows is what a fresh reading finds.
        const QByteArray lines = recordLines();
        IssuedNumberRecord::forgetForTesting();
        writeRecord(lines);
        EXPECT_EQ(IssuedNumberRecord::highest(serie), 90) << lines.toStdString();
    }
    QFile::remove(IssuedNumberRecord::filePath() + ".copia");
}

// Another copy of the application adds a line in the same tick of the file's clock as this one's
// last write (its size kept by the padding): this one's next line goes after it, never over it.
TEST_F(IssuedNumberRecordTest, ALineAnotherWriterAddedInTheSameTickIsNotWrittenOver) {
    IssuedNumberRecord::forgetForTesting();
    IssuedNumberRecord::note(Secuencial::parse("0001-001-5"));
    IssuedNumberRecord::note(Secuencial::parse("0001-001-6"));
    const QByteArray path = QFile::encodeName(IssuedNumberRecord::filePath());
    struct stat before {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    {
        QFile f(IssuedNumberRecord::filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(recordLines().size()));
        f.write("{\"1-1\":60}\n");
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    IssuedNumberRecord::note(Secuencial::parse("0001-001-90"));
    const QByteArray lines = recordLines();
    EXPECT_TRUE(lines.contains("{\"1-1\":60}\n")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("{\"1-1\":90}\n")) << lines.toStdString();
    IssuedNumberRecord::forgetForTesting();
    writeRecord(lines);
    EXPECT_EQ(IssuedNumberRecord::highest(Secuencial::parse("0001-001-1")), 90);
}

// The checks of a send come from one reading: a record that holds the store's number refuses it,
// naming the next free one, and the journal entry that would have gone with it is not written.
TEST_F(IssuedNumberRecordTest, AJournalEntryIsNotOpenedForANumberTheRecordHolds) {
    IssuedNumberRecord::note(Secuencial::parse("0001-001-45"));
    struct Case {
        const char* secuencial;
        bool refused;
    } cases[] = {{"0001-001-45", true}, {"1-1-12", true}, {"0001-001-46", false}, {"0001-002-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secuencial);
        const std::optional<QString> why = IssuedNumberRecord::checkBeforeSending(c.secuencial);
        EXPECT_EQ(why.has_value(), c.refused);
        EXPECT_EQ(why, IssuedNumberRecord::refusal(c.secuencial));
        if (why) {
            EXPECT_TRUE(why->contains("46")) << why->toStdString();
        }
    }

    const VentaModel venta = numbered_documents::sale(45);
    const IntentoModel intento = AttemptJournal::de(IntentoModel::kFactura, "0000000045", venta);
    try {
        run(AttemptJournal::abrir(intento, QStringLiteral("0001-001-45")));
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("ya fue emitido")) << e.message().toStdString();
    }
    EXPECT_TRUE(run(AttemptJournal::sinCerrar()).empty());
    const IntentoModel abierto = run(AttemptJournal::abrir(intento, QStringLiteral("0001-001-46")));
    ASSERT_TRUE(abierto.id.has_value());
    EXPECT_EQ(run(AttemptJournal::sinCerrar()).size(), 1u);

    // Damaged, the record refuses every send, and nothing is opened either.
    writeRecord("{\"1-1\": 4");
    EXPECT_THROW(run(AttemptJournal::abrir(intento, QStringLiteral("0001-001-47"))), DatabaseError);
    EXPECT_EQ(run(AttemptJournal::sinCerrar()).size(), 1u);
}

// A send's check that passed is not asked of the system again while the folder and the record are as
// it found them; whatever changed since (a number added, something put in the temporary file's
// place, the record replaced) is found by the next send's check.
TEST_F(IssuedNumberRecordTest, TheNextSendsCheckFindsWhatChangedSinceTheLastOnePassed) {
    const QString path = IssuedNumberRecord::filePath();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        bool refused;  // the next check throws
    } cases[] = {
        {"a number added", [] { IssuedNumberRecord::note(Secuencial::parse("0001-001-50")); }, [] {}, false},
        {"a folder in the temporary file's place", [&] { ASSERT_TRUE(QDir().mkpath(path + ".tmp")); },
         [&] { ASSERT_TRUE(QDir(path + ".tmp").removeRecursively()); }, true},
        {"the record replaced by a folder",
         [&] {
             ASSERT_TRUE(QFile::rename(path, path + "-apartado"));
             ASSERT_TRUE(QDir().mkpath(path));
         },
         [&] {
             ASSERT_TRUE(QDir(path).removeRecursively());
             ASSERT_TRUE(QFile::rename(path + "-apartado", path));
         },
         true},
    };
    IssuedNumberRecord::note(Secuencial::parse("0001-001-45"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(IssuedNumberRecord::checkBeforeSending("0001-001-60"));
        ASSERT_NO_THROW(IssuedNumberRecord::checkBeforeSending("0001-001-60"));
        c.change();
        if (c.refused) {
            EXPECT_THROW(IssuedNumberRecord::checkBeforeSending("0001-001-60"), DatabaseError);
            EXPECT_THROW(IssuedNumberRecord::checkWritable(), DatabaseError);
        }
        c.undo();
        EXPECT_EQ(IssuedNumberRecord::checkBeforeSending("0001-001-60"), std::nullopt);
    }
    // The number added is what the check refuses, not what it found before.
    const std::optional<QString> why = IssuedNumberRecord::checkBeforeSending("0001-001-50");
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(why->contains("51")) << why->toStdString();
}

}  // namespace issued_number_record
