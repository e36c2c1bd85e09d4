/*
 * Checks CSV in both directions: text read into records, and cells written so that they read back
 * unchanged. The same texts go through readCsv whole and through CsvReader in small steps, and
 * both must agree, which needs the reader to keep its state from one step to the next. Bad quoting
 * and over-long fields must end in a CsvError. The writing tests feed cells back through readCsv,
 * so they rely on the reading half.
 */
#include "utils/csv.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace csv_test {

QStringList csvTexts(const CsvRecord& r) {
    QStringList out;
    for (const CsvField& f : r) out << f.text;
    return out;
}

TEST(CsvTest, ReadsEveryRecordEndAndQuotedField) {
    struct Case {
        const char* name;
        QString text;
        std::vector<QStringList> records;
    };
    const Case cases[] = {
        {"CRLF, none after the last", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"CRLF after the last adds nothing", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF alone", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"CR alone", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
        {"quoted comma and doubled quote",
         "\"Leche, entera\",\"Pulgada \"\"2\"\"\"",
         {{"Leche, entera", "Pulgada \"2\""}}},
        {"line ends inside quotes", "\"uno\r\ndos\",x\n", {{"uno\r\ndos", "x"}}},
        {"empty fields", ",,\r\n", {{"", "", ""}}},
        {"a quote inside a bare field is its own", "ab\"c,\"\"\r\nx\"\"", {{"ab\"c", ""}, {"x\"\""}}},
        {"long fields, bare and quoted",
         "Arroz Blanco Del Istmo 1 kg,\"Café, Molido 500 g\"\nfin",
         {{"Arroz Blanco Del Istmo 1 kg", "Café, Molido 500 g"}, {"fin"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CsvRecord> records = readCsv(c.text);
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(csvTexts(records[i]), c.records[i]);
        // A character at a time: pieces that end between a CR and its LF or inside a doubled quote.
        CsvReader reader(c.text);
        int pieces = 1;
        while (!reader.readSome(1)) ++pieces;
        // Shows that the reader stops between steps: one that took the 8 characters of
        // "a,b\r\nc,d" at once would give 1, below the 4 asked for. Half the length leaves room
        // for steps that take two characters.
        EXPECT_GE(pieces, int(c.text.size()) / 2);
        // And pieces of a few characters, which end inside a field as often as between two.
        CsvReader byThree(c.text);
        while (!byThree.readSome(3)) {
        }
        for (const std::vector<CsvRecord>& stepped : {reader.take(), byThree.take()}) {
            ASSERT_EQ(stepped.size(), c.records.size());
            for (std::size_t i = 0; i < stepped.size(); ++i) {
                EXPECT_EQ(csvTexts(stepped[i]), c.records[i]);
                // Equal texts would not reveal a lost flag, since a bare empty field and "" both
                // read as empty.
                for (std::size_t f = 0; f < stepped[i].size(); ++f)
                    EXPECT_EQ(stepped[i][f].quoted, records[i][f].quoted);
            }
        }
    }
    EXPECT_TRUE(readCsv("\"007\",007").front()[0].quoted);
    EXPECT_FALSE(readCsv("\"007\",007").front()[1].quoted);
}

TEST(CsvTest, AFieldLongerThanTheLimitFailsNamingItsFieldAndRecord) {
    const struct {
        const char* name;
        QString text;
        bool fails;
    } cases[] = {
        {"bare, at the limit", "a,12345\r\nb", false},
        {"bare, one over", "a,b\r\nc,123456", true},
        {"quoted, at the limit", "a,\"1,345\"", false},
        {"quoted, one over with a doubled quote", "a,b\r\nc,\"12\"\"456\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In steps of 2, a field of 6 characters spans several calls, so its length has to carry
        // over between them.
        for (const qsizetype piece : {qsizetype(0), qsizetype(2)}) {
            CsvReader reader(c.text);
            // The limit counts decoded characters: the quotes around "1,345" are left out, which
            // gives 5, and the doubled quote in "12""456" counts once, which gives 6.
            reader.setMaxFieldChars(5);
            try {
                while (!reader.readSome(piece)) {
                }
                EXPECT_FALSE(c.fails);
            } catch (const CsvError& e) {
                EXPECT_TRUE(c.fails);
                EXPECT_STREQ(e.what(), "El campo 2 del registro 2 tiene más de 5 caracteres");
            }
        }
    }
}

TEST(CsvTest, BrokenQuotingFails) {
    // Here the open quote takes in the line end and the b, so the text runs out inside the field.
    // In the next input a y follows a closing quote, where the field should have ended.
    EXPECT_THROW(readCsv("a,\"sin cerrar\r\nb"), CsvError);
    EXPECT_THROW(readCsv("\"cerrado\"y,b"), CsvError);
    for (const QString& text : {QString("a,\"sin cerrar\r\nb"), QString("\"cerrado\"y,b")}) {
        CsvReader reader(text);
        EXPECT_THROW(
            {
                while (!reader.readSome(1)) {
                }
            },
            CsvError);
    }
}

TEST(CsvTest, FieldsAreQuotedOnlyWhereNeededAndFormulasAreNotRun) {
    EXPECT_EQ(csvField("simple"), "simple");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("dice \"hola\""), "\"dice \"\"hola\"\"\"");
    EXPECT_EQ(csvField("dos\nlíneas"), "\"dos\nlíneas\"");
    // A bare CR ends a record for the reader, so it is quoted too.
    EXPECT_EQ(csvField("dos\rlíneas"), "\"dos\rlíneas\"");
    // Without quotes the CR would end a record early and give three records instead of two.
    const std::vector<CsvRecord> cr = readCsv(joinCsvRecords({csvField("a\rb") + ",c", "d,e"}));
    ASSERT_EQ(cr.size(), 2u);
    EXPECT_EQ(cr[0][0].text, "a\rb");

    // Texts that already start with quotes, such as "''+x", must come back with the same number of
    // them.
    const QStringList formulas{
        "=HYPERLINK(\"http://x\")", "+1",     "-2+3", "@SUM(A1)", "'=ya guardado", "''+x",
        "\t=cmd|' /C calc'!A0",     "\r=1+1", "\t",   "'\t+1"};
    for (const QString& f : formulas) {
        SCOPED_TRACE(f.toStdString());
        const QString cell = csvTextCell(f);
        // The text "\r=1+1" must stay one record, so a cell needs CSV quoting as well as its
        // leading quote.
        const std::vector<CsvRecord> read = readCsv(cell);
        ASSERT_EQ(read.size(), 1u);
        // The spreadsheet sees a text that starts with a quote, and the application reads the text back.
        EXPECT_TRUE(read[0][0].text.startsWith(u'\''));
        EXPECT_EQ(csvTextFromCell(read[0][0].text), f);
    }
    // A leading quote with no formula sign behind it is plain text: writing adds nothing and
    // reading removes nothing.
    EXPECT_EQ(csvTextCell("'dicho'"), "'dicho'");
    EXPECT_EQ(csvTextFromCell("'dicho'"), "'dicho'");
}

}  // namespace csv_test
