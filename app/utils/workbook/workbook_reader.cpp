#include "utils/workbook/workbook_reader.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>
#include <utility>

#include "utils/loop_pause.h"
#include "utils/xml_attribute_limit.h"

namespace {

// How often the parsers look at the clock, in XML tokens.
constexpr int kTokensPerCheck = 32;

// Reads the parts of one archive, counting what is decompressed against the caps.
class PartSource {
  public:
    PartSource(const QString& path, const WorkbookReader::Limits& limits) : _zip(path), _limits(limits) {
        const QFileInfo info(path);
        if (!info.isFile()) throw WorkbookError(QStringLiteral("El archivo no existe o no es un archivo."));
        if (info.size() > limits.maxFileBytes)
            throw WorkbookError(QStringLiteral("El archivo es demasiado grande para importarlo."));
        if (!_zip.open(QuaZip::mdUnzip))
            throw WorkbookError(QStringLiteral("El archivo no es un libro de Excel (.xlsx) legible."));
    }

    // The whole decompressed part; none when the archive holds no such entry.
    std::optional<QByteArray> read(const QString& name) {
        if (!open(name)) return std::nullopt;
        while (!readSome(nullptr)) {
        }
        return take();
    }

    // Step by step: open() the entry (false when there is none), then readSome() until it returns
    // true (it stops early once `slice` has run out), then take() the bytes.
    bool open(const QString& name) {
        _file.reset();
        _out.clear();
        _name = name;
        if (!_zip.setCurrentFile(name, QuaZip::csInsensitive)) return false;
        QuaZipFileInfo64 info;
        if (_zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > _limits.maxPartBytes)
            throw tooLarge();
        _file = std::make_unique<QuaZipFile>(&_zip);
        if (!_file->open(QIODevice::ReadOnly)) throw damaged(name);
        return true;
    }

    bool readSome(const WorkbookReader::Slice* slice) {
        char buffer[64 * 1024];
        // The declared size may lie: the bytes actually produced are what count.
        for (;;) {
            const qint64 n = _file->read(buffer, sizeof buffer);
            if (n < 0) throw damaged(_name);
            if (n == 0) break;
            _total += n;
            if (_out.size() + n > _limits.maxPartBytes || _total > _limits.maxTotalBytes) throw tooLarge();
            _out.append(buffer, n);
            if (slice && slice->over()) return false;
        }
        _file->close();
        if (_file->getZipError() != UNZ_OK) throw damaged(_name);
        _file.reset();
        return true;
    }

    QByteArray take() { return std::exchange(_out, QByteArray()); }

  private:
    static WorkbookError tooLarge() {
        return WorkbookError(QStringLiteral("El archivo descomprimido supera el tamaño permitido."));
    }
    static WorkbookError damaged(const QString& name) {
        return WorkbookError(QStringLiteral("El archivo está dañado (%1).").arg(name));
    }

    QuaZip _zip;
    WorkbookReader::Limits _limits;
    qint64 _total = 0;
    std::unique_ptr<QuaZipFile> _file;
    QByteArray _out;
    QString _name;
};

WorkbookError malformed(const QString& part, const QString& why) {
    return WorkbookError(QStringLiteral("El archivo está dañado (%1: %2).").arg(part, why));
}

// A part is scanned before the XML reader sees it, which would take minutes over an element of
// hundreds of thousands of attributes.
const QByteArray& withFewAttributes(const QByteArray& bytes, const QString& part) {
    if (xmlElementOverAttributes(QByteArrayView(bytes)))
        throw malformed(
            part, QStringLiteral("un elemento tiene más de %1 atributos").arg(kXmlMaxAttributesPerElement));
    return bytes;
}

// Advances to the next token, refusing a DTD and reporting a malformed document.
bool next(QXmlStreamReader& xml, const QString& part) {
    if (xml.atEnd()) return false;
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD) throw malformed(part, QStringLiteral("declaración DTD no permitida"));
    if (token == QXmlStreamReader::Invalid) throw malformed(part, xml.errorString());
    return token != QXmlStreamReader::EndDocument;
}

// The text of every <t> under the current element (a shared string item or an inline string),
// leaving out phonetic runs; ends on the element's end.
QString collectRuns(QXmlStreamReader& xml, const QString& part) {
    QString text;
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && next(xml, part)) {
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (xml.hasError()) throw malformed(part, xml.errorString());
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == u"rPh") --phonetic;
        }
    }
    return text;
}

