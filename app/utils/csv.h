#pragma once

// Comma-separated text as RFC 4180 lays it out: fields separated by commas, records by CRLF (LF and
// CR alone are also read as record ends), a field holding a comma, a double quote or a line end
// enclosed in double quotes with each inner quote doubled.

#include <QString>
#include <stdexcept>
#include <vector>

struct CsvField {
    QString text;
    bool quoted = false;  // it was enclosed in double quotes
};
using CsvRecord = std::vector<CsvField>;

class CsvError : public std::runtime_error {
  public:
    explicit CsvError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Every record of the text; a final record end adds no empty record. A quote left open fails.
std::vector<CsvRecord> readCsv(const QString& text);

// readCsv a piece at a time: readSome(budget) reads up to `budget` more characters (0: all that is
// left) and returns true once the text is read whole; take() then gives the records.
class CsvReader {
  public:
    explicit CsvReader(QString text);
    bool readSome(qsizetype budget);
    std::vector<CsvRecord> take() { return std::move(_records); }
    // A field growing past `chars` fails the read at once, naming its field and record, instead of
    // after the whole file has been read.
    void setMaxFieldChars(qsizetype chars) { _maxField = chars; }
    // Characters read so far, of size().
    qsizetype position() const { return _at; }
    qsizetype size() const { return _text.size(); }

  private:
    void endField();
    void endRecord();
    void append(QChar c);
    // Characters [from, to) of the text.
    void append(qsizetype from, qsizetype to);
    [[noreturn]] void fieldTooLong() const;

    QString _text;
    qsizetype _at = 0;
    qsizetype _maxField = -1;
    std::vector<CsvRecord> _records;
    CsvRecord _record;
    CsvField _field;
    bool _inQuotes = false;
    bool _afterQuote = false;  // a quoted field has closed; only a comma or a record end may follow
    bool _any = false;         // the current record holds something (a field or a comma)
};

// One field as written: bare, or quoted where the field needs it.
QString csvField(const QString& value);

// A text cell of a file meant for spreadsheets: a text that a spreadsheet would run as a formula
// (starting with =, +, -, @, a tab or a carriage return, or with a quote before one of them) gets a
// leading "'", which
// spreadsheets show as text. csvTextFromCell takes it off again.
QString csvTextCell(const QString& value);
QString csvTextFromCell(const QString& cell);

// Records joined by CRLF, none after the last.
QString joinCsvRecords(const QStringList& records);
