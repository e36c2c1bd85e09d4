/*
 * Writes small workbooks to a temporary folder and checks what the reader makes of them: the text
 * of each cell, the refusal of damaged or oversized archives, and the limits at their exact edge.
 * Packages come from our own writer, from openpyxl, or from handMade, whose entries a test edits
 * before writeZip packs them. The same file is often read whole, with progress, in slices on the
 * event loop and as runs of rows, because those ways must agree on the sheets and on the message
 * of a refusal. PeakMemory adds a check that a refusal comes before the data fills memory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "support/test_env.h"
#include "support/workbook_files.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"

namespace workbook_reader_test {

using kestrova::test::handMadeSheets;
using kestrova::test::writeWithOpenpyxl;
using kestrova::test::writeZip;
using Rows = std::vector<std::vector<QString>>;

// Declares no content type at all, and the hand-made workbooks still read: the reader finds its
// parts through the relationships.
const QByteArray contentTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const QByteArray rootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";
// The sheet name «Hoja» comes back in the messages about cells, and r:id joins the sheet to the
// relationship of the same Id in workbookRels.
const QByteArray workbookXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Hoja" sheetId="1" r:id="rId1"/></sheets></workbook>)";

// The target is relative to the folder of the workbook part, so "worksheets/sheet1.xml" means
// xl/worksheets/sheet1.xml; one with a leading slash counts from the root of the archive.
QByteArray workbookRels(const QByteArray& sheetTarget) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
           sheetTarget + R"("/></Relationships>)";
}

// The data is pasted in as it stands, without escaping, so a test can pass broken XML, entities or
// CDATA sections.
QByteArray sheetXml(const QByteArray& sheetData) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           sheetData + "</sheetData></worksheet>";
}

// A minimal hand-made workbook whose one sheet holds `sheet`, plus any extra entries.
std::vector<std::pair<QString, QByteArray>> handMade(const QByteArray& sheet,
                                                     const QByteArray& target = "worksheets/sheet1.xml") {
    // Tests change entries by position: 3 is the workbook's relationships and 4 the sheet, so a
    // new entry belongs at the end. `target` changes only where the relationship points; the sheet
    // is still stored under xl/worksheets/sheet1.xml.
    return {{"[Content_Types].xml", contentTypes},
            {"_rels/.rels", rootRels},
            {"xl/workbook.xml", workbookXml},
            {"xl/_rels/workbook.xml.rels", workbookRels(target)},
            {"xl/worksheets/sheet1.xml", sheet}};
}

// GoogleTest builds a new fixture for each test, so every test has an empty folder that is removed
// with it, and file names need to differ only within a test.
class WorkbookReaderTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return _dir.filePath(name); }
    QTemporaryDir _dir;
};

TEST_F(WorkbookReaderTest, OurOwnWorkbookReadsBackCellForCell) {
    const Rows rows{{"Código", "", "Descripción"},
                    {"007", "=1+2", "Café con leche, 1 ½ taza"},
                    {},
                    {"+50760001111", "@cmd", "<b>&amp;</b>"}};
    const QString file = path("nuestro.xlsx");
    WorkbookWriter::saveAtomically(file, WorkbookWriter::encode("Sheet1", rows));

    const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    // The empty third row leaves no trace but its place; texts that look like formulas stay texts.
    ASSERT_EQ(sheets[0].rows.size(), 4u);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(sheets[0].cell(r, c), r < rows.size() && c < rows[r].size() ? rows[r][c] : QString())
                << r << "," << c;
    // Asking beyond the last row or column gives an empty text and does not throw.
    EXPECT_EQ(sheets[0].cell(99, 99), "");
}

TEST_F(WorkbookReaderTest, WorkbookOfAnotherToolGivesTheTextFormOfEachCell) {
    const QString file = path("openpyxl.xlsx");
    writeWithOpenpyxl(file, nlohmann::ordered_json::parse(R"([
        {"name": "Primera", "rows": [["Texto", "Entero", "Decimal", "Flotante entero", "Verdad", "Formula"],
                                    ["Ñandú", 2222222, 5.5, 12.0, true, "=1+2"],
                                    [null, 1e21, -0.25, 0, false, null]]},
        {"name": "Segunda", "rows": [[null, null, "solo C1"]]}
    ])"));

    const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Primera");
    // Five cells, not six: the trailing formula cell has no cached value and leaves nothing in the
    // row. The whole number 12.0 loses its decimal part, and a boolean reads as a word.
    EXPECT_EQ(sheets[0].rows[1], (std::vector<QString>{"Ñandú", "2222222", "5.5", "12", "true"}));
    EXPECT_EQ(sheets[0].cell(1, 5), "");  // a formula with no cached value
    // The leading gap keeps its place as an empty text, so the columns stay aligned, while the
    // trailing one is left out.
    EXPECT_EQ(sheets[0].rows[2], (std::vector<QString>{"", "1e+21", "-0.25", "0", "false"}));
    EXPECT_EQ(sheets[1].name, "Segunda");
    EXPECT_EQ(sheets[1].rows, (Rows{{"", "", "solo C1"}}));
}

// A number cell whose style shows a date reads as the date it shows (15/03/2024), not as its day
// count (45366); a number shown otherwise keeps its digits.
TEST_F(WorkbookReaderTest, DateCellsReadAsTheDateTheyShow) {
    // A cell's `s` is a position in cellXfs, which leads to a numFmtId: s="2" is the third entry,
    // format 164, DD/MM/YYYY. Formats 14 and 22 are built in and so are not declared in numFmts.
    // Format 165 holds a d only inside a quoted word, and 166 starts with a locale tag in
    // brackets; neither may mislead the search for date letters.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="3"><numFmt numFmtId="164" formatCode="DD/MM/YYYY"/><numFmt numFmtId="165" formatCode="&quot;Día&quot; 0"/>
<numFmt numFmtId="166" formatCode="[$-F800]dddd\,\ mmmm\ dd\,\ yyyy"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>
<cellXfs count="6"><xf numFmtId="0" xfId="0"/><xf numFmtId="14" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="164" xfId="0"/><xf numFmtId="165" xfId="0"/><xf numFmtId="22" xfId="0"/><xf numFmtId="166" xfId="0"/></cellXfs>
</styleSheet>)";
    // The whole part of a value is the day and the fraction the time: 0.604166… of 24 hours is
    // 14.5 hours, hence 14:30.
    const struct {
        const char* what;
        const char* cell;
        const char* reads;
    } casos[] = {
        {"built-in short date", R"(<c r="A1" s="1"><v>45366</v></c>)", "15/03/2024"},
        {"a format of its own, as LibreOffice writes it", R"(<c r="A1" s="2"><v>45366</v></c>)",
         "15/03/2024"},
        {"a long date with a locale tag", R"(<c r="A1" s="5"><v>45366</v></c>)", "15/03/2024"},
        {"date and time", R"(<c r="A1" s="4"><v>45366.604166666664</v></c>)", "15/03/2024 14:30"},
        {"a quoted word with a d is no date", R"(<c r="A1" s="3"><v>45366</v></c>)", "45366"},
        {"the general style", R"(<c r="A1" s="0"><v>45366</v></c>)", "45366"},
        {"no style", R"(<c r="A1"><v>8001</v></c>)", "8001"},
        {"a text in a date style", R"(<c r="A1" s="1" t="str"><v>pronto</v></c>)", "pronto"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        auto entries = handMade(sheetXml(QByteArray("<row r=\"1\">") + c.cell + "</row>"));
        // The styles part is found only through a relationship of the workbook, so one is slipped
        // in before the closing tag.
        entries[3].second.replace(
            "</Relationships>",
            R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
        entries.emplace_back("xl/styles.xml", styles);
        const QString file = path("fechas.xlsx");
        QFile::remove(file);
        writeZip(file, entries);
        const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].cell(0, 0), QString::fromUtf8(c.reads));
    }
}

TEST_F(WorkbookReaderTest, InlineRichAndSharedStringsWithPhoneticRuns) {
    // The second string is split into two runs, which are joined into "dos partes"; the phonetic
    // text beside them is a reading aid and is not part of the cell.
    const QByteArray shared = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>uno</t></si><si><r><t>dos </t></r><r><t>partes</t></r><rPh><t>fonético</t></rPh></si></sst>)";
    // The second cell carries no reference and so takes the column after B2. Row 1 and column D
    // are not written and must come back as an empty row and an empty text. F2 gives its cached
    // value, not its formula.
    auto entries = handMade(sheetXml(R"(<row r="2"><c r="B2" t="s"><v>1</v></c><c t="s"><v>0</v></c>
        <c r="E2" t="inlineStr"><is><t xml:space="preserve"> en línea </t></is></c><c r="F2" t="str"><f>A1</f><v>calculado</v></c></row>)"));
    // This target starts with a slash, so it is resolved from the root of the archive and not from
    // xl/.
    entries[3].second.replace(
        "</Relationships>",
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/></Relationships>)");
    entries.emplace_back("xl/sharedStrings.xml", shared);
    const QString file = path("mano.xlsx");
    writeZip(file, entries);

    const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows, (Rows{{}, {"", "dos partes", "uno", "", " en línea ", "calculado"}}));
}

TEST_F(WorkbookReaderTest, RefusesWhatIsNotASafeReadableWorkbook) {
    // A part that decompresses far beyond what it is allowed: a zip bomb in small.
    WorkbookReader::Limits small;
    // 1 MiB, against a sheet that unpacks to a little over 4 MiB of a single repeated letter,
    // which compresses to almost nothing.
    small.maxPartBytes = 1 << 20;
    const QByteArray bomb = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                     QByteArray(4 << 20, 'x') + "</t></is></c></row>");

    // The bytes of a workbook that reads well, so the halved copy fails for the cut alone and the
    // whole copy for the size cap alone.
    QByteArray good;
    {
        const QString file = path("bueno.xlsx");
        WorkbookWriter::saveAtomically(file, WorkbookWriter::encode("Sheet1", {{"a", "b"}}));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }

    const struct {
        const char* what;
        // Creates the file at the given path; the limits beside it apply to every way of reading
        // that case.
        std::function<void(const QString&)> make;
        WorkbookReader::Limits limits;
    } cases[] = {
        {"plain text named .xlsx",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("Nombre;Identificación\n");
         },
         {}},
        {"archive cut in half",
         [&](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(good.left(good.size() / 2));
         },
         {}},
        {"an archive that is no workbook",
         [](const QString& p) {
             writeZip(p, {{"hola.txt", "hola"}});
         },
         {}},
        {"zip bomb", [&](const QString& p) { writeZip(p, handMade(bomb)); }, small},
        {"DTD with entities",
         [](const QString& p) {
             // The entities are tiny on purpose: the declaration itself is refused, however little
             // it would expand to.
             writeZip(
                 p, handMade("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                             "\"&a;&a;&a;&a;\">]>"
                             "<worksheet "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" "
                             "t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>"));
         },
         {}},
        {"sheet outside the archive",
         [](const QString& p) { writeZip(p, handMade(sheetXml(""), "../../../etc/passwd")); },
         {}},
        {"malformed sheet XML",
         [](const QString& p) { writeZip(p, handMade(sheetXml("<row><c><v>1</c></row>"))); },
         {}},
        {"shared string that does not exist",
         [](const QString& p) { writeZip(p, handMade(sheetXml("<row><c t=\"s\"><v>3</v></c></row>"))); },
         {}},
        {"file too large",
         [&](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(good);
         },
         [] {
             WorkbookReader::Limits l;
             // 100 bytes is less than the archive takes, so an intact workbook is refused for its
             // size on disk.
             l.maxFileBytes = 100;
             return l;
         }()},
    };
    for (const auto& c : cases) {
        const QString file = path(QString("caso-%1.xlsx").arg(c.what));
        c.make(file);
        // Keeps the refusal of the whole read, the measure for the two reads that follow.
        QString message;
        try {
            WorkbookReader::read(file, c.limits);
            ADD_FAILURE() << c.what << ": read";
        } catch (const WorkbookError& e) {
            message = e.message();
            EXPECT_FALSE(message.isEmpty()) << c.what;
        }
        // Read on the worker's road, telling its progress: the same refusal.
        try {
            // The callback answers true, which lets the read go on, so only the fault in the file
            // can end it.
            WorkbookReader::read(
                file, c.limits, [](qint64, qint64) { return true; }, std::chrono::milliseconds(0));
            ADD_FAILURE() << c.what << ": read with progress";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), message) << c.what;
        }
        // Read in slices (1 ms, so that every part spans several): the same refusal.
        try {
            kestrova::test::run(
                WorkbookReader::readInSlices(file, c.limits, {}, std::chrono::milliseconds(1)));
            ADD_FAILURE() << c.what << ": read in slices";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), message) << c.what;
        }
    }
    // A missing file is reported with the same exception type as a damaged one, so callers need a
    // single handler.
    EXPECT_THROW(WorkbookReader::read(path("no-existe.xlsx")), WorkbookError);
}

TEST_F(WorkbookReaderTest, ColumnReferences) {
    // The letters count in base 26 with A as 1, and the result is zero-based: AA is 1 * 26 + 1 =
    // 27, so column 26; XFD is 24 * 676 + 6 * 26 + 4 = 16384, so column 16383, the last a
    // spreadsheet has. A reference without letters, or with four, gives -1.
    const struct {
        const char* ref;
        int column;
    } cases[] = {{"A1", 0}, {"J7", 9}, {"Z1", 25}, {"AA10", 26}, {"XFD1", 16383}, {"12", -1}, {"ABCD1", -1}};
    for (const auto& c : cases) EXPECT_EQ(WorkbookReader::columnOfReference(c.ref), c.column) << c.ref;
}

TEST_F(WorkbookReaderTest, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    const QString file = path("viejo.xlsx");
    // The writer stores the bytes it is given without asking whether they form a workbook, so a
    // plain word is enough here.
    WorkbookWriter::saveAtomically(file, "viejo");
    // The folders in the path do not exist and the save does not create them: it throws.
    EXPECT_THROW(WorkbookWriter::saveAtomically(path("no/hay/carpeta.xlsx"), "nuevo"), WorkbookError);
    // A folder where the file should go cannot be replaced either.
    QDir(_dir.path()).mkdir("carpeta.xlsx");
    EXPECT_THROW(WorkbookWriter::saveAtomically(path("carpeta.xlsx"), "nuevo"), WorkbookError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "viejo");
}

TEST_F(WorkbookReaderTest, ALargeWorkbookReadInSlicesLetsTheLoopRunAndGivesTheSameSheets) {
    // Two sheets of shared and inline texts, numbers and gaps, from another tool and from ours.
    Rows big;
    // Only every fifth row has a text in the third column. The number after it keeps each row four
    // cells long, so the gap survives the round trip and the rows can be compared as they are.
    for (int r = 0; r < 6000; ++r)
        big.push_back({QString("0%1").arg(r), QString("Producto %1, «ñ»").arg(r % 97),
                       r % 5 ? QString() : "x", QString::number(r * 1.25)});
    const QString ours = path("grande.xlsx");
    WorkbookWriter::saveAtomically(ours, WorkbookWriter::encode("Grande", big));
    const QString theirs = path("grande-openpyxl.xlsx");
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Only 50 different texts over 6000 rows, repeated on two sheets, beside whole and fractional
    // numbers.
    for (int r = 0; r < 6000; ++r)
        rows.push_back({QString("Texto %1").arg(r % 50).toStdString(), r, r * 0.5});
    writeWithOpenpyxl(
        theirs, nlohmann::ordered_json::array({nlohmann::ordered_json{{"name", "Primera"}, {"rows", rows}},
                                               nlohmann::ordered_json{{"name", "Segunda"}, {"rows", rows}}}));

    for (const QString& file : {ours, theirs}) {
        SCOPED_TRACE(file.toStdString());
        const std::vector<WorkbookSheet> once = WorkbookReader::read(file);
        int turns = 0;
        QTimer timer;
        // A zero interval fires each time the loop comes round, so `turns` counts how often the
        // sliced read gave control back. A read that blocked the loop would leave it near zero.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
        timer.start();
        const std::vector<WorkbookSheet> sliced = kestrova::test::run(
            WorkbookReader::readInSlices(file, WorkbookReader::Limits{}, {}, std::chrono::milliseconds(1)));
        timer.stop();
        EXPECT_GT(turns, 3);
        ASSERT_EQ(sliced.size(), once.size());
        for (size_t s = 0; s < once.size(); ++s) {
            EXPECT_EQ(sliced[s].name, once[s].name);
            EXPECT_EQ(sliced[s].rows, once[s].rows);
        }
        // Read telling how far it has gone: the same sheets, the figures only going up, within what
        // the archive declares.
        std::vector<std::pair<qint64, qint64>> told;
        const std::vector<WorkbookSheet> followed = WorkbookReader::read(
            file, WorkbookReader::Limits{},
            [&](qint64 done, qint64 total) {
                told.emplace_back(done, total);
                return true;
            },
            std::chrono::milliseconds(0));
        ASSERT_EQ(followed.size(), once.size());
        for (size_t s = 0; s < once.size(); ++s) EXPECT_EQ(followed[s].rows, once[s].rows);
        ASSERT_GT(told.size(), 3u);
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_GT(told[i].second, 0);
            EXPECT_LE(told[i].first, told[i].second);
            if (i > 0) {
                EXPECT_GE(told[i].first, told[i - 1].first);
            }
        }
        // The steps above may repeat a figure, so this makes sure that the progress moved at all.
        EXPECT_GT(told.back().first, told.front().first);
    }
    EXPECT_EQ(WorkbookReader::read(ours)[0].rows, big);
}

TEST_F(WorkbookReaderTest, ASlicedReadStopsWhenItsCallerNoLongerWantsIt) {
    Rows big;
    // Long enough for the read to be still under way when it asks for the second time; a file read
    // within one slice would end before it could be stopped.
    for (int r = 0; r < 6000; ++r) big.push_back({QString("Fila %1").arg(r), QString::number(r)});
    const QString file = path("parar.xlsx");
    WorkbookWriter::saveAtomically(file, WorkbookWriter::encode("Hoja", big));
    // The two callbacks answer in opposite senses: here true means stop, so the second question
    // ends the read, while the progress callback below says false to stop.
    int asked = 0;
    EXPECT_THROW(
        kestrova::test::run(WorkbookReader::readInSlices(
            file, WorkbookReader::Limits{}, [&] { return ++asked == 2; }, std::chrono::milliseconds(1))),
        WorkbookReadStopped);
    int told = 0;
    EXPECT_THROW(WorkbookReader::read(
                     file, WorkbookReader::Limits{}, [&](qint64, qint64) { return ++told < 2; },
                     std::chrono::milliseconds(0)),
                 WorkbookReadStopped);
    // Both counts stay at two: once told to stop, the read does not ask again.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(asked, 2);
}

TEST_F(WorkbookReaderTest, EveryCapHoldsWhatIsExactlyAtItAndRefusesOneMore) {
    // Five rows of the four-letter text "fila": the row cap is tried at 5 and 4, and the cell cap
    // at 4 and 3.
    QByteArray rows;
    for (int r = 1; r <= 5; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                "\" t=\"inlineStr\"><is><t>fila</t></is></c></row>";
    const auto entries = handMade(sheetXml(rows));
    const QString file = path("justo.xlsx");
    writeZip(file, entries);
    // What the reader decompresses: every part but the content types.
    qint64 total = 0;
    qint64 largest = 0;
    for (const auto& [name, bytes] : entries) {
        if (name == "[Content_Types].xml") continue;
        total += bytes.size();
        largest = std::max<qint64>(largest, bytes.size());
    }
    const struct {
        const char* what;
        // Sets one cap to what the workbook holds plus `delta`, and leaves the others at their
        // defaults so that only this one can refuse.
        std::function<void(WorkbookReader::Limits&, qint64 delta)> set;
    } caps[] = {
        {"total size", [&](WorkbookReader::Limits& l, qint64 d) { l.maxTotalBytes = total + d; }},
        {"part size", [&](WorkbookReader::Limits& l, qint64 d) { l.maxPartBytes = largest + d; }},
        {"rows", [](WorkbookReader::Limits& l, qint64 d) { l.maxRows = int(5 + d); }},
        {"cell", [](WorkbookReader::Limits& l, qint64 d) { l.maxCellChars = int(4 + d); }},
    };
    // The rows read, whole and in slices; -1 when refused.
    const auto rowsRead = [&](const WorkbookReader::Limits& limits, bool sliced) -> qsizetype {
        try {
            const std::vector<WorkbookSheet> sheets =
                sliced ? kestrova::test::run(
                             WorkbookReader::readInSlices(file, limits, {}, std::chrono::milliseconds(1)))
                       : WorkbookReader::read(file, limits);
            // -2 stands for a wrong number of sheets, so it cannot be taken for a refusal or a
            // count of rows.
            return sheets.size() == 1 ? qsizetype(sheets[0].rows.size()) : -2;
        } catch (const WorkbookError&) {
            return -1;
        }
    };
    for (const auto& cap : caps) {
        SCOPED_TRACE(cap.what);
        WorkbookReader::Limits at;
        cap.set(at, 0);
        WorkbookReader::Limits over;
        // One less than the content needs, so the content is one over the cap.
        cap.set(over, -1);
        for (const bool sliced : {false, true}) {
            EXPECT_EQ(rowsRead(at, sliced), 5) << "sliced " << sliced;
            EXPECT_EQ(rowsRead(over, sliced), -1) << "sliced " << sliced;
        }
    }
    // A cell's cap is told by its reference.
    WorkbookReader::Limits cell;
    // One less than the length of "fila", so the very first cell is refused and named.
    cell.maxCellChars = 3;
    try {
        WorkbookReader::read(file, cell);
        ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.message(), "La celda A1 de la hoja «Hoja» tiene más de 3 caracteres.");
    }
}

// The most memory the process held since the last reset, in bytes; none where the system does not
// let a process reset it.
class PeakMemory {
  public:
    PeakMemory() {
        // On Linux, writing 5 to this file resets the peak resident size of the process to what it
        // holds now. Without the reset, an earlier and hungrier test would hide the growth
        // measured here.
        QFile clear("/proc/self/clear_refs");
        _works = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        // QFile buffers what it writes, so the file is closed before the peak is read; otherwise
        // the starting figure could be taken before the reset.
        clear.close();
        _start = peak();
    }
    // Tests ask this before they judge the growth: where the reset failed, the peak still includes
    // earlier work.
    bool works() const { return _works; }
    // The peak does not go down between resets, so a buffer that was freed again before this call
    // still counts.
    qint64 grownBy() const { return peak() - _start; }

  private:
    // The field reads like "VmHWM:   1234 kB": the name is cut off, the first word taken and
    // kilobytes turned into bytes. Gives 0 where the file or the field is missing.
    static qint64 peak() {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
        return 0;
    }
    bool _works = false;
    qint64 _start = 0;
};

// Shared strings holding `items`, referred to by the sheet's A1.
std::vector<std::pair<QString, QByteArray>> withSharedStrings(const QByteArray& items) {
    // Index 0 is the first item of the shared strings, though messages about them count from 1.
    auto entries = handMade(sheetXml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"));
    entries[3].second.replace(
        "</Relationships>",
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    entries.emplace_back("xl/sharedStrings.xml",
                         R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                             items + "</sst>");
    return entries;
}

TEST_F(WorkbookReaderTest, AnOverlongCellIsRefusedBeforeItIsReadWhole) {
    // 100 MB of one letter compresses to a few hundred kilobytes: the archive passes every size cap
    // but the cell's. The read must refuse it without ever holding the text.
    const qsizetype huge = 100 << 20;
    const qsizetype large = 8 << 20;
    QByteArray runs;
    // 40 runs of 1000 letters make 40,000 characters, already over the cap of 32,767 though no
    // single run is. The case repeats them ten times, so the cap must count the whole string and
    // not each run.
    for (int i = 0; i < 40; ++i) runs += "<r><t>" + QByteArray(1000, 'r') + "</t></r>";
    const struct {
        const char* what;
        // A function, so the bytes of a case exist only while its file is written. Building every
        // case up front would keep more than 100 MB in the process during all the reads.
        std::function<std::vector<std::pair<QString, QByteArray>>()> entries;
        QString message;
    } cases[] = {
        {"a shared string of 100 MB",
         [&] { return withSharedStrings("<si><t>" + QByteArray(huge, 'x') + "</t></si>"); },
         "El texto compartido número 1 del libro tiene más de 32767 caracteres."},
        {"a shared string of many runs, each one short",
         [&] {
             QByteArray many;
             for (int i = 0; i < 10; ++i) many += runs;
             return withSharedStrings("<si>" + many + "</si>");
         },
         "El texto compartido número 1 del libro tiene más de 32767 caracteres."},
        {"an inline string of 8 MB",
         [&] {
             return handMade(sheetXml(R"(<row r="1"><c r="B1" t="inlineStr"><is><t>)" +
                                      QByteArray(large, 'x') + "</t></is></c></row>"));
         },
         "La celda B1 de la hoja «Hoja» tiene más de 32767 caracteres."},
        {"a value of 8 MB in a CDATA section",
         [&] {
             // The parser hands CDATA over as text like any other, so its length has to count in
             // the same way.
             return handMade(sheetXml(R"(<row r="3"><c r="C3" t="str"><v><![CDATA[)" +
                                      QByteArray(large, '7') + "]]></v></c></row>"));
         },
         "La celda C3 de la hoja «Hoja» tiene más de 32767 caracteres."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("largo.xlsx");
        writeZip(file, c.entries());
        for (const bool sliced : {false, true}) {
            // Built after the file is written and anew for each way of reading, so neither the
            // packing nor the read before it counts as growth.
            const PeakMemory memory;
            try {
                if (sliced)
                    kestrova::test::run(WorkbookReader::readInSlices(file, WorkbookReader::Limits{}, {},
                                                                     std::chrono::milliseconds(1)));
                else
                    WorkbookReader::read(file);
                ADD_FAILURE() << "read, sliced " << sliced;
            } catch (const WorkbookError& e) {
                EXPECT_EQ(e.message(), c.message) << "sliced " << sliced;
            }
            if (memory.works()) {
                // 32 MiB is far below the 100 MB of the largest text, so holding that text whole
                // would show.
                EXPECT_LT(memory.grownBy(), 32 << 20) << "sliced " << sliced;
            }
        }
    }
    // A cell of exactly the cap reads.
    const QString file = path("justo-largo.xlsx");
    // 32,767 is the last length accepted; the cases above are all longer.
    writeZip(file, withSharedStrings("<si><t>" + QByteArray(32'767, 'x') + "</t></si>"));
    EXPECT_EQ(WorkbookReader::read(file).front().cell(0, 0).size(), 32'767);
}

TEST_F(WorkbookReaderTest, APartOverItsOwnCapIsRefusedAsItStreams) {
    // The archive declares the sheet's true size, within every cap on the whole workbook: only the
    // part's own cap, counted on the bytes as they are decompressed, refuses it.
    QByteArray rows;
    for (int r = 1; r <= 40'000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r) + "</v></c></row>";
    const QString file = path("parte.xlsx");
    writeZip(file, handMade(sheetXml(rows)));
    WorkbookReader::Limits limits;
    // Half the bytes of the rows, so the cap is reached in the middle of the sheet, after
    // thousands of good rows.
    limits.maxPartBytes = rows.size() / 2;
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "sliced" : "whole");
        try {
            if (sliced)
                kestrova::test::run(
                    WorkbookReader::readInSlices(file, limits, {}, std::chrono::milliseconds(1)));
            else
                WorkbookReader::read(file, limits);
            ADD_FAILURE() << "read";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), "El archivo descomprimido supera el tamaño permitido.");
        }
    }
    // Twice the rows leaves room for the XML around them, which shows that the part cap alone
    // caused the refusal.
    limits.maxPartBytes = rows.size() * 2;
    EXPECT_EQ(WorkbookReader::read(file, limits).front().rows.size(), 40'000u);
}

TEST_F(WorkbookReaderTest, ASheetHoldsAtMostTheRowsASpreadsheetHas) {
    // 1,048,576 is the last row a spreadsheet has. The largest 32-bit integer is there as well
    // because adding one to it would overflow an int; it must be refused like any other row past
    // the end.
    const struct {
        const char* row;
        bool reads;
    } cases[] = {{"1048576", true}, {"1048577", false}, {"2147483647", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QString file = path("filas.xlsx");
        writeZip(file, handMade(sheetXml("<row r=\"" + QByteArray(c.row) + "\"><c><v>1</v></c></row>")));
        try {
            const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
            EXPECT_TRUE(c.reads);
            // One written row gives a sheet of full length: the rows before it are filled in as
            // empty, which is why the row number needs a ceiling.
            EXPECT_EQ(sheets.front().rows.size(), 1'048'576u);
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(c.reads) << e.message().toStdString();
            EXPECT_EQ(e.message(), "El archivo está dañado (xl/worksheets/sheet1.xml: demasiadas filas).");
        }
    }
}

TEST_F(WorkbookReaderTest, AnElementWithTooManyAttributesIsRefusedInOnePass) {
    // 200,000 attributes on one cell (about 3 MB): the XML reader alone would take minutes over it.
    QByteArray attributes;
    // The names differ (a0, a1, …), because repeated names would be malformed XML and could be
    // refused for that instead.
    for (int i = 0; i < 200'000; ++i) attributes += " a" + QByteArray::number(i) + "=\"v\"";
    const struct {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> entries;
    } cases[] = {
        {"a cell", handMade(sheetXml("<row r=\"1\"><c r=\"A1\"" + attributes + "><v>1</v></c></row>"))},
        {"the relationships",
         [&] {
             auto e = handMade(sheetXml(""));
             // The space in the search text matters: it matches the single Relationship element
             // and not the Relationships element around it.
             e[3].second.replace("<Relationship ", "<Relationship" + attributes + " ");
             return e;
         }()},
        {"one more than allowed",
         handMade(sheetXml("<row r=\"1\"><c r=\"A1\"" + attributes.left(attributes.indexOf(" a256=")) +
                           " t=\"n\"><v>1</v></c></row>"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QString("atributos-%1.xlsx").arg(c.what));
        writeZip(file, c.entries);
        try {
            WorkbookReader::read(file);
            ADD_FAILURE() << "read";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.message().contains("más de 256 atributos")) << e.message().toStdString();
        }
    }
    // At the limit the cell reads.
    const QString file = path("atributos-justos.xlsx");
    // Cutting before a255 leaves a0 to a254, 255 attributes; with `r` the cell has exactly 256.
    writeZip(file, handMade(sheetXml("<row r=\"1\"><c" + attributes.left(attributes.indexOf(" a255=")) +
                                     " r=\"A1\"><v>7</v></c></row>")));
    EXPECT_EQ(WorkbookReader::read(file).front().cell(0, 0), "7");
}

TEST_F(WorkbookReaderTest, ATargetOutsideTheWorkbookIsRefusedEvenWhenTheArchiveHoldsAnEntryThere) {
    // The archive itself carries entries named "../…": only the reader's own check keeps it from
    // reading them.
    const QByteArray sheet =
        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>fuera</t></is></c></row>");
    // From xl/, the first target climbs to the root and once more, the second climbs from the root
    // itself, and the third goes through worksheets first. Each of them ends at
    // ../fuera/sheet1.xml, the entry added below.
    for (const QByteArray& target : {QByteArray("../../fuera/sheet1.xml"), QByteArray("/../fuera/sheet1.xml"),
                                     QByteArray("worksheets/../../../fuera/sheet1.xml")}) {
        SCOPED_TRACE(target.toStdString());
        auto entries = handMade(sheet, target);
        // A valid sheet, so a reader that followed the target would return «fuera» and reach the
        // failure line instead of finding nothing there.
        entries.push_back({"../fuera/sheet1.xml", sheet});
        const QString file = path("fuera.xlsx");
        writeZip(file, entries);
        try {
            WorkbookReader::read(file);
            ADD_FAILURE() << "read";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), "El archivo señala una parte fuera del libro.");
        }
    }
}

TEST_F(WorkbookReaderTest, NoEntityIsExpandedOrFetchedAndCharacterReferencesRead) {
    // Ten levels of ten references each: a billion "lol"s if anything expanded them.
    QByteArray laughs = "<!ENTITY l0 \"lol\">";
    for (int level = 1; level < 10; ++level) {
        laughs += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&l" + QByteArray::number(level - 1) + ";";
        laughs += "\">";
    }
    // Ends inside the open bracket of the declaration, and the body starts by closing it; a case
    // puts its own entities in between.
    const QByteArray sheetDtdHead = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [";
    const QByteArray sheetBody =
        "]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>";
    const QString sheetDtd =
        "El archivo está dañado (xl/worksheets/sheet1.xml: declaración DTD no permitida).";
    const struct {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> entries;
        QString message;  // what the refusal says; empty when it only names the sheet part
    } cases[] = {
        {"a billion laughs in the shared strings",
         [&] {
             // The DTD is put into the shared strings and the sheet stays ordinary, so the refusal
             // has to name the other part.
             auto e = withSharedStrings("<si><t>&l9;</t></si>");
             e.back().second.replace("<sst ", "<!DOCTYPE sst [" + laughs + "]><sst ");
             return e;
         }(),
         "El archivo está dañado (xl/sharedStrings.xml: declaración DTD no permitida)."},
        {"a billion laughs in the sheet",
         handMade(sheetDtdHead + laughs + "<!ENTITY x \"&l9;\">" + sheetBody), sheetDtd},
        {"an external entity naming a file of this machine",
         handMade(sheetDtdHead + "<!ENTITY x SYSTEM \"file:///etc/hostname\">" + sheetBody), sheetDtd},
        {"an external parameter entity",
         handMade(sheetDtdHead + "<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;<!ENTITY x \"y\">" +
                  sheetBody),
         sheetDtd},
        {"an external document type",
         handMade("<?xml version=\"1.0\"?><!DOCTYPE worksheet SYSTEM \"file:///etc/hostname\">" +
                  sheetBody.mid(2).replace("&x;", "a")),
         sheetDtd},
        {"an entity that no declaration names",
         handMade(sheetXml("<row><c t=\"str\"><v>&x;</v></c></row>")),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("entidades.xlsx");
        writeZip(file, c.entries);
        for (const bool sliced : {false, true}) {
            try {
                if (sliced)
                    kestrova::test::run(WorkbookReader::readInSlices(file, WorkbookReader::Limits{}, {},
                                                                     std::chrono::milliseconds(1)));
                else
                    WorkbookReader::read(file);
                ADD_FAILURE() << "read, sliced " << sliced;
            } catch (const WorkbookError& e) {
                // An undeclared entity is an error of the XML itself and its wording is the
                // parser's, so only the part named in the message is checked.
                if (c.message.isEmpty())
                    EXPECT_TRUE(e.message().startsWith("El archivo está dañado (xl/worksheets/sheet1.xml: "))
                        << e.message().toStdString();
                else
                    EXPECT_EQ(e.message(), c.message) << "sliced " << sliced;
            }
        }
    }

    // The predefined entities and character references are no entity of a DTD: they read, and a
    // character beyond the basic plane counts two towards a cell's cap, as in any spreadsheet.
    const QByteArray emoji = "&#x1F600;";
    QByteArray atCap;
    // Alternates the character written as UTF-8 with its numeric reference, so both forms must
    // count alike. Each takes two UTF-16 units: 16,383 of them make 32,766, and the leading x
    // brings the cell to 32,767, exactly the cap.
    for (int i = 0; i < 16'383; ++i) atCap += i % 2 ? emoji : QByteArray("\xF0\x9F\x98\x80");
    const QString file = path("referencias.xlsx");
    writeZip(file,
             handMade(sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lt;&amp;&gt;&quot;&apos;"
                               "&#233;&#xE9;</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>x" +
                               atCap + "</t></is></c></row>")));
    const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].cell(0, 0), QString::fromUtf8("<&>\"'éé"));
    EXPECT_EQ(sheets[0].cell(0, 1).size(), 32'767);
    // The last two units must be a whole surrogate pair: a cut at the cap must not split a
    // character.
    EXPECT_EQ(sheets[0].cell(0, 1).right(2), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // A second x makes 32,768 units, one over.
    writeZip(file, handMade(sheetXml("<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>xx" + atCap +
                                     "</t></is></c></row>")));
    try {
        WorkbookReader::read(file);
        ADD_FAILURE() << "one unit over the cap read";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.message(), "La celda B1 de la hoja «Hoja» tiene más de 32767 caracteres.");
    }
}

TEST_F(WorkbookReaderTest, OnlyCommentsAndSpaceMayFollowTheSheet) {
    const QByteArray sheet = sheetXml("<row r=\"1\"><c r=\"A1\"><v>4</v></c></row>");
    // XML allows comments, processing instructions and white space after the root element, but
    // neither text nor a second root. The sheet is complete before the stray part, so the reader
    // has to go on to the end of the part to notice it.
    const struct {
        const char* after;
        bool reads;
    } cases[] = {{"\n<!-- fin -->\n<?hecho?>\n", true}, {"basura", false}, {"<worksheet/>", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        const QString file = path("cola.xlsx");
        writeZip(file, handMade(sheet + c.after));
        for (const bool sliced : {false, true}) {
            try {
                const std::vector<WorkbookSheet> sheets =
                    sliced ? kestrova::test::run(WorkbookReader::readInSlices(
                                 file, WorkbookReader::Limits{}, {}, std::chrono::milliseconds(1)))
                           : WorkbookReader::read(file);
                EXPECT_TRUE(c.reads) << "sliced " << sliced;
                EXPECT_EQ(sheets.front().cell(0, 0), "4");
            } catch (const WorkbookError& e) {
                EXPECT_FALSE(c.reads) << e.message().toStdString();
                // Only the start is compared: the rest of the message depends on what followed the
                // sheet.
                EXPECT_TRUE(e.message().startsWith("El archivo está dañado (xl/worksheets/sheet1.xml: "))
                    << e.message().toStdString();
            }
        }
    }
}

TEST_F(WorkbookReaderTest, ElementsNestedPastAThousandLevelsAreRefusedBeforeTheyFillMemory) {
    // The sheet's own elements (worksheet, sheetData, row, c, is) are five of the levels.
    const struct {
        int nested;
        bool reads;
    } cases[] = {{1019, true}, {1020, false}, {1'000'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nested);
        const QByteArray inner = QByteArray("<x>").repeated(c.nested - 1) + "<t>ok</t>" +
                                 QByteArray("</x>").repeated(c.nested - 1);
        const QString file = path("hondo.xlsx");
        writeZip(file, handMade(sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + inner +
                                         "</is></c></row>")));
        for (const bool sliced : {false, true}) {
            const PeakMemory memory;
            try {
                const std::vector<WorkbookSheet> sheets =
                    sliced ? kestrova::test::run(WorkbookReader::readInSlices(
                                 file, WorkbookReader::Limits{}, {}, std::chrono::milliseconds(1)))
                           : WorkbookReader::read(file);
                EXPECT_TRUE(c.reads) << "sliced " << sliced;
                // The text is found although elements unknown to the format lie between `is` and
                // `t`.
                EXPECT_EQ(sheets.front().cell(0, 0), "ok");
            } catch (const WorkbookError& e) {
                EXPECT_FALSE(c.reads) << e.message().toStdString();
                EXPECT_EQ(
                    e.message(),
                    "El archivo está dañado (xl/worksheets/sheet1.xml: elementos anidados a más de 1024 "
                    "niveles).");
            }
            if (memory.works()) {
                // With a million open elements, keeping a record of each would show here; the
                // refusal must come at the limit and not at the end of the part.
                EXPECT_LT(memory.grownBy(), 32 << 20) << "sliced " << sliced;
            }
        }
    }
}

TEST_F(WorkbookReaderTest, NumbersAndSharedIndexesReadTheSameHoweverTheirDigitsAreWritten) {
    // A number cell gives the value and not the spelling: 007 is 7, 1E3 is 1000 and 2.50 is 2.5,
    // and spaces around it do not count. What is no number (12abc) stays as written, and so do the
    // digits of a text cell. A shared index is read as a number too: " 01 " is item 1, the second
    // string.
    const struct {
        const char* cell;
        const char* text;
    } cases[] = {
        {"<c><v>0</v></c>", "0"},
        {"<c><v>007</v></c>", "7"},
        {"<c><v>123456789012345</v></c>", "123456789012345"},
        {"<c><v>1234567890123456</v></c>", "1234567890123456"},
        {"<c><v> 12 </v></c>", "12"},
        {"<c><v>1E3</v></c>", "1000"},
        {"<c><v>-4</v></c>", "-4"},
        {"<c><v>2.50</v></c>", "2.5"},
        {"<c t=\"n\"><v>12abc</v></c>", "12abc"},
        {"<c t=\"s\"><v>1</v></c>", "segundo"},
        {"<c t=\"s\"><v> 01 </v></c>", "segundo"},
        {"<c t=\"str\"><v>007</v></c>", "007"},
        {"<c t=\"b\"><v>1</v></c>", "true"},
        {"<c t=\"b\"><v>0</v></c>", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        auto entries = withSharedStrings("<si><t>primero</t></si><si><t>segundo</t></si>");
        // Replaces the sheet that withSharedStrings made, keeping the two strings, so an index in
        // the cell has something to point at.
        entries[4].second = sheetXml("<row r=\"1\">" + QByteArray(c.cell) + "</row>");
        const QString file = path("numeros.xlsx");
        writeZip(file, entries);
        EXPECT_EQ(WorkbookReader::read(file).front().cell(0, 0), c.text);
    }
}

// Rows 1 to `count` of one column, "<text>1", "<text>2" ...
QByteArray numberedRows(int count, const QByteArray& text = "fila") {
    QByteArray rows;
    for (int r = 1; r <= count; ++r) {
        // Each row carries its own number in its reference and in its text, so a misplaced row can
        // be seen by its content.
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + text + n +
                "</t></is></c></row>";
    }
    return rows;
}

// Every run a row read hands over, `rows` at a time, until the workbook is read whole.
std::vector<WorkbookRows> runsOf(const QString& file, size_t rows) {
    WorkbookRowReader reader(file, WorkbookReader::Limits{});
    std::vector<WorkbookRows> runs;
    // Goes by atEnd() and not by what next() returns, so the loop holds whether a call hands over
    // several runs or none. The time given to next() is separate from the number of rows asked
    // for.
    while (!reader.atEnd())
        for (WorkbookRows& run : reader.next(rows, std::chrono::milliseconds(5)))
            runs.push_back(std::move(run));
    return runs;
}

TEST_F(WorkbookReaderTest, ARowReadHandsOverRunsThatMakeTheSheetsOfTheWholeRead) {
    Rows big;
    for (int r = 0; r < 6000; ++r)
        big.push_back(
            {QString("0%1").arg(r), QString("Producto %1, «ñ»").arg(r % 97), r % 5 ? QString() : "x"});
    const QString ours = path("nuestro.xlsx");
    WorkbookWriter::saveAtomically(ours, WorkbookWriter::encode("Grande", big));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int r = 0; r < 3000; ++r) rows.push_back({QString("Texto %1").arg(r % 50).toStdString(), r});
    const QString theirs = path("openpyxl.xlsx");
    writeWithOpenpyxl(
        theirs, nlohmann::ordered_json::array({nlohmann::ordered_json{{"name", "Primera"}, {"rows", rows}},
                                               nlohmann::ordered_json{{"name", "Segunda"}, {"rows", rows}}}));
    // Rows left out, an empty sheet, a sheet of one row, one whose first row is its fifth and a row
    // written twice.
    const QString gaps = path("huecos.xlsx");
    // The first sheet jumps from row 3 to row 700, so one written row brings 696 empty ones with
    // it. Row 5 of the last sheet is written twice and must end as one row with both cells.
    writeZip(gaps, handMadeSheets(
                       {R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="B3"><v>3</v></c></row>)"
                        R"(<row r="700"><c r="A700"><v>700</v></c></row><row r="701"/>)",
                        "", R"(<row r="1"><c r="C1"><v>9</v></c></row>)",
                        R"(<row r="5"><c r="A5"><v>5</v></c></row><row r="5"><c r="B5"><v>6</v></c></row>)"
                        R"(<row r="6"><c r="A6"><v>7</v></c></row>)"}));
    const struct {
        QString file;
        bool dense;  // every row holds a cell: no run grows by rows left out
    } cases[] = {{ours, true}, {theirs, true}, {gaps, false}};
    for (const auto& c : cases) {
        const std::vector<WorkbookSheet> whole = WorkbookReader::read(c.file);
        // One row at a time puts a boundary wherever the reader allows one; a hundred is nearer to
        // ordinary use.
        for (const size_t atATime : {size_t(1), size_t(100)}) {
            SCOPED_TRACE(c.file.toStdString() + ", " + std::to_string(atATime) + " at a time");
            std::vector<WorkbookSheet> joined;
            // The row at which the next run must start. SIZE_MAX marks a sheet that has ended, so
            // a further run for it fails the check below.
            size_t next = 0;
            for (WorkbookRows& run : runsOf(c.file, atATime)) {
                if (joined.size() <= run.sheet) {
                    // Sheets must come in order with none left out, the empty one included; it
                    // still has to hand over a run that names and ends it.
                    ASSERT_EQ(run.sheet, joined.size());
                    ASSERT_TRUE(joined.empty() || next == SIZE_MAX) << "the sheet before ended";
                    joined.push_back(WorkbookSheet{run.sheetName, {}});
                    next = 0;
                }
                EXPECT_EQ(run.sheetName, joined.back().name);
                ASSERT_EQ(run.firstRow, next) << "runs follow each other";
                if (c.dense && !run.sheetEnds) {
                    // A run may exceed what was asked by up to 32 rows. A sheet's last run and the
                    // file with gaps are not held to this.
                    EXPECT_LE(run.rows.size(), atATime + 32);
                }
                next = run.sheetEnds ? SIZE_MAX : run.firstRow + run.rows.size();
                for (auto& row : run.rows) joined.back().rows.push_back(std::move(row));
            }
            EXPECT_EQ(next, SIZE_MAX) << "the last sheet ended";
            ASSERT_EQ(joined.size(), whole.size());
            for (size_t s = 0; s < whole.size(); ++s) {
                EXPECT_EQ(joined[s].name, whole[s].name);
                // Joining the runs has to give the same rows as the whole read, with the empty
                // rows between written ones in their places.
                EXPECT_EQ(joined[s].rows, whole[s].rows);
            }
        }
    }
}

TEST_F(WorkbookReaderTest, ARowWrittenBackOverRowsHandedOverEndsTheRowRead) {
    // Row 2 comes again after row 400, with a second cell: the whole read puts it into row 2.
    const QString file = path("desorden.xlsx");
    // Rows 1 to 400 come in order, then row 2 again with a cell in column B that the first writing
    // did not have.
    writeZip(file, handMade(sheetXml(numberedRows(400) + R"(<row r="2"><c r="B2"><v>9</v></c></row>)")));
    const std::vector<WorkbookSheet> whole = WorkbookReader::read(file);
    ASSERT_EQ(whole.front().rows.size(), 400u);
    EXPECT_EQ(whole.front().rows[1], (std::vector<QString>{"fila2", "9"}));
    // Handed over before it comes back: the row read cannot give it, and says so.
    EXPECT_THROW(runsOf(file, 100), WorkbookRowsOutOfOrder);
    // Still held when it comes back: the runs are the whole read's.
    const std::vector<WorkbookRows> runs = runsOf(file, 1000);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().rows, whole.front().rows);
}

TEST_F(WorkbookReaderTest, ARowReadRefusesWhatTheWholeReadRefusesAfterTheRowsBeforeIt) {
    const QByteArray rows = numberedRows(3000);
    const struct {
        const char* what;
        // Each ending is refused for a different reason: the XML itself, a cell's length, the row
        // number, or an index into strings the workbook does not have.
        QByteArray last;  // written after 3,000 good rows
    } cases[] = {
        {"a tag that does not match", R"(<row r="3001"><c r="A3001"><v>1</c></row>)"},
        {"a cell over the cap", R"(<row r="3001"><c r="A3001" t="inlineStr"><is><t>)" +
                                    QByteArray(40'000, 'x') + "</t></is></c></row>"},
        {"a row past the last a spreadsheet has", R"(<row r="1048577"><c><v>1</v></c></row>)"},
        {"a shared string that is not there", R"(<row r="3001"><c r="A3001" t="s"><v>7</v></c></row>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("danado.xlsx");
        writeZip(file, handMade(sheetXml(rows + c.last)));
        // Taken from the whole read, so this test does not repeat the wording; it stays empty if
        // the file was read after all, which the assertion below catches.
        QString refusal;
        try {
            WorkbookReader::read(file);
        } catch (const WorkbookError& e) {
            refusal = e.message();
        }
        ASSERT_FALSE(refusal.isEmpty());
        WorkbookRowReader reader(file, WorkbookReader::Limits{});
        // Counted outside the try block, so the rows handed over before the throw are still known
        // after it.
        size_t handed = 0;
        try {
            while (!reader.atEnd())
                for (const WorkbookRows& run : reader.next(500, std::chrono::milliseconds(5)))
                    handed += run.rows.size();
            ADD_FAILURE() << "read whole";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message(), refusal);
        }
        // Of 3000 good rows, up to one step of 500 may still be held when the refusal comes, which
        // leaves at least 2500 handed over.
        EXPECT_GE(handed, 2500u) << "the rows before it were handed over";
    }
    const QString notAWorkbook = path("no-es.xlsx");
    QFile f(notAWorkbook);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no es un libro");
    f.close();
    // What is no archive is refused when the reader is built, before any call to next().
    EXPECT_THROW(WorkbookRowReader(notAWorkbook, WorkbookReader::Limits{}), WorkbookError);
}

}  // namespace workbook_reader_test
