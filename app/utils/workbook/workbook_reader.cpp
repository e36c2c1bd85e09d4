#include "utils/workbook/workbook_reader.h"

#include <expat.h>
#include <quazip.h>
#include <quazipfile.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/loop_pause.h"
#include "utils/xml_attribute_limit.h"

namespace {

// How often the parsers look at the clock, in XML tokens.
constexpr int kTokensPerCheck = 32;
// What one read of a part decompresses at a time.
constexpr qint64 kChunkBytes = 64 * 1024;
// The most bytes one character of a cell takes in the XML: a character reference such as
// "&#x10FFFF;". A run of text longer than the cell cap times this is no cell the cap allows.
constexpr qint64 kBytesPerCellChar = 10;
// The most elements open at once in a streamed part: a sheet's cell nests about six.
constexpr int kMaxDepth = 1024;
// The longest tag, comment or declaration taken: a workbook's tags carry a few short attributes.
constexpr qint64 kMaxMarkupBytes = 1 << 20;

WorkbookError tooLarge() {
    return WorkbookError(QStringLiteral("El archivo descomprimido supera el tamaño permitido."));
}
WorkbookError damaged(const QString& name) {
    return WorkbookError(QStringLiteral("El archivo está dañado (%1).").arg(name));
}
WorkbookError malformed(const QString& part, const QString& why) {
    return WorkbookError(QStringLiteral("El archivo está dañado (%1: %2).").arg(part, why));
}
WorkbookError overAttributes(const QString& part) {
    return malformed(
        part, QStringLiteral("un elemento tiene más de %1 atributos").arg(kXmlMaxAttributesPerElement));
}

// Reads the parts of one archive a chunk at a time, counting what is decompressed against the caps:
// the bytes actually produced are what count, whatever the archive declares.
class PartSource {
  public:
    PartSource(const QString& path, const WorkbookReader::Limits& limits) : _zip(path), _limits(limits) {
        const QFileInfo info(path);
        if (!info.isFile()) throw WorkbookError(QStringLiteral("El archivo no existe o no es un archivo."));
        if (info.size() > limits.maxFileBytes)
            throw WorkbookError(QStringLiteral("El archivo es demasiado grande para importarlo."));
        if (!_zip.open(QuaZip::mdUnzip))
            throw WorkbookError(QStringLiteral("El archivo no es un libro de Excel (.xlsx) legible."));
        // Read before any entry is opened: listing the entries moves the archive's current entry.
        for (const QuaZipFileInfo64& entry : _zip.getFileInfoList64())
            _declared += qint64(std::min<quint64>(entry.uncompressedSize, quint64(_limits.maxTotalBytes)));
    }

    // The whole decompressed part, for the small ones; none when the archive holds no such entry.
    std::optional<QByteArray> read(const QString& name) {
        if (!open(name)) return std::nullopt;
        QByteArray out;
        while (std::optional<QByteArray> chunk = readChunk()) out.append(*chunk);
        return out;
    }

    // Opens the entry (false when there is none) for readChunk().
    bool open(const QString& name) {
        _file.reset();
        _name = name;
        _partBytes = 0;
        if (!_zip.setCurrentFile(name, QuaZip::csInsensitive)) return false;
        QuaZipFileInfo64 info;
        // A part that says it is larger than the whole workbook may be is refused before any of it is
        // read; the part's own cap is counted on the bytes as they come.
        if (_zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > _limits.maxTotalBytes)
            throw tooLarge();
        _file = std::make_unique<QuaZipFile>(&_zip);
        if (!_file->open(QIODevice::ReadOnly)) throw damaged(name);
        return true;
    }

    // The next piece of the open entry; none once it is read whole (and its checksum checked).
    std::optional<QByteArray> readChunk() {
        if (!_file) return std::nullopt;
        QByteArray chunk(kChunkBytes, Qt::Uninitialized);
        const qint64 n = _file->read(chunk.data(), kChunkBytes);
        if (n < 0) throw damaged(_name);
        if (n == 0) {
            _file->close();
            const bool ok = _file->getZipError() == UNZ_OK;
            _file.reset();
            if (!ok) throw damaged(_name);
            return std::nullopt;
        }
        _partBytes += n;
        _total += n;
        if (_partBytes > _limits.maxPartBytes || _total > _limits.maxTotalBytes) throw tooLarge();
        chunk.truncate(n);
        return chunk;
    }

    // What has been decompressed so far, and what every entry of the archive says it holds.
    qint64 decompressed() const { return _total; }
    qint64 declared() const { return _declared; }