// A part name from a relationship target, inside the archive: absolute targets start at its root,
// others at the folder of the part holding the relationship. Anything leaving the archive is refused.
QString resolveTarget(const QString& baseFolder, const QString& target) {
    QString joined =
        target.startsWith('/') ? target.mid(1) : (baseFolder.isEmpty() ? target : baseFolder + '/' + target);
    joined = QDir::cleanPath(joined);
    if (joined.isEmpty() || joined.startsWith(QStringLiteral("..")) || joined.startsWith('/') ||
        joined.contains(':'))
        throw WorkbookError(QStringLiteral("El archivo señala una parte fuera del libro."));
    return joined;
}

QString folderOf(const QString& part) {
    const int slash = part.lastIndexOf('/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString& part) {
    const int slash = part.lastIndexOf('/');
    return (slash < 0 ? QString() : part.left(slash + 1)) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

struct Relationship {
    QString type;
    QString target;
    bool external = false;
};

QHash<QString, Relationship> readRelationships(PartSource& source, const QString& relsPart) {
    QHash<QString, Relationship> out;
    const std::optional<QByteArray> bytes = source.read(relsPart);
    if (!bytes) return out;
    QXmlStreamReader xml(withFewAttributes(*bytes, relsPart));
    while (next(xml, relsPart)) {
        if (!xml.isStartElement() || xml.name() != u"Relationship") continue;
        const QXmlStreamAttributes a = xml.attributes();
        out.insert(a.value("Id").toString(),
                   {a.value("Type").toString(), a.value("Target").toString(),
                    a.value("TargetMode").compare(u"External", Qt::CaseInsensitive) == 0});
    }
    return out;
}

QString numberText(const QString& raw) {
    bool ok = false;
    const double value = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return raw;
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The r:id of a <sheet>: the relationships namespace differs between transitional and strict files.
QString relationshipId(const QXmlStreamAttributes& attributes) {
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == u"id" && !a.namespaceUri().isEmpty()) return a.value().toString();
    return {};
}

// The shared strings part, parsed a slice at a time.
class SharedStringsParse {
  public:
    SharedStringsParse(QByteArray bytes, QString part) : _bytes(std::move(bytes)), _part(std::move(part)) {
        withFewAttributes(_bytes, _part);
        _device.setBuffer(&_bytes);
        _device.open(QIODevice::ReadOnly);
        _xml.setDevice(&_device);
    }

    // True once the part is read whole; false when the slice ran out first.
    bool step(const WorkbookReader::Slice* slice) {
        for (int n = 1;; ++n) {
            if (slice && n % kTokensPerCheck == 0 && slice->over()) return false;
            if (!next(_xml, _part)) return true;
            if (_xml.isStartElement() && _xml.name() == u"si") _out.push_back(collectRuns(_xml, _part));
        }
    }
    std::vector<QString> take() { return std::move(_out); }

  private:
    // Read through a device, so that the reader decodes the text a piece at a time as it goes.
    QByteArray _bytes;
    QBuffer _device;
    QXmlStreamReader _xml;
    QString _part;
    std::vector<QString> _out;
};

// One worksheet part, parsed a slice at a time into its sheet.
class SheetParse {
  public:
    SheetParse(QByteArray bytes, QString part, const std::vector<QString>& shared,
               const WorkbookReader::Limits& limits, WorkbookSheet& sheet)
        : _bytes(std::move(bytes)), _part(std::move(part)), _shared(shared), _limits(limits), _sheet(sheet) {
        withFewAttributes(_bytes, _part);
        _device.setBuffer(&_bytes);
        _device.open(QIODevice::ReadOnly);
        _xml.setDevice(&_device);
    }

    // True once the part is read whole; false when the slice ran out first (between two cells).
    bool step(const WorkbookReader::Slice* slice) {
        for (int n = 1;; ++n) {
            if (slice && n % kTokensPerCheck == 0 && slice->over()) return false;
            if (!next(_xml, _part)) return true;
            if (!_xml.isStartElement()) continue;
            if (_xml.name() == u"row") {
                const QString r = _xml.attributes().value("r").toString();
                bool ok = false;
                const int number = r.toInt(&ok);
                _row = ok && number > 0 ? number - 1 : _row + 1;
                _column = -1;
                if (_row >= _limits.maxRows) throw malformed(_part, QStringLiteral("demasiadas filas"));
                continue;
            }
            if (_xml.name() != u"c") continue;
            if (_row < 0) _row = 0;
            const QXmlStreamAttributes a = _xml.attributes();
            const QString reference = a.value("r").toString();
            _column = reference.isEmpty() ? _column + 1 : WorkbookReader::columnOfReference(reference);
            if (_column < 0 || _column >= _limits.maxColumns)
                throw malformed(_part, QStringLiteral("celda ") + reference);
            const QString type = a.value("t").toString();

            QString raw;
            bool inlineText = false;
            int depth = 1;
            while (depth > 0 && next(_xml, _part)) {
                if (_xml.isStartElement()) {
                    if (_xml.name() == u"v") {
                        raw = _xml.readElementText();
                        if (_xml.hasError()) throw malformed(_part, _xml.errorString());
                    } else if (_xml.name() == u"is") {
                        raw = collectRuns(_xml, _part);
                        inlineText = true;
                    } else {
                        ++depth;
                    }
                } else if (_xml.isEndElement()) {
                    --depth;
                }
            }

            QString text;
            if (type == u"s") {
                bool ok = false;
                const qsizetype index = raw.trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qsizetype(_shared.size()))
                    throw malformed(_part, QStringLiteral("texto compartido inexistente en ") + reference);
                text = _shared[size_t(index)];
            } else if (type == u"b") {
                text = raw.trimmed() == u"1" || raw.trimmed().compare(u"true", Qt::CaseInsensitive) == 0
                           ? QStringLiteral("true")
                           : QStringLiteral("false");
            } else if (inlineText || type == u"str" || type == u"inlineStr" || type == u"e" || type == u"d") {
                text = raw;
            } else if (!raw.isEmpty()) {
                text = numberText(raw);
            }
            if (text.isEmpty()) continue;
            if (text.size() > _limits.maxCellChars)
                throw WorkbookError(
                    QStringLiteral("La celda %1 de la hoja «%2» tiene más de %3 caracteres.")
                        .arg(reference.isEmpty() ? QString::number(_row + 1) : reference, _sheet.name)
                        .arg(_limits.maxCellChars));
            if (_sheet.rows.size() <= size_t(_row)) _sheet.rows.resize(size_t(_row) + 1);
            std::vector<QString>& cells = _sheet.rows[size_t(_row)];
            if (cells.size() <= size_t(_column)) cells.resize(size_t(_column) + 1);
            cells[size_t(_column)] = text;
        }
    }

  private:
    // Read through a device, so that the reader decodes the text a piece at a time as it goes.
    QByteArray _bytes;
    QBuffer _device;
    QXmlStreamReader _xml;
    QString _part;
    const std::vector<QString>& _shared;
    const WorkbookReader::Limits& _limits;
    WorkbookSheet& _sheet;
    int _row = -1;
    int _column = -1;
};

// The whole read, in steps: the small parts (relationships, the workbook part) at the start, then
// the shared strings and each worksheet decompressed and parsed a slice at a time.
class Reading {
  public:
    Reading(const QString& path, const WorkbookReader::Limits& limits)
        : _source(path, limits), _limits(limits) {
        for (const Relationship& r : readRelationships(_source, QStringLiteral("_rels/.rels")))
            if (r.type.endsWith(QStringLiteral("/officeDocument")) && !r.external)
                _workbookPart = resolveTarget(QString(), r.target);

        std::optional<QByteArray> workbookXml = _source.read(_workbookPart);
        if (!workbookXml)
            throw WorkbookError(QStringLiteral("El archivo no es un libro de Excel (.xlsx) legible."));
        _workbookBytes = std::move(*workbookXml);
        _workbookXml.addData(withFewAttributes(_workbookBytes, _workbookPart));
        _workbookFolder = folderOf(_workbookPart);
        _rels = readRelationships(_source, relsOf(_workbookPart));
        for (const Relationship& r : _rels)
            if (r.type.endsWith(QStringLiteral("/sharedStrings")) && !r.external)
                _sharedTargets.push_back(r.target);
    }

    // True once every sheet is read; false when the slice ran out first.
    bool step(const WorkbookReader::Slice* slice) {
        for (;;) {
            switch (_phase) {
                case Phase::nextShared:
                    if (_sharedDone == _sharedTargets.size()) {
                        _phase = Phase::nextSheet;
                        break;
                    }
                    _part = resolveTarget(_workbookFolder, _sharedTargets[_sharedDone++]);
                    if (!_source.open(_part)) throw malformed(_part, QStringLiteral("falta la parte"));
                    _phase = Phase::sharedBytes;
                    break;
                case Phase::sharedBytes:
                    if (!_source.readSome(slice)) return false;
                    _sharedParse = std::make_unique<SharedStringsParse>(_source.take(), _part);
                    _phase = Phase::sharedParse;
                    break;
                case Phase::sharedParse:
                    if (!_sharedParse->step(slice)) return false;
                    _shared = _sharedParse->take();
                    _sharedParse.reset();
                    _phase = Phase::nextShared;
                    break;
                case Phase::nextSheet:
                    if (!openNextSheet()) {
                        if (_sheets.empty()) throw WorkbookError(QStringLiteral("El libro no tiene hojas."));
                        return true;
                    }
                    _phase = Phase::sheetBytes;
                    break;
                case Phase::sheetBytes:
                    if (!_source.readSome(slice)) return false;
                    _sheetParse =
                        std::make_unique<SheetParse>(_source.take(), _part, _shared, _limits, _sheet);
                    _phase = Phase::sheetParse;
                    break;
                case Phase::sheetParse:
                    if (!_sheetParse->step(slice)) return false;
                    _sheetParse.reset();
                    _sheets.push_back(std::exchange(_sheet, WorkbookSheet{}));
                    _phase = Phase::nextSheet;
                    break;
            }
            if (slice && slice->over()) return false;
        }
    }

    std::vector<WorkbookSheet> take() { return std::move(_sheets); }

  private:
    enum class Phase { nextShared, sharedBytes, sharedParse, nextSheet, sheetBytes, sheetParse };

    // Moves on to the next worksheet of the workbook part and opens its entry; false after the last.
    bool openNextSheet() {
        while (next(_workbookXml, _workbookPart)) {
            if (!_workbookXml.isStartElement() || _workbookXml.name() != u"sheet") continue;
            _sheet = WorkbookSheet{};
            _sheet.name = _workbookXml.attributes().value("name").toString();
            const auto rel = _rels.constFind(relationshipId(_workbookXml.attributes()));
            if (rel == _rels.constEnd() || rel->external)
                throw malformed(_workbookPart, QStringLiteral("hoja sin contenido: ") + _sheet.name);
            // Chart sheets and dialog sheets hold no cells.
            if (!rel->type.endsWith(QStringLiteral("/worksheet"))) continue;
            _part = resolveTarget(_workbookFolder, rel->target);
            if (!_source.open(_part)) throw malformed(_part, QStringLiteral("falta la parte"));
            return true;
        }
        return false;
    }

    PartSource _source;
    WorkbookReader::Limits _limits;
    QString _workbookPart = QStringLiteral("xl/workbook.xml");
    QString _workbookFolder;
    QByteArray _workbookBytes;
    QXmlStreamReader _workbookXml;
    QHash<QString, Relationship> _rels;
    std::vector<QString> _sharedTargets;
    size_t _sharedDone = 0;
    std::vector<QString> _shared;
    Phase _phase = Phase::nextShared;
    QString _part;
    std::unique_ptr<SharedStringsParse> _sharedParse;
    std::unique_ptr<SheetParse> _sheetParse;
    WorkbookSheet _sheet;
    std::vector<WorkbookSheet> _sheets;
};

}  // namespace

QString WorkbookSheet::cell(size_t row, size_t column) const {
    if (row >= rows.size() || column >= rows[row].size()) return {};
    return rows[row][column];
}

int WorkbookReader::columnOfReference(const QString& reference) {
    qint64 column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            column = column * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            column = column * 26 + (u - 'a' + 1);
        else
            break;
        if (++letters > 3) return -1;
    }
    return letters == 0 ? -1 : int(column - 1);
}

std::vector<WorkbookSheet> WorkbookReader::read(const QString& path, const Limits& limits) {
    Reading reading(path, limits);
    while (!reading.step(nullptr)) {
    }
    return reading.take();
}

QCoro::Task<std::vector<WorkbookSheet>> WorkbookReader::readInSlices(QString path, Limits limits,
                                                                     std::function<bool()> stopped,
                                                                     std::chrono::milliseconds slice) {
    auto reading = std::make_unique<Reading>(path, limits);
    for (;;) {
        const Slice turn(slice);
        if (reading->step(&turn)) break;
        co_await yieldToLoop();
        if (stopped && stopped()) throw WorkbookReadStopped();
    }
    co_return reading->take();
}
