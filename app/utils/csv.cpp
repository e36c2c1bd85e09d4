#include "utils/csv.h"

#include <QStringList>

namespace {

bool startsFormula(QStringView text) {
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// A text that a spreadsheet would run, or one that already looks guarded and must keep its quote.
bool needsGuard(QStringView text) {
    if (startsFormula(text)) return true;
    return text.startsWith(u'\'') && (startsFormula(text.mid(1)) || needsGuard(text.mid(1)));
}

}  // namespace

std::vector<CsvRecord> readCsv(const QString& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    bool inQuotes = false;
    bool afterQuote = false;  // a quoted field has closed; only a comma or a record end may follow
    bool any = false;         // the current record holds something (a field or a comma)
    const auto endField = [&] {
        record.push_back(std::move(field));
        field = {};
        afterQuote = false;
    };
    const auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        record = {};
        any = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.text += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                field.text += c;
            }
            continue;
        }
        if (c == u',') {
            endField();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endRecord();
        } else if (c == u'"' && field.text.isEmpty() && !field.quoted) {
            inQuotes = true;
            field.quoted = true;
            any = true;
        } else if (afterQuote) {
            throw CsvError(QStringLiteral("Texto después de una comilla de cierre en el registro %1")
                               .arg(records.size() + 1));
        } else {
            field.text += c;
            any = true;
        }
    }
    if (inQuotes)
        throw CsvError(QStringLiteral("Comilla sin cerrar en el registro %1").arg(records.size() + 1));
    if (any || !field.text.isEmpty()) endRecord();
    return records;
}

QString csvField(const QString& value) {
    const bool quote =
        value.contains(u',') || value.contains(u'"') || value.contains(u'\r') || value.contains(u'\n');
    if (!quote) return value;
    QString out = value;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString csvTextCell(const QString& value) {
    return csvField(needsGuard(value) ? u'\'' + value : value);
}

QString csvTextFromCell(const QString& cell) {
    if (cell.startsWith(u'\'') && needsGuard(QStringView(cell).mid(1))) return cell.mid(1);
    return cell;
}

QString joinCsvRecords(const QStringList& records) {
    return records.join(QStringLiteral("\r\n"));
}