  private:
    QuaZip _zip;
    WorkbookReader::Limits _limits;
    qint64 _total = 0;
    qint64 _declared = 0;
    qint64 _partBytes = 0;
    std::unique_ptr<QuaZipFile> _file;
    QString _name;
};

// A part is scanned before the XML reader sees it, which would take minutes over an element of
// hundreds of thousands of attributes.
const QByteArray& withFewAttributes(const QByteArray& bytes, const QString& part) {
    if (xmlElementOverAttributes(QByteArrayView(bytes))) throw overAttributes(part);
    return bytes;
}

// Watches a streamed part's bytes before the XML reader sees them. The reader gathers a text (or a
// tag) whole before it gives any of it, so a run longer than a cell may be is refused here, before it
// is gathered; and an element with too many attributes before the reader compares them. Comments,
// CDATA sections, processing instructions and declarations are passed over as
// xmlElementOverAttributes() does; a CDATA section is a text.
class MarkupWatch {
  public:
    enum class Trip { none, longText, longMarkup, manyAttributes };
    struct Found {
        Trip trip = Trip::none;
        qsizetype at = 0;  // the byte of `bytes` where it tripped
    };

    explicit MarkupWatch(qint64 maxTextBytes) : _maxText(maxTextBytes) {}

    Found scan(QByteArrayView bytes) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            const bool isText = _state == State::text || _state == State::cdata;
            if (++_run > (isText ? _maxText : kMaxMarkupBytes))
                return {isText ? Trip::longText : Trip::longMarkup, i};
            switch (_state) {
                case State::text:
                    if (c == '<') begin(State::open);
                    break;
                case State::open:
                    _opening[_openingSize++] = c;
                    decideOpening();
                    if (_state == State::tag && !inTag(c)) return {Trip::manyAttributes, i};
                    break;
                case State::tag:
                    if (!inTag(c)) return {Trip::manyAttributes, i};
                    break;
                case State::comment:
                case State::cdata:
                case State::instruction:
                case State::declaration:
                    _tail = (_tail << 8) | uchar(c);
                    if (endsHere()) begin(State::text);
                    break;
            }
        }
        return {};
    }

  private:
    enum class State { text, open, tag, comment, cdata, instruction, declaration };

    void begin(State state) {
        _state = state;
        _run = 0;
        _tail = 0;
        _attributes = 0;
        _quote = 0;
        _opening[0] = '<';
        _openingSize = 1;
    }

    // What follows "<" tells the kind of markup; a start tag is told by its second byte.
    void decideOpening() {
        const QByteArrayView o(_opening, _openingSize);
        if (o.size() == 2) {
            if (o[1] == '?') return begin(State::instruction);
            if (o[1] == '/') return begin(State::declaration);  // an end tag: its ">" ends it
            if (o[1] != '!') {
                _state = State::tag;
                return;
            }
            return;
        }
        if (QByteArrayView("<!--").startsWith(o) || QByteArrayView("<![CDATA[").startsWith(o)) {
            if (o == QByteArrayView("<!--")) begin(State::comment);
            if (o == QByteArrayView("<![CDATA[")) begin(State::cdata);
            return;
        }
        // Another declaration: its ">" ends it, unless that came with the bytes seen so far.
        const bool ended = o.endsWith('>');
        begin(ended ? State::text : State::declaration);
    }

    // A byte of a start tag: false once it has too many attributes.
    bool inTag(char c) {
        if (_quote) {
            if (c == _quote) _quote = 0;
        } else if (c == '"' || c == '\'') {
            _quote = c;
        } else if (c == '=') {
            if (++_attributes > kXmlMaxAttributesPerElement) return false;
        } else if (c == '>') {
            begin(State::text);
        }
        return true;
    }

    bool endsHere() const {
        switch (_state) {
            case State::comment:
                return (_tail & 0xFFFFFF) == 0x2D2D3E;  // "-->"
            case State::cdata:
                return (_tail & 0xFFFFFF) == 0x5D5D3E;  // "]]>"
            case State::instruction:
                return (_tail & 0xFFFF) == 0x3F3E;  // "?>"
            default:
                return (_tail & 0xFF) == 0x3E;  // ">"
        }
    }

    qint64 _maxText;
    State _state = State::text;
    qint64 _run = 0;
    quint32 _tail = 0;
    int _attributes = 0;
    char _quote = 0;
    // The bytes from "<" while its kind is not known: at most those of "<![CDATA[".
    char _opening[9] = {};
    qsizetype _openingSize = 0;
};

