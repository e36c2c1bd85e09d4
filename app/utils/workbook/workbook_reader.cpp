#include "utils/workbook/workbook_reader.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

namespace {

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
        if (!_zip.setCurrentFile(name, QuaZip::csInsensitive)) return std::nullopt;
        QuaZipFileInfo64 info;
        if (_zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > _limits.maxPartBytes)
            throw tooLarge();
        QuaZipFile file(&_zip);
        if (!file.open(QIODevice::ReadOnly)) throw damaged(name);
        QByteArray out;
        char buffer[64 * 1024];
        // The declared size may lie: the bytes actually produced are what count.
        for (;;) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n < 0) throw damaged(name);
            if (n == 0) break;
            _total += n;
            if (out.size() + n > _limits.maxPartBytes || _total > _limits.maxTotalBytes) throw tooLarge();
            out.append(buffer, n);
        }
        file.close();
        if (file.getZipError() != UNZ_OK) throw damaged(name);
        return out;
    }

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
};

WorkbookError malformed(const QString& part, const QString& why) {
    return WorkbookError(QStringLiteral("El archivo está dañado (%1: %2).").arg(part, why));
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
    QXmlStreamReader xml(*bytes);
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

std::vector<QString> readSharedStrings(PartSource& source, const QString& part) {
    std::vector<QString> out;
    const std::optional<QByteArray> bytes = source.read(part);
    if (!bytes) throw malformed(part, QStringLiteral("falta la parte"));
    QXmlStreamReader xml(*bytes);
    while (next(xml, part))
        if (xml.isStartElement() && xml.name() == u"si") out.push_back(collectRuns(xml, part));
    return out;
}

void readSheet(const QByteArray& bytes, const QString& part, const std::vector<QString>& shared,
               const WorkbookReader::Limits& limits, WorkbookSheet& sheet) {
    QXmlStreamReader xml(bytes);
    int row = -1;
    int column = -1;
    while (next(xml, part)) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            const QString r = xml.attributes().value("r").toString();
            bool ok = false;
            const int number = r.toInt(&ok);
            row = ok && number > 0 ? number - 1 : row + 1;
            column = -1;
            if (row >= limits.maxRows) throw malformed(part, QStringLiteral("demasiadas filas"));
            continue;
        }
        if (xml.name() != u"c") continue;
        if (row < 0) row = 0;
        const QXmlStreamAttributes a = xml.attributes();
        const QString reference = a.value("r").toString();
        column = reference.isEmpty() ? column + 1 : WorkbookReader::columnOfReference(reference);
        if (column < 0 || column >= limits.maxColumns)
            throw malformed(part, QStringLiteral("celda ") + reference);
        const QString type = a.value("t").toString();

        QString raw;
        bool inlineText = false;
        int depth = 1;
        while (depth > 0 && next(xml, part)) {
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    raw = xml.readElementText();
                    if (xml.hasError()) throw malformed(part, xml.errorString());
                } else if (xml.name() == u"is") {
                    raw = collectRuns(xml, part);
                    inlineText = true;
                } else {
                    ++depth;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }

        QString text;
        if (type == u"s") {
            bool ok = false;
            const qsizetype index = raw.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= qsizetype(shared.size()))
                throw malformed(part, QStringLiteral("texto compartido inexistente en ") + reference);
            text = shared[size_t(index)];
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
        if (sheet.rows.size() <= size_t(row)) sheet.rows.resize(size_t(row) + 1);
        std::vector<QString>& cells = sheet.rows[size_t(row)];
        if (cells.size() <= size_t(column)) cells.resize(size_t(column) + 1);
        cells[size_t(column)] = text;
    }
}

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
    PartSource source(path, limits);

    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship& r : readRelationships(source, QStringLiteral("_rels/.rels")))
        if (r.type.endsWith(QStringLiteral("/officeDocument")) && !r.external)
            workbookPart = resolveTarget(QString(), r.target);

    const std::optional<QByteArray> workbookXml = source.read(workbookPart);
    if (!workbookXml)
        throw WorkbookError(QStringLiteral("El archivo no es un libro de Excel (.xlsx) legible."));
    const QString workbookFolder = folderOf(workbookPart);
    const QHash<QString, Relationship> rels = readRelationships(source, relsOf(workbookPart));

    std::vector<QString> shared;
    for (const Relationship& r : rels)
        if (r.type.endsWith(QStringLiteral("/sharedStrings")) && !r.external)
            shared = readSharedStrings(source, resolveTarget(workbookFolder, r.target));

    std::vector<WorkbookSheet> sheets;
    QXmlStreamReader xml(*workbookXml);
    while (next(xml, workbookPart)) {
        if (!xml.isStartElement() || xml.name() != u"sheet") continue;
        WorkbookSheet sheet;
        sheet.name = xml.attributes().value("name").toString();
        const auto rel = rels.constFind(relationshipId(xml.attributes()));
        if (rel == rels.constEnd() || rel->external)
            throw malformed(workbookPart, QStringLiteral("hoja sin contenido: ") + sheet.name);
        // Chart sheets and dialog sheets hold no cells.
        if (!rel->type.endsWith(QStringLiteral("/worksheet"))) continue;
        const QString part = resolveTarget(workbookFolder, rel->target);
        const std::optional<QByteArray> bytes = source.read(part);
        if (!bytes) throw malformed(part, QStringLiteral("falta la parte"));
        readSheet(*bytes, part, shared, limits, sheet);
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty()) throw WorkbookError(QStringLiteral("El libro no tiene hojas."));
    return sheets;
}
