/*
 * Reads a signed rFE document, and optionally a protocol document, into an Invoice. readElements
 * parses the whole text once into a flat list of elements plus one string of their joined text,
 * and refuses oversized, too deeply nested or malformed input on the way. SignedDocument then
 * answers lookups on that list by name or by path, and parseInvoiceFromXml maps the results to
 * fields. Missing elements travel through the lookups as empty optionals; dId is the one element
 * whose absence is an error.
 */
#include "invoice/provider/rfe_xml_reader.h"

#include <QXmlStreamReader>
#include <initializer_list>

#include "invoice/provider/rfe_xml_limits.h"
#include "utils/xml_attribute_limit.h"

namespace {

struct Element {
    QString localName;
    QString qualifiedName;
    QString namespaceUri;
    // Children are held as indices into Elements::list because pointers would dangle when the
    // vector grows during reading.
    std::vector<size_t> children;
    // The element's text and CDATA with every descendant's, in document order, is the slice
    // [textBegin, textEnd) of the document's text: descendants' text is contiguous in that order.
    qsizetype textBegin = 0;
    qsizetype textEnd = 0;
};

struct Elements {
    std::vector<Element> list;
    QString text;  // every text and CDATA node of the document, in document order

    // In <a>x<b>y</b>z</a> the document's text is "xyz": a has the slice [0, 3) and gives "xyz", b
    // has [1, 2) and gives "y". Text is stored once, however deep its element lies.
    QString innerText(const Element& e) const { return text.mid(e.textBegin, e.textEnd - e.textBegin); }
};

// The elements of a document in document order (parents before children), read in one pass whose
// time and memory grow with the size of the document, whatever its depth. A DTD is refused: the
// documents come from outside, and nothing in them may declare entities.
Elements readElements(const QString& xml) {
    if (xml.size() > kRfeMaxDocumentChars)
        throw RfeParseError(QStringLiteral("El documento XML es demasiado grande (%1 caracteres; máximo %2)")
                                .arg(xml.size())
                                .arg(kRfeMaxDocumentChars)
                                .toStdString());
    // This scans the raw text before the parser starts, because QXmlStreamReader reports an
    // element only after it has read its attributes.
    if (xmlElementOverAttributes(QStringView(xml)))
        throw RfeParseError(QStringLiteral("El documento XML tiene un elemento con más de %1 atributos")
                                .arg(kXmlMaxAttributesPerElement)
                                .toStdString());
    QXmlStreamReader reader(xml);
    Elements out;
    // Indices of the elements that are started but not yet ended, outermost first; its size is the
    // current depth and its last entry the parent of the next element.
    std::vector<size_t> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                // The root arrives with size 0, so with a limit of 64 the start of a 65th level is
                // refused.
                if (open.size() >= size_t(kRfeMaxDepth))
                    throw RfeParseError(QStringLiteral("El documento XML anida más de %1 niveles")
                                            .arg(kRfeMaxDepth)
                                            .toStdString());
                const size_t at = out.list.size();
                // Both ends of the slice start at the text read so far; the matching EndElement
                // moves textEnd past whatever was added in between.
                Element e{reader.name().toString(),
                          reader.qualifiedName().toString(),
                          reader.namespaceUri().toString(),
                          {},
                          out.text.size(),
                          out.text.size()};
                out.list.push_back(std::move(e));
                if (!open.empty()) out.list[open.back()].children.push_back(at);
                open.push_back(at);
                break;
            }
            case QXmlStreamReader::EndElement:
                // The parser reports an end only for a matching start, so the stack is not empty
                // here.
                out.list[open.back()].textEnd = out.text.size();
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Text outside the root element (white space only) belongs to no element.
                if (!open.empty()) out.text += reader.text();
                break;
            case QXmlStreamReader::DTD:
                throw RfeParseError("El documento XML declara un DTD, que no se admite");
            // Predefined entities and character references such as &amp; arrive as Characters, so
            // they do not end up here.
            case QXmlStreamReader::EntityReference:
                throw RfeParseError("El documento XML usa una entidad no declarada: " +
                                    reader.name().toString().toStdString());
            default:
                break;
        }
    }
    // atEnd() also becomes true on a parse error, so the loop ends the same way for a complete and
    // a broken document. Without this test a cut-off document would be returned as if it were
    // whole.
    if (reader.hasError())
        throw RfeParseError(QStringLiteral("XML no válido (línea %1, columna %2): %3")
                                .arg(reader.lineNumber())
                                .arg(reader.columnNumber())
                                .arg(reader.errorString())
                                .toStdString());
    return out;
}

class SignedDocument {
  public:
    explicit SignedDocument(const QString& xml) : _doc(readElements(xml)), _elements(_doc.list) {}

    bool isRfe(const Element& e, const char* name) const {
        // Comparing the local name and the namespace makes the prefix irrelevant, and an element
        // of the same name from another namespace is not taken.
        return e.localName == QLatin1String(name) && e.namespaceUri == QLatin1String(kRfeNamespace);
    }
    std::optional<size_t> firstRfe(const char* name) const {
        for (size_t i = 0; i < _elements.size(); ++i)
            if (isRfe(_elements[i], name)) return i;
        return std::nullopt;
    }
    std::vector<size_t> allRfe(const char* name) const {
        std::vector<size_t> out;
        for (size_t i = 0; i < _elements.size(); ++i)
            if (isRfe(_elements[i], name)) out.push_back(i);
        return out;
    }
    std::optional<QString> dId() const {
        // dId is matched by local name in any namespace, and the first one in document order wins.
        for (const Element& e : _elements)
            if (e.localName == QLatin1String("dId")) return _doc.innerText(e);
        return std::nullopt;
    }
    // The text at a path of first children below `from`; none when any step is missing.
    std::optional<QString> textAt(std::optional<size_t> from, std::initializer_list<const char*> path) const {
        // An absent start is passed on as an absent result, so callers can hand over firstRfe()'s
        // answer untested.
        if (!from) return std::nullopt;
        size_t at = *from;
        for (const char* step : path) {
            std::optional<size_t> next;
            // Direct children alone are searched, and the first match is final: if the first
            // gPrecios lacks the wanted element, a second gPrecios is not tried. The full path
            // keeps apart equal names, such as dRuc under gRucEmi and under gRucRec.
            for (size_t child : _elements[at].children) {
                if (isRfe(_elements[child], step)) {
                    next = child;
                    break;
                }
            }
            if (!next) return std::nullopt;
            at = *next;
        }
        return _doc.innerText(_elements[at]);
    }
    std::optional<QString> textOf(std::optional<size_t> at) const {
        if (!at) return std::nullopt;
        return _doc.innerText(_elements[*at]);
    }