// The next token, refusing a DTD and reporting a malformed document.
bool next(QXmlStreamReader& xml, const QString& part) {
    if (xml.atEnd()) return false;
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD) throw malformed(part, QStringLiteral("declaración DTD no permitida"));
    if (token == QXmlStreamReader::Invalid) throw malformed(part, xml.errorString());
    return token != QXmlStreamReader::EndDocument;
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

// One part parsed as it is decompressed, a slice at a time: expat is fed a chunk whenever it has
// parsed the last one, so neither the part's bytes nor a long text of it are ever held whole. Expat
// hands over the elements and texts as it meets them; when the slice runs out in the middle of a
// chunk the parse is suspended there and resumed by the next step. Names are compared without their
// namespace (the sheet's own elements may carry a prefix), attributes by their plain name.
class StreamedPart {
  public:
    StreamedPart(PartSource& source, QString part, const WorkbookReader::Limits& limits)
        : _source(source),
          _part(std::move(part)),
          _limits(limits),
          _parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator)),
          _watch(qint64(limits.maxCellChars) * kBytesPerCellChar) {
        if (!_parser) throw malformed(_part, QStringLiteral("sin memoria para leerla"));
        XML_SetUserData(_parser, this);
        XML_SetElementHandler(_parser, &StreamedPart::onStart, &StreamedPart::onEnd);
        XML_SetCharacterDataHandler(_parser, &StreamedPart::onText);
        // A document type declaration is refused where it starts, before any entity of it is
        // declared: no entity is ever expanded, nor any external one fetched.
        XML_SetStartDoctypeDeclHandler(_parser, &StreamedPart::onDoctype);
        XML_SetParamEntityParsing(_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    virtual ~StreamedPart() { XML_ParserFree(_parser); }
    StreamedPart(const StreamedPart&) = delete;
    StreamedPart& operator=(const StreamedPart&) = delete;

    // True once the part is read whole; false when the slice ran out first.
    bool step(const WorkbookReader::Slice* slice) {
        _slice = slice;
        _events = 0;
        for (;;) {
            XML_Status status;
            if (_suspended) {
                _suspended = false;
                status = XML_ResumeParser(_parser);
            } else {
                // What follows the root element is parsed too, up to the part's end (where the
                // archive's checksum is checked): comments and white space may follow it, no more.
                const std::optional<QByteArray> chunk = feed();
                _chunk = chunk.value_or(QByteArray());
                _final = !chunk;
                status =
                    XML_Parse(_parser, _chunk.constData(), int(_chunk.size()), _final ? XML_TRUE : XML_FALSE);
            }
            if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
            if (status == XML_STATUS_ERROR)
                throw malformed(_part, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(_parser))));
            if (status == XML_STATUS_SUSPENDED) {
                _suspended = true;
                return false;
            }
            if (_final) {
                // Expat refuses a part that ends before its root element does; this is a guard.
                if (!_ended) throw malformed(_part, QStringLiteral("el documento no termina"));
                return true;
            }
            if (pauseDue()) return false;
        }
    }

  protected:
    // An element opens: its name without namespace, its attributes as expat gives them.
    virtual void start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // A piece of text (a text may come in several).
    virtual void text(std::string_view piece) = 0;
    // The refusal of a text that runs past the cell cap, naming where it was.
    virtual WorkbookError longText() const = 0;
    // Whether enough has been parsed for the caller to take before the slice is over.
    virtual bool full() const { return false; }

    // The value of the plain attribute `name`, empty when the element has none.
    static QString attribute(const XML_Char** attributes, std::string_view name) {
        for (const XML_Char** a = attributes; *a; a += 2)
            if (name == a[0]) return QString::fromUtf8(a[1]);
        return {};
    }

    // A text gathered as its UTF-8 bytes, with the characters it counts in a QString.
    struct Gathered {
        std::string bytes;  // cleared, it keeps its room for the next text
        qint64 units = 0;
        void clear() {
            bytes.clear();
            units = 0;
        }
        QString toString() const { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }
    };

    // Adds a piece of text to `text`, refusing it once past the cell cap.
    void gather(Gathered& text, std::string_view piece) const {
        text.bytes.append(piece);
        // UTF-16 units: one for each character, two for one beyond the basic plane (a 4-byte one).
        for (const char c : piece) text.units += ((uchar(c) & 0xC0) != 0x80) + (uchar(c) >= 0xF0);
        if (text.units > _limits.maxCellChars) throw longText();
    }

    PartSource& _source;
    QString _part;
    const WorkbookReader::Limits& _limits;

  private:
    static constexpr XML_Char kNamespaceSeparator = ' ';

    // From the end: the namespace before the local name is long, the local name short, and this
    // runs twice for every element of a sheet.
    static std::string_view localName(const XML_Char* name) {
        const XML_Char* end = name + std::strlen(name);
        const XML_Char* local = end;
        while (local != name && local[-1] != kNamespaceSeparator) --local;
        return std::string_view(local, size_t(end - local));
    }

    // Expat's handlers. An exception does not cross expat's own frames: it is kept, the parse is
    // ended, and step() throws it once expat has returned.
    template <typename F>
    static void guarded(void* data, F&& f) {
        auto* self = static_cast<StreamedPart*>(data);
        if (self->_failure || self->_ended) return;
        try {
            f(*self);
        } catch (...) {
            self->_failure = std::current_exception();
            XML_StopParser(self->_parser, XML_FALSE);
            return;
        }
        self->counted();
    }
    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        guarded(data, [&](StreamedPart& self) {
            // Expat keeps every open element: a part of millions nested inside each other would
            // take gigabytes, where a sheet nests a handful.
            if (++self._open > kMaxDepth)
                throw malformed(self._part,
                                QStringLiteral("elementos anidados a más de %1 niveles").arg(kMaxDepth));
            self.start(localName(name), attributes);
        });
    }
    static void onEnd(void* data, const XML_Char* name) {
        guarded(data, [&](StreamedPart& self) {
            self.end(localName(name));
            // The document ends with its root element: no handler is called after it.
            if (--self._open == 0) self._ended = true;
        });
    }
    static void onText(void* data, const XML_Char* text, int length) {
        guarded(data, [&](StreamedPart& self) { self.text(std::string_view(text, size_t(length))); });
    }
    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        guarded(data, [](StreamedPart& self) -> void {
            throw malformed(self._part, QStringLiteral("declaración DTD no permitida"));
        });
    }

    // Whether the parse gives its caller a turn now: the slice is over, or there is enough to take.
    bool pauseDue() const { return _slice && (_slice->over() || full()); }

    // Suspends the parse once a pause is due, looking every few events.
    void counted() {
        if (_ended || !_slice || ++_events % kTokensPerCheck != 0 || !pauseDue()) return;
        XML_StopParser(_parser, XML_TRUE);
    }

    // The next chunk for expat; none when the part has ended. What the watch refuses is refused
    // once expat has taken the bytes before it, so that the refusal names its cell.
    std::optional<QByteArray> feed() {
        switch (_tripped) {
            case MarkupWatch::Trip::none:
                break;
            case MarkupWatch::Trip::longText:
                throw longText();
            case MarkupWatch::Trip::longMarkup:
                throw malformed(_part, QStringLiteral("un elemento demasiado largo"));
            case MarkupWatch::Trip::manyAttributes:
                throw overAttributes(_part);
        }
        std::optional<QByteArray> chunk = _source.readChunk();
        if (!chunk) return std::nullopt;
        const MarkupWatch::Found found = _watch.scan(QByteArrayView(*chunk));
        _tripped = found.trip;
        if (_tripped != MarkupWatch::Trip::none) chunk->truncate(found.at);
        return chunk;
    }

    XML_Parser _parser;
    MarkupWatch _watch;
    MarkupWatch::Trip _tripped = MarkupWatch::Trip::none;
    // The chunk expat is parsing: a suspended parse resumes in it.
    QByteArray _chunk;
    const WorkbookReader::Slice* _slice = nullptr;
    int _events = 0;
    int _open = 0;  // elements open
    bool _suspended = false;
    bool _final = false;  // the last chunk given was the end of the part
    bool _ended = false;
    std::exception_ptr _failure;
};

