/*
 * Exercises the storage layer end to end with the records TestRecord, TestItem and TestOwner,
 * which go through put and get inside onStorageNow. Some tests write rows by hand with rawExec to
 * get older or damaged data; Database::resetForTesting comes before each of these writes, and the
 * next onStorageNow works on the file as written. Much of what is checked is the line between
 * none, an empty value and a value absent from the stored row.
 */
#include <sqlite3.h>

#include <QTimeZone>
#include <cmath>

#include "support/db_fixture.h"

namespace schema_test {

// Fills the scalar, list and embedded-list fields with values that are easy to lose: doubles that
// are not exact decimals, empty but present lists and text, non-ASCII text with quotes. The id and
// the owner stay unset.
TestRecord fullRecord() {
    TestRecord r;
    r.entero = 42;
    r.enteroNulo = -7;
    r.decimal = 0.1 + 0.2;
    r.decimalNulo = 1e-300;
    r.bandera = true;
    r.banderaNula = false;
    r.sincronizado = false;
    r.fecha = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone::utc());
    // Before 1970: its distance from the epoch is -999 ms, so the sign and the milliseconds must
    // both survive.
    r.fechaNula = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), QTimeZone::utc());
    r.texto = QString::fromUtf8("Niño \xF0\x9F\x98\x80 \"comillas\" 'simples'");
    r.textoNulo = QString("");
    r.enteros = {1, -2, std::numeric_limits<int64_t>::max()};
    r.enterosNulos = std::vector<int64_t>{};
    r.textos = {"a", "", "ñ"};
    r.textosNulos = QStringList{"x"};
    r.items = {TestItem{QString("uno"), 1.5, 3, 1}, TestItem{std::nullopt, std::nullopt, std::nullopt, 2}};
    r.itemsNulos = std::vector<TestItem>{};
    r.codigo = "C-1";
    return r;
}

// r is taken by value because put writes the new id into it; that id then finds the record again.
// The caller's own record keeps its empty id.
TestRecord putAndRead(TestRecord r) {
    auto back = DbFixture::onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] { h.collection<TestRecord>().put(r); });
        return h.collection<TestRecord>().get(*r.id);
    });
    EXPECT_TRUE(back.has_value());
    return *back;
}

class SchemaTest : public DbFixture {};

TEST_F(SchemaTest, PropertyIndexesFollowCodeUnitOrderOfNames) {
    const auto& s = TestRecord::schema();
    // Upper-case letters sort before lower-case ones.
    EXPECT_EQ(s.propertyAt(0).name, "Codigo");
    EXPECT_EQ(s.propertyAt(1).name, "bandera");
    EXPECT_EQ(s.propertyAt(2).name, "banderaNula");
    EXPECT_EQ(s.propertyAt(s.propertyCount() - 1).name, "textosNulos");
    for (int i = 0; i < s.propertyCount(); ++i) EXPECT_EQ(s.propertyAt(i).index, i);
    EXPECT_EQ(s.embeddedSchemas(), std::vector<QString>{"TestItem"});
    EXPECT_EQ(TestItem::schema().propertyAt(0).name, "cantidad");
}

