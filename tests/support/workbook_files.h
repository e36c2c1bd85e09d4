#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace kestrova::test {

// Writes a zip archive holding the given entries (name, bytes), deflated; fails the test on error.
void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries);

// The entries of a workbook made by hand as another tool writes one (inline texts, one entry per
// part): one worksheet "Hoja1", "Hoja2" ... per item of `sheetData`, each the XML of its rows.
std::vector<std::pair<QString, QByteArray>> handMadeSheets(const std::vector<QByteArray>& sheetData);

// Has openpyxl, another tool than ours, write a workbook. `sheets` is a list of
// {"name": ..., "rows": [[cell, ...], ...]}: a cell is a text, a number, a boolean or null (no
// cell); a text starting with "=" becomes a formula without a cached value. Fails the test on error.
void writeWithOpenpyxl(const QString& path, const nlohmann::ordered_json& sheets);

}  // namespace kestrova::test