// The shared strings part: the text of every <t> of each item, leaving out phonetic runs.
class SharedStringsParse : public StreamedPart {
  public:
    using StreamedPart::StreamedPart;
    std::vector<QString> take() { return std::move(_out); }

  protected:
    void start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            _inItem = true;
            _item.clear();
            _phonetic = 0;
        } else if (name == "rPh") {
            ++_phonetic;
        } else if (name == "t" && _inItem && _phonetic == 0) {
            ++_inText;
        }
    }
    void end(std::string_view name) override {
        if (name == "si" && _inItem) {
            _out.push_back(_item.toString());
            _item.clear();
            _inItem = false;
        } else if (name == "rPh" && _phonetic > 0) {
            --_phonetic;
        } else if (name == "t" && _inText > 0) {
            --_inText;
        }
    }
    void text(std::string_view piece) override {
        if (_inText > 0) gather(_item, piece);
    }
    WorkbookError longText() const override {
        return WorkbookError(
            QStringLiteral("El texto compartido número %1 del libro tiene más de %2 caracteres.")
                .arg(_out.size() + 1)
                .arg(_limits.maxCellChars));
    }

  private:
    std::vector<QString> _out;
    Gathered _item;
    bool _inItem = false;
    int _phonetic = 0;
    int _inText = 0;
};