TEST_F(SchemaTest, EveryStoredTypeRoundTrips) {
    const TestRecord in = fullRecord();
    const TestRecord out = putAndRead(in);
    EXPECT_EQ(out.entero, in.entero);
    EXPECT_EQ(out.enteroNulo, in.enteroNulo);
    EXPECT_EQ(out.decimal, in.decimal);
    EXPECT_EQ(out.decimalNulo, in.decimalNulo);
    EXPECT_EQ(out.bandera, true);
    EXPECT_EQ(out.banderaNula, std::optional<bool>(false));
    EXPECT_EQ(out.sincronizado, false);
    EXPECT_EQ(out.fecha, in.fecha);  // the same instant
    // A UTC time comes back expressed in local time; the comparison above still holds because
    // QDateTime compares instants.
    EXPECT_EQ(out.fecha.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(out.fechaNula, in.fechaNula);
    EXPECT_EQ(out.texto, in.texto);
    // The empty text in a nullable field must not turn into none.
    EXPECT_EQ(out.textoNulo, std::optional<QString>(""));
    EXPECT_EQ(out.enteros, in.enteros);
    EXPECT_EQ(out.enterosNulos, std::optional<std::vector<int64_t>>(std::vector<int64_t>{}));
    EXPECT_EQ(out.textos, in.textos);
    EXPECT_EQ(out.textosNulos, in.textosNulos);
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[0].nombre, std::optional<QString>("uno"));
    EXPECT_EQ(out.items[0].precio, std::optional<double>(1.5));
    EXPECT_EQ(out.items[0].cantidad, std::optional<int64_t>(3));
    EXPECT_EQ(out.items[1].nombre, std::nullopt);
    EXPECT_EQ(out.items[1].precio, std::nullopt);
    EXPECT_EQ(out.items[1].orden, 2);
    EXPECT_TRUE(out.itemsNulos && out.itemsNulos->empty());
    EXPECT_EQ(out.codigo, "C-1");
}

TEST_F(SchemaTest, NoneValuesReadBackAsNone) {
    TestRecord r;  // every nullable field none
    r.codigo = "N";
    const TestRecord out = putAndRead(r);
    EXPECT_EQ(out.enteroNulo, std::nullopt);
    EXPECT_EQ(out.decimalNulo, std::nullopt);
    EXPECT_EQ(out.banderaNula, std::nullopt);
    EXPECT_EQ(out.fechaNula, std::nullopt);
    EXPECT_EQ(out.textoNulo, std::nullopt);
    EXPECT_EQ(out.enterosNulos, std::nullopt);
    EXPECT_EQ(out.textosNulos, std::nullopt);
    EXPECT_EQ(out.itemsNulos, std::nullopt);
    EXPECT_EQ(out.texto, "");
    // QString() also compares equal to "", so the null check is what proves a real empty text.
    EXPECT_FALSE(out.texto.isNull());
}

// The smallest int64_t and NaN are how a nullable Long and Double express none, so a present value
// of either is not preserved and reads back as nullopt.
TEST_F(SchemaTest, FormsOfNoneStoredInNullableFieldsReadAsNone) {
    TestRecord r;
    r.codigo = "F";
    r.enteroNulo = std::numeric_limits<int64_t>::min();
    r.decimalNulo = std::nan("");
    const TestRecord out = putAndRead(r);
    EXPECT_EQ(out.enteroNulo, std::nullopt);
    EXPECT_EQ(out.decimalNulo, std::nullopt);
}

// put writes the id back into the record it is given. TestRecord holds an optional id that starts
// empty, TestOwner a plain one that starts as kAutoIncrement; both must hold a real number
// afterwards.
TEST_F(SchemaTest, RecordToBeNumberedGetsItsIdAtOnce) {
    TestRecord a, b;
    a.codigo = "A";
    b.codigo = "B";
    onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            h.collection<TestRecord>().put(a);
            h.collection<TestRecord>().put(b);
        });
    });
    ASSERT_TRUE(a.id && b.id);
    EXPECT_GT(*b.id, *a.id);
    TestOwner o;
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { h.collection<TestOwner>().put(o); }); });
    EXPECT_NE(o.id, kAutoIncrement);
    EXPECT_EQ(onStorageNow([&](DbHandle& h) { return h.collection<TestOwner>().get(o.id); })->id, o.id);
}

TEST_F(SchemaTest, SingleLinkIsStoredAndLoaded) {
    TestOwner owner;
    owner.nombre = "Ana";
    TestRecord r;
    r.codigo = "L";
    auto back = onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            // The owner goes in first so that it has its id when the link is set.
            h.collection<TestOwner>().put(owner);
            r.owner.set(owner);
            h.collection<TestRecord>().put(r);
        });
        return h.collection<TestRecord>().get(*r.id);
    });
    ASSERT_TRUE(back->owner.value);
    EXPECT_EQ(back->owner.value->nombre, "Ana");
    // A link whose target is gone loads as empty.
    back = onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] { h.collection<TestOwner>().remove(owner.id); });
        return h.collection<TestRecord>().get(*r.id);
    });
    EXPECT_FALSE(back->owner.value);
}

