/*
 * Makes workbooks for tests in two independent ways: handMadeSheets() composes the XML parts in
 * memory for writeZip() to pack, and writeWithOpenpyxl() hands a JSON description to a Python
 * process. Both writers report errors with ASSERT macros, which need a void function and only
 * leave that function, so a caller runs on after a failure unless it checks for one.
 */
#include "support/workbook_files.h"

#include <gtest/gtest.h>
#include <quazip.h>
#include <quazipfile.h>

#include <QProcess>
#include <QTemporaryFile>

namespace kestrova::test {

void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate)) << path.toStdString();
    for (const auto& [name, bytes] : entries) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // QuaZip allows one open entry per archive, so each is closed before the next is opened.
        file.close();
    }
    zip.close();
    // Closing writes the archive's central directory, so an error there can be seen only
    // afterwards.
    ASSERT_EQ(zip.getZipError(), 0);
}

std::vector<std::pair<QString, QByteArray>> handMadeSheets(const std::vector<QByteArray>& sheetData) {
    QByteArray sheets, rels;
    std::vector<std::pair<QString, QByteArray>> entries{
        {"[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)"}};
    // Numbers start at 1 and tie three places together: the second item becomes sheet "Hoja2",
    // relationship "rId2" and part "xl/worksheets/sheet2.xml". The row XML goes in unescaped, so
    // it must already be well formed.
    for (size_t i = 1; i <= sheetData.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i));
        sheets += R"(<sheet name="Hoja)" + n + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + R"("/>)";
        rels +=
            R"(<Relationship Id="rId)" + n +
            R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
            n + R"(.xml"/>)";
        entries.emplace_back("xl/worksheets/sheet" + n + ".xml",
                             R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                                 sheetData[i - 1] + "</sheetData></worksheet>");
    }
    // The workbook and its relationships come last because their text is complete only after the
    // loop.
    entries.emplace_back("xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
                                                sheets + "</sheets></workbook>");
    entries.emplace_back("xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                                                           rels + "</Relationships>");
    return entries;
}

void writeWithOpenpyxl(const QString& path, const nlohmann::ordered_json& sheets) {
    // A new Workbook already holds one sheet, which is removed so that only the listed ones
    // remain, in list order.
    static const char* script = R"(
import json, sys
from openpyxl import Workbook
wb = Workbook()
wb.remove(wb.active)
for s in json.load(open(sys.argv[1], encoding="utf-8")):
    ws = wb.create_sheet(s["name"])
    for row in s["rows"]:
        ws.append(row)
wb.save(sys.argv[2])
)";
    QTemporaryFile spec;
    ASSERT_TRUE(spec.open());
    spec.write(QByteArray::fromStdString(sheets.dump()));
    // Python opens the file by name, so buffered bytes must reach it before the process starts.
    spec.flush();
    QProcess python;
    // Debian's interpreter, which has the python3-openpyxl package; another one on PATH may not.
    python.start("/usr/bin/python3", {"-c", script, spec.fileName(), path});
    // Also false when the interpreter could not be started, so the exit code is read only after a
    // real run.
    ASSERT_TRUE(python.waitForFinished(60'000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

}  // namespace kestrova::test