// Whether the workbook counts its dates from 1904 (<workbookPr date1904="1"/>), as old Mac files do.
bool epoch1904(const QByteArray& workbook, const QString& part) {
    QXmlStreamReader xml(withFewAttributes(workbook, part));
    while (next(xml, part)) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"workbookPr") {
            const auto v = xml.attributes().value("date1904");
            return v == u"1" || v == u"true";
        }
        if (xml.name() == u"sheets") return false;
    }
    return false;
}

// Whether a number format shows a date: the built-in date formats, or a format code with a day or a
// year once its quoted texts, escapes and bracketed parts ([Red], [$-409]) are left out.
bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    QString bare;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            bare += c.toLower();
        }
    }
    return bare.contains(u'd') || bare.contains(u'y');
}

// For each cell style of the styles part (its cellXfs, by index), whether it shows a date.
std::vector<bool> readDateStyles(PartSource& source, const QString& part) {
    std::vector<bool> dates;
    const std::optional<QByteArray> bytes = source.read(part);
    if (!bytes) return dates;
    QXmlStreamReader xml(withFewAttributes(*bytes, part));
    QHash<int, QString> codes;
    bool inCellXfs = false;
    int depth = 0;
    while (next(xml, part)) {
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"numFmt") {
                codes.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
                depth = 0;
            } else if (inCellXfs && ++depth == 1 && xml.name() == u"xf") {
                const int id = a.value("numFmtId").toInt();
                dates.push_back(isDateFormat(id, codes.value(id)));
            }
        } else if (xml.isEndElement() && inCellXfs) {
            if (xml.name() == u"cellXfs")
                inCellXfs = false;
            else
                --depth;
        }
    }
    return dates;
}

// A date cell's number (days since the workbook's epoch, the fraction the time of day) as the date
// it shows, day first as in Panama: 45366 is "15/03/2024"; with a time of day, "15/03/2024 14:30".
QString dateText(double serial, bool epoch1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0) return {};
    const double days = std::floor(serial);
    // The 1900 system counts a 29 February 1900 that never was: day 60 is that day.
    const QDate base = epoch1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    QDate date = base.addDays(qint64(days));
    if (!epoch1904 && days < 61) date = date.addDays(1);
    const qint64 seconds = std::llround((serial - days) * 86400.0);
    if (seconds <= 0 || seconds >= 86400) return date.toString(QStringLiteral("dd/MM/yyyy"));
    return date.toString(QStringLiteral("dd/MM/yyyy")) + u' ' +
           QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm"));
}

// One worksheet part, parsed into its sheet. The sheet's rows may be handed over while the part is
// read: `sheet.rows` then holds the rows from base() on, and the ones before it are gone.
class SheetParse : public StreamedPart {
  public:
    SheetParse(PartSource& source, QString part, const std::vector<QString>& shared,
               const std::vector<bool>& dateStyles, bool epoch1904, const WorkbookReader::Limits& limits,
               WorkbookSheet& sheet)
        : StreamedPart(source, std::move(part), limits),
          _shared(shared),
          _dateStyles(dateStyles),
          _epoch1904(epoch1904),
          _sheet(sheet) {}

    // The rows before the one being read are complete: rows only go forward in a sheet.
    size_t completeRows() const {
        if (_row < 0 || size_t(_row) <= _base) return 0;
        return std::min(_sheet.rows.size(), size_t(_row) - _base);
    }
    size_t base() const { return _base; }
    // The parse pauses once `rows` rows are complete (none: it never does for them).
    void pauseAt(size_t rows) { _pauseAt = rows; }
    // The complete rows, from base() on, which moves past them.
    std::vector<std::vector<QString>> takeComplete() {
        const size_t n = completeRows();
        std::vector<std::vector<QString>> rest(std::make_move_iterator(_sheet.rows.begin() + qsizetype(n)),
                                               std::make_move_iterator(_sheet.rows.end()));
        _sheet.rows.resize(n);
        _base += n;
        return std::exchange(_sheet.rows, std::move(rest));
    }

  protected:
    bool full() const override { return _pauseAt > 0 && completeRows() >= _pauseAt; }

