// The highest number issued, kept outside the database: written as each number is consumed, never
// lowered, and a floor for every store written afterwards, also once the data is cleared.
#include "service/fiscal/issued_number_record.h"

#include <sys/stat.h>

#include "model/collections.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/numbered_documents.h"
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

class IssuedNumberRecordTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void TearDown() override {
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