// Starts from a file written by hand with two columns, so the read has to supply the other
// properties. Non-nullable ones come back as the smallest int64_t, NaN, false, the epoch, empty
// text or an empty list, unless the field's constructor says otherwise; nullable ones come back as
// none.
TEST_F(SchemaTest, PropertiesAbsentFromOlderObjectsReadAsTheirAbsentValues) {
    Database::resetForTesting();
    removeDatabaseFiles();
    // The folder has to exist before rawExec can create the file in it.
    QDir().mkpath(Database::documentsFolder());
    // An object stored before most properties existed.
    rawExec(databaseFile(),
            "CREATE TABLE \"TestRecord\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"Codigo\" TEXT);"
            "INSERT INTO \"TestRecord\" (id, \"Codigo\") VALUES (5, 'viejo');");
    const auto old = onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().get(5); });
    ASSERT_TRUE(old);
    EXPECT_EQ(old->entero, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(std::isnan(old->decimal));
    EXPECT_EQ(old->bandera, false);
    EXPECT_EQ(old->sincronizado, true);  // the field's constructor default
    EXPECT_EQ(old->fecha.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(old->texto, "");
    EXPECT_TRUE(old->enteros.empty() && old->textos.empty() && old->items.empty());
    EXPECT_EQ(old->enteroNulo, std::nullopt);
    EXPECT_EQ(old->textoNulo, std::nullopt);
    // The absent flag also filters as its default.
    EXPECT_EQ(onStorageNow([](DbHandle& h) {
                  return h.collection<TestRecord>().where(Filter::equalTo("sincronizado", true)).count();
              }),
              1);
}

TEST_F(SchemaTest, EmbeddedObjectLackingAPropertyReadsItsAbsentValue) {
    // An empty transaction is enough to create the file with its tables; the reset then lets
    // rawExec write to it on its own.
    onStorageNow([](DbHandle& h) { h.writeTxnSync([] {}); });
    Database::resetForTesting();
    rawExec(
        databaseFile(),
        "INSERT INTO \"TestRecord\" (id, \"Codigo\", \"items\") VALUES (9, 'e', '[{\"nombre\":\"solo\"}]');");
    // The lone key nombre is read; cantidad falls back to none and orden to -1.
    const auto r = onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().get(9); });
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(r->items[0].nombre, std::optional<QString>("solo"));
    EXPECT_EQ(r->items[0].cantidad, std::nullopt);
    EXPECT_EQ(r->items[0].orden, -1);
}

TEST_F(SchemaTest, TextThatIsNotUtf8FailsTheRead) {
    handle();  // the file with its tables
    Database::resetForTesting();
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one. The cast marks the bytes
    // as TEXT without checking them, so the error has to come from the read.
    rawExec(databaseFile(),
            "INSERT INTO \"TestRecord\" (id, \"Codigo\", \"texto\") VALUES (3, 'u', CAST(X'C328' AS TEXT));");
    EXPECT_THROW(onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().get(3); }),
                 DatabaseFormatError);
}

TEST_F(SchemaTest, UnknownPropertyIndexFails) {
    TestRecord r;
    r.codigo = "P";
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { h.collection<TestRecord>().put(r); }); });
    // Indexes run from 0 to count - 1, so count is the first unknown one.
    const int count = TestRecord::schema().propertyCount();
    try {
        onStorageNow(
            [count](DbHandle& h) { return h.collection<TestRecord>().where().propertyValues(count); });
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "Unknown property with id " + QString::number(count));
    }
    // Index 0 is "Codigo", which sorts before the lower-case names, hence the value P.
    const auto values =
        onStorageNow([](DbHandle& h) { return h.collection<TestRecord>().where().propertyValues(0); });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(std::get<QString>(values[0]), "P");
    EXPECT_THROW(TestItem::schema().deserializeProp(ordered_json::object(), 9), DatabaseError);
}

}  // namespace schema_test