    void start(std::string_view name, const XML_Char** attributes) override {
        if (_inCell) return startInCell(name);
        if (name == "row") return startRow(attributes);
        if (name == "c") return startCell(attributes);
    }
    void end(std::string_view name) override {
        if (!_inCell) return;
        if (name == "c" && _depth == 0) return endCell();
        endInCell(name);
    }
    void text(std::string_view piece) override {
        if (_inCell && (_inValue || (_inInline && _inText > 0 && _phonetic == 0))) gather(_raw, piece);
    }
    WorkbookError longText() const override {
        return WorkbookError(
            QStringLiteral("La celda %1 de la hoja «%2» tiene más de %3 caracteres.")
                .arg(_reference.empty() ? QString::number(_row + 1) : reference(), _sheet.name)
                .arg(_limits.maxCellChars));
    }

  private:
    // The value of a text of 1 to 15 decimal digits and nothing else (a double holds it exactly).
    static std::optional<qint64> digitsAlone(std::string_view text) {
        if (text.empty() || text.size() > 15) return std::nullopt;
        qint64 value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    QString reference() const { return QString::fromUtf8(_reference.data(), qsizetype(_reference.size())); }

    // WorkbookReader::columnOfReference() on the reference's UTF-8 bytes: a byte of a character
    // beyond ASCII is no letter either.
    static int columnOfReference(std::string_view reference) {
        qint64 column = 0;
        int letters = 0;
        for (const char c : reference) {
            if (c >= 'A' && c <= 'Z')
                column = column * 26 + (c - 'A' + 1);
            else if (c >= 'a' && c <= 'z')
                column = column * 26 + (c - 'a' + 1);
            else
                break;
            if (++letters > 3) return -1;
        }
        return letters == 0 ? -1 : int(column - 1);
    }

    void startRow(const XML_Char** attributes) {
        const QString r = attribute(attributes, "r");
        bool ok = false;
        const int number = r.toInt(&ok);
        _row = ok && number > 0 ? number - 1 : _row + 1;
        _column = -1;
        if (_row >= _limits.maxRows) throw malformed(_part, QStringLiteral("demasiadas filas"));
    }

    void startCell(const XML_Char** attributes) {
        if (_row < 0) _row = 0;
        _reference.clear();
        _type.clear();
        bool styled = false;
        int style = 0;
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (a[0][0] == 0 || a[0][1] != 0) continue;  // the three wanted have one-letter names
            if (a[0][0] == 'r')
                _reference = a[1];
            else if (a[0][0] == 't')
                _type = a[1];
            else if (a[0][0] == 's')
                style = QString::fromUtf8(a[1]).toInt(&styled);
        }
        _column = _reference.empty() ? _column + 1 : columnOfReference(_reference);
        if (_column < 0 || _column >= _limits.maxColumns)
            throw malformed(_part, QStringLiteral("celda ") + reference());
        _isDate = styled && style >= 0 && size_t(style) < _dateStyles.size() && _dateStyles[size_t(style)];
        _raw.clear();
        _inCell = true;
        _inInline = false;
        _inValue = false;
        _depth = 0;
        _inText = 0;
        _phonetic = 0;
    }

    // An element inside the cell: its value, its inline string and the runs of that string.
    void startInCell(std::string_view name) {
        ++_depth;
        if (_inInline) {
            if (name == "rPh")
                ++_phonetic;
            else if (name == "t" && _phonetic == 0)
                ++_inText;
        } else if (_depth == 1 && name == "v") {
            _raw.clear();
            _inValue = true;
        } else if (_depth == 1 && name == "is") {
            _raw.clear();
            _inInline = true;
        }
    }

    void endInCell(std::string_view name) {
        --_depth;
        if (_inInline) {
            if (name == "is" && _depth == 0)
                _inInline = false;
            else if (name == "rPh" && _phonetic > 0)
                --_phonetic;
            else if (name == "t" && _inText > 0)
                --_inText;
            if (name == "is" && _depth == 0) _wasInline = true;
        } else if (name == "v" && _depth == 0) {
            _inValue = false;
        }
    }