  private:
    Elements _doc;
    // Bound to _doc.list, so _doc has to stay declared before it: members are initialised in
    // declaration order.
    const std::vector<Element>& _elements;
};

// The protocol document names its elements without a prefix, in whatever namespace.
std::optional<QString> firstNamed(const Elements& doc, const char* qualifiedName) {
    // An element written as "ns:dProtAut" has a different qualified name and does not match
    // "dProtAut".
    for (const Element& e : doc.list)
        if (e.qualifiedName == QLatin1String(qualifiedName)) return doc.innerText(e);
    return std::nullopt;
}

}  // namespace

std::optional<QString> firstElementText(const QString& xml, const char* qualifiedName) {
    // The whole document is read before the search, so an error after the wanted element still
    // throws.
    return firstNamed(readElements(xml), qualifiedName);
}

Invoice parseInvoiceFromXml(const QString& signedXml, const std::optional<QString>& protocolXml) {
    const SignedDocument doc(signedXml);
    std::optional<QString> protAut, fecProc;
    // An empty protocol counts as none. A non-empty one that cannot be read fails the whole call,
    // even when the signed document is good.
    if (protocolXml && !protocolXml->isEmpty()) {
        const Elements protocol = readElements(*protocolXml);
        protAut = firstNamed(protocol, "dProtAut");
        fecProc = firstNamed(protocol, "dFecProc");
    }
    const std::optional<QString> dId = doc.dId();
    // Absence is the error, not emptiness: <dId/> gives an invoice with an empty dId.
    if (!dId) throw RfeTypeError("El documento firmado no tiene el elemento dId");

    // Without a gDGen group the fields read through it stay empty and no error is raised.
    const auto general = doc.firstRfe("gDGen");
    Invoice invoice;
    invoice.dId = *dId;
    invoice.dNroDF = doc.textAt(general, {"dNroDF"});
    invoice.dFechaEm = doc.textAt(general, {"dFechaEm"});
    invoice.dRucEm = doc.textAt(general, {"gEmis", "gRucEmi", "dRuc"});
    invoice.dRucRec = doc.textAt(general, {"gDatRec", "gRucRec", "dRuc"});
    invoice.iDoc = doc.textAt(general, {"iDoc"});
    invoice.dDV = doc.textAt(general, {"gEmis", "gRucEmi", "dDV"});
    invoice.dNombEm = doc.textAt(general, {"gEmis", "dNombEm"});
    invoice.dSucEm = doc.textAt(general, {"gEmis", "dSucEm"});
    invoice.dDirecEm = doc.textAt(general, {"gEmis", "dDirecEm"});
    invoice.iTipoRec = doc.textAt(general, {"gDatRec", "iTipoRec"});
    invoice.dNombRec = doc.textAt(general, {"gDatRec", "dNombRec"});
    invoice.dPtoFacDF = doc.textAt(general, {"dPtoFacDF"});
    // Lines are collected from the whole document at whatever depth, in document order; the paths
    // below are relative to the line found.
    for (size_t at : doc.allRfe("gItem")) {
        Item item;
        item.dDescProd = doc.textAt(at, {"dDescProd"});
        item.dCodProd = doc.textAt(at, {"dCodProd"});
        item.dCantCodInt = doc.textAt(at, {"dCantCodInt"});
        item.dPrUnit = doc.textAt(at, {"gPrecios", "dPrUnit"});
        item.dPrUnitDesc = doc.textAt(at, {"gPrecios", "dPrUnitDesc"});
        item.dValTotItem = doc.textAt(at, {"gPrecios", "dValTotItem"});
        item.dTasaITBMS = doc.textAt(at, {"gITBMSItem", "dTasaITBMS"});
        item.dPrItem = doc.textAt(at, {"gPrecios", "dPrItem"});
        item.dValITBMS = doc.textAt(at, {"gITBMSItem", "dValITBMS"});
        invoice.items.push_back(std::move(item));
    }
    const auto totals = doc.firstRfe("gTot");
    invoice.totals.dTotNeto = doc.textAt(totals, {"dTotNeto"});
    invoice.totals.dTotITBMS = doc.textAt(totals, {"dTotITBMS"});
    invoice.totals.dTotGravado = doc.textAt(totals, {"dTotGravado"});
    invoice.totals.dVTot = doc.textAt(totals, {"dVTot"});
    invoice.totals.iFormaPago = doc.textAt(totals, {"gFormaPago", "iFormaPago"});
    invoice.totals.dVlrCuota = doc.textAt(totals, {"gFormaPago", "dVlrCuota"});
    // Searched in the whole document, since it is not tied to one of the groups above.
    invoice.dQRCode = doc.textOf(doc.firstRfe("dQRCode"));
    invoice.dProtAut = protAut;
    invoice.dFecProc = fecProc;
    return invoice;
}
