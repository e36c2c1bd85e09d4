/*
 * Parses comma-separated text into records and writes fields back, with a guard for cells a
 * spreadsheet would run as formulas. CsvReader is a state machine that keeps its position, open
 * field and open record in members, so readSome can stop when its budget is spent and later go on
 * from there. Characters gather in _field, endField moves it into _record, and endRecord moves
 * that into _records, which take() hands over once readSome has returned true.
 */
#include "utils/csv.h"

#include <QStringList>

namespace {

bool startsFormula(QStringView text) {
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    // A leading tab or carriage return is dropped by some spreadsheets, which then run what follows.
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A text that a spreadsheet would run, or one that already looks guarded and must keep its quote.
bool needsGuard(QStringView text) {
    if (startsFormula(text)) return true;
    // Looking through a run of leading quotes keeps the guard reversible: '=1 is written as ''=1,
    // and reading it back takes off one quote.
    return text.startsWith(u'\'') && (startsFormula(text.mid(1)) || needsGuard(text.mid(1)));
}

}  // namespace

CsvReader::CsvReader(QString text) : _text(std::move(text)) {}

void CsvReader::endField() {
    _record.push_back(std::move(_field));
    _field = {};
    _afterQuote = false;
}

void CsvReader::append(QChar c) {
    _field.text += c;
    if (_maxField >= 0 && _field.text.size() > _maxField) fieldTooLong();
}

void CsvReader::append(qsizetype from, qsizetype to) {
    _field.text.append(QStringView(_text).sliced(from, to - from));
    if (_maxField >= 0 && _field.text.size() > _maxField) fieldTooLong();
}

void CsvReader::fieldTooLong() const {
    // One is added because the open field and the open record are not in their lists yet.
    throw CsvError(QStringLiteral("El campo %1 del registro %2 tiene más de %3 caracteres")
                       .arg(_record.size() + 1)
                       .arg(_records.size() + 1)
                       .arg(_maxField));
}

void CsvReader::endRecord() {
    endField();
    _records.push_back(std::move(_record));
    _record = {};
    _any = false;
}

bool CsvReader::readSome(qsizetype budget) {
    const QString& text = _text;
    const qsizetype n = text.size();
    qsizetype& i = _at;
    // A budget of 0, or one reaching past the end, reads to the end. The look-ahead below tests n
    // and not stop, so a doubled quote or a CRLF that straddles the budget is still seen as a
    // pair.
    const qsizetype stop = budget > 0 && budget < n - i ? i + budget : n;
    for (; i < stop; ++i) {
        const QChar c = text[i];
        if (_inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    append(u'"');
                    ++i;
                } else {
                    _inQuotes = false;
                    _afterQuote = true;
                }
            } else {
                // The quoted text up to the next quote, in one piece.
                qsizetype end = i + 1;
                while (end < stop && text[end] != u'"') ++end;
                append(i, end);
                // The loop's own ++i then lands on the quote, or on stop.
                i = end - 1;
            }
            continue;
        }
        if (c == u',') {
            endField();
            _any = true;
        } else if (c == u'\r' || c == u'\n') {
            // Skips the second half of a CRLF, which would otherwise end another, empty record.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endRecord();
        } else if (c == u'"' && _field.text.isEmpty() && !_field.quoted) {
            _inQuotes = true;
            _field.quoted = true;
            _any = true;
        } else if (_afterQuote) {
            throw CsvError(QStringLiteral("Texto después de una comilla de cierre en el registro %1")
                               .arg(_records.size() + 1));
        } else {
            // The field up to its end, in one piece: past its first character a quote is its own.
            qsizetype end = i + 1;
            while (end < stop && text[end] != u',' && text[end] != u'\r' && text[end] != u'\n') ++end;
            append(i, end);
            _any = true;
            i = end - 1;
        }
    }
    if (i < n) return false;
    if (_inQuotes)
        throw CsvError(QStringLiteral("Comilla sin cerrar en el registro %1").arg(_records.size() + 1));
    // Closes a last record that has no line end. _any also catches one such as "a,", whose last
    // field is empty.
    if (_any || !_field.text.isEmpty()) endRecord();
    _any = false;
    _field = {};
    return true;
}

std::vector<CsvRecord> readCsv(const QString& text) {
    CsvReader reader(text);
    reader.readSome(0);
    return reader.take();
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
    // The guard goes on before the quoting, so -1,5 is written as "'-1,5" with the apostrophe
    // inside.
    return csvField(needsGuard(value) ? u'\'' + value : value);
}

QString csvTextFromCell(const QString& cell) {
    // Takes the quote off only where csvTextCell would have put it: '=1 gives =1, while 'abc stays
    // whole.
    if (cell.startsWith(u'\'') && needsGuard(QStringView(cell).mid(1))) return cell.mid(1);
    return cell;
}

QString joinCsvRecords(const QStringList& records) {
    return records.join(QStringLiteral("\r\n"));
}