    void endCell() {
        _inCell = false;
        const bool inlineText = std::exchange(_wasInline, false);
        // Most values are a few digits alone (a shared string's index, a whole number): those are
        // read from the bytes; anything else goes through the texts.
        const std::optional<qint64> digits = digitsAlone(_raw.bytes);
        QString text;
        if (_type == "s") {
            bool ok = digits.has_value();
            const qsizetype index = ok ? qsizetype(*digits) : _raw.toString().trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= qsizetype(_shared.size()))
                throw malformed(_part, QStringLiteral("texto compartido inexistente en ") + reference());
            text = _shared[size_t(index)];
        } else if (_type == "b") {
            const QString raw = _raw.toString().trimmed();
            text = raw == u"1" || raw.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("true")
                                                                                 : QStringLiteral("false");
        } else if (inlineText || _type == "str" || _type == "inlineStr" || _type == "e" || _type == "d") {
            text = _raw.toString();
        } else if (digits && !_isDate) {
            text = QString::number(*digits);
        } else if (!_raw.bytes.empty()) {
            const QString raw = _raw.toString();
            // A number shown as a date reads as that date, not as its day count.
            bool number = false;
            const double serial = raw.trimmed().toDouble(&number);
            if (_isDate && number) text = dateText(serial, _epoch1904);
            if (text.isEmpty()) text = numberText(raw);
        }
        if (text.isEmpty()) return;
        if (text.size() > _limits.maxCellChars) throw longText();
        if (size_t(_row) < _base) throw WorkbookRowsOutOfOrder();
        const size_t at = size_t(_row) - _base;
        if (_sheet.rows.size() <= at) _sheet.rows.resize(at + 1);
        std::vector<QString>& cells = _sheet.rows[at];
        if (cells.size() <= size_t(_column)) cells.resize(size_t(_column) + 1);
        cells[size_t(_column)] = std::move(text);
    }

    const std::vector<QString>& _shared;
    const std::vector<bool>& _dateStyles;
    bool _epoch1904 = false;
    WorkbookSheet& _sheet;
    size_t _base = 0;     // the place in the sheet of _sheet.rows[0]
    size_t _pauseAt = 0;  // complete rows at which the parse pauses; 0 never
    int _row = -1;
    int _column = -1;
    // The cell being read.
    bool _inCell = false;
    // The cell's r and t attributes as they are written (UTF-8).
    std::string _reference;
    std::string _type;
    bool _isDate = false;
    Gathered _raw;
    int _depth = 0;  // elements open inside the cell
    bool _inValue = false;
    bool _inInline = false;
    bool _wasInline = false;
    int _inText = 0;
    int _phonetic = 0;
};

