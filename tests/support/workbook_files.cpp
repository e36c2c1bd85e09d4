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
        file.close();
    }
    zip.close();
    ASSERT_EQ(zip.getZipError(), 0);
}

void writeWithOpenpyxl(const QString& path, const nlohmann::ordered_json& sheets) {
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
    spec.flush();
    QProcess python;
    // Debian's interpreter, which has the python3-openpyxl package; another one on PATH may not.
    python.start("/usr/bin/python3", {"-c", script, spec.fileName(), path});
    ASSERT_TRUE(python.waitForFinished(60'000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

}  // namespace kestrova::test