// The whole read, in steps: the small parts (relationships, the workbook part) at the start, then
// the shared strings and each worksheet parsed as they are decompressed, a slice at a time.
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
        for (const Relationship& r : _rels) {
            if (r.type.endsWith(QStringLiteral("/sharedStrings")) && !r.external)
                _sharedTargets.push_back(r.target);
            if (r.type.endsWith(QStringLiteral("/styles")) && !r.external && _dateStyles.empty())
                _dateStyles = readDateStyles(_source, resolveTarget(_workbookFolder, r.target));
        }
        _epoch1904 = epoch1904(_workbookBytes, _workbookPart);
    }

    // True once every sheet is read; false when the slice ran out first.
    bool step(const WorkbookReader::Slice* slice) {
        for (;;) {
            switch (_phase) {
                case Phase::nextShared: {
                    if (_sharedDone == _sharedTargets.size()) {
                        _phase = Phase::nextSheet;
                        break;
                    }
                    const QString part = resolveTarget(_workbookFolder, _sharedTargets[_sharedDone++]);
                    if (!_source.open(part)) throw malformed(part, QStringLiteral("falta la parte"));
                    _sharedParse = std::make_unique<SharedStringsParse>(_source, part, _limits);
                    _phase = Phase::shared;
                    break;
                }
                case Phase::shared:
                    if (!_sharedParse->step(slice)) return false;
                    _shared = _sharedParse->take();
                    _sharedParse.reset();
                    _phase = Phase::nextShared;
                    break;
                case Phase::nextSheet: {
                    const std::optional<QString> part = openNextSheet();
                    if (!part) {
                        if (_sheetsBegun == 0)
                            throw WorkbookError(QStringLiteral("El libro no tiene hojas."));
                        return true;
                    }
                    _sheetParse = std::make_unique<SheetParse>(_source, *part, _shared, _dateStyles,
                                                               _epoch1904, _limits, _sheet);
                    _sheetParse->pauseAt(_handOverEvery);
                    ++_sheetsBegun;
                    _phase = Phase::sheet;
                    break;
                }
                case Phase::sheet:
                    if (!_sheetParse->step(slice)) return false;
                    _runs.push_back(WorkbookRows{_sheetsBegun - 1, _sheet.name, _sheetParse->base(),
                                                 std::move(_sheet.rows), true});
                    _sheetParse.reset();
                    _sheet = WorkbookSheet{};
                    _phase = Phase::nextSheet;
                    break;
            }
            if (slice && slice->over()) return false;
        }
    }

    // For a read that hands rows over as it goes: a sheet's parse pauses once `rows` rows are
    // complete, for takeRuns() to take them.
    void handOverEvery(size_t rows) {
        _handOverEvery = rows;
        if (_sheetParse) _sheetParse->pauseAt(rows);
    }
    // The rows read since the last call: each sheet ended meanwhile whole, then the complete rows of
    // the sheet being read.
    std::vector<WorkbookRows> takeRuns() {
        if (_sheetParse && _sheetParse->completeRows() > 0) {
            const size_t first = _sheetParse->base();
            _runs.push_back(
                WorkbookRows{_sheetsBegun - 1, _sheet.name, first, _sheetParse->takeComplete(), false});
        }
        return std::exchange(_runs, {});
    }
    // Every sheet read whole, once step() has answered true.
    std::vector<WorkbookSheet> take() {
        std::vector<WorkbookSheet> sheets;
        for (WorkbookRows& run : takeRuns()) {
            if (sheets.size() <= run.sheet) {
                sheets.push_back(WorkbookSheet{run.sheetName, std::move(run.rows)});
                continue;
            }
            std::vector<std::vector<QString>>& rows = sheets.back().rows;
            rows.insert(rows.end(), std::make_move_iterator(run.rows.begin()),
                        std::make_move_iterator(run.rows.end()));
        }
        return sheets;
    }
    qint64 decompressed() const { return _source.decompressed(); }
    qint64 declared() const { return _source.declared(); }

  private:
    enum class Phase { nextShared, shared, nextSheet, sheet };

    // Moves on to the next worksheet of the workbook part and opens its entry; none after the last.
    std::optional<QString> openNextSheet() {
        while (next(_workbookXml, _workbookPart)) {
            if (!_workbookXml.isStartElement() || _workbookXml.name() != u"sheet") continue;
            _sheet = WorkbookSheet{};
            _sheet.name = _workbookXml.attributes().value("name").toString();
            const auto rel = _rels.constFind(relationshipId(_workbookXml.attributes()));
            if (rel == _rels.constEnd() || rel->external)
                throw malformed(_workbookPart, QStringLiteral("hoja sin contenido: ") + _sheet.name);
            // Chart sheets and dialog sheets hold no cells.
            if (!rel->type.endsWith(QStringLiteral("/worksheet"))) continue;
            const QString part = resolveTarget(_workbookFolder, rel->target);
            if (!_source.open(part)) throw malformed(part, QStringLiteral("falta la parte"));
            return part;
        }
        return std::nullopt;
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
    std::vector<bool> _dateStyles;
    bool _epoch1904 = false;
    Phase _phase = Phase::nextShared;
    std::unique_ptr<SharedStringsParse> _sharedParse;
    std::unique_ptr<SheetParse> _sheetParse;
    WorkbookSheet _sheet;
    size_t _sheetsBegun = 0;
    size_t _handOverEvery = 0;
    std::vector<WorkbookRows> _runs;
};

}  // namespace

class WorkbookRowReader::Impl : public Reading {
  public:
    using Reading::Reading;
};

WorkbookRowReader::WorkbookRowReader(const QString& path, const WorkbookReader::Limits& limits)
    : _impl(std::make_unique<Impl>(path, limits)) {}

WorkbookRowReader::~WorkbookRowReader() = default;

std::vector<WorkbookRows> WorkbookRowReader::next(size_t rows, std::chrono::milliseconds budget) {
    if (_atEnd) return {};
    _impl->handOverEvery(std::max<size_t>(rows, 1));
    const WorkbookReader::Slice turn(budget);
    _atEnd = _impl->step(&turn);
    return _impl->takeRuns();
}

qint64 WorkbookRowReader::decompressed() const {
    return _impl->decompressed();
}

qint64 WorkbookRowReader::declared() const {
    return _impl->declared();
}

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

std::vector<WorkbookSheet> WorkbookReader::read(const QString& path, const Limits& limits,
                                                const std::function<bool(qint64, qint64)>& progress,
                                                std::chrono::milliseconds every) {
    Reading reading(path, limits);
    for (;;) {
        const Slice turn(every);
        if (reading.step(&turn)) break;
        const qint64 total = reading.declared();
        if (!progress(std::min(reading.decompressed(), total), total)) throw WorkbookReadStopped();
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
