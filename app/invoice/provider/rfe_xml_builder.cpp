/*
 * Turns the JSON map of an invoice request into rFE XML text, written front to back into one
 * string. buildRfeXml runs the section writers in the order their elements stand in the document;
 * they fetch values with lookUp and hand them to a shared Writer. Values go one of two ways:
 * copied() takes them in text form and tolerates a missing one, while amounts and the date are
 * parsed, reformatted and throw when they are absent or malformed. An exception abandons the
 * Writer, so a caller never gets partial XML.
 */
#include "invoice/provider/rfe_xml_builder.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <charconv>
#include <initializer_list>
#include <string>

#include "invoice/provider/rfe_document.h"
#include "utils/decimal_format.h"
#include "utils/json_text.h"

namespace {

using Json = nlohmann::ordered_json;

// The value under a path of nested maps, or null when any step is missing.
const Json* lookUp(const Json& map, std::initializer_list<const char*> path) {
    // A key that is present with a JSON null gives a pointer to that null, not nullptr, so a
    // caller that cares must test is_null() as well. The pointer leads into the request, which has
    // to outlive it.
    const Json* at = &map;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        const auto found = at->find(key);
        if (found == at->end()) return nullptr;
        at = &*found;
    }
    return at;
}

// Names the place in an error message: {"gtot", "dvtot"} becomes "gtot.dvtot". For an invoice line
// the path starts at the line itself, so its position in the list is not part of the text.
QString pathText(std::initializer_list<const char*> path) {
    QStringList keys;
    for (const char* key : path) keys << QString::fromLatin1(key);
    return keys.join(u'.');
}

// Whole or decimal notation, as the request's amount texts are written.
double parseNumberText(const QString& text) {
    // Accepts "5", "5.", ".5" and "1e3"; refuses an empty text, "1,5", surrounding spaces, and the
    // "inf" and "nan" that from_chars would take.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        throw RfeFormatError("Número no válido: \"" + text.toStdString() + "\"");
    std::string digits = text.toStdString();
    // from_chars does not accept a leading plus sign, so "+1.50" is read as "1.50".
    if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The error code catches values outside the range of a double, such as "1e999". The end check
    // catches "5\n", which passes the pattern because "$" also matches before a final line break.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        throw RfeFormatError("Número no válido: \"" + text.toStdString() + "\"");
    return value;
}

// The value must be a JSON string: "10.5" is read, while the JSON number 10.5 throws RfeTypeError
// just as a missing value does.
double numberText(const Json& request, std::initializer_list<const char*> path) {
    const Json* value = lookUp(request, path);
    if (!value || !value->is_string())
        throw RfeTypeError("Se esperaba un texto numérico en " + pathText(path).toStdString());
    return parseNumberText(QString::fromStdString(value->get_ref<const std::string&>()));
}

// "yyyy-MM-dd HH:mm:ss" read field by field, so no time-zone rule (or gap) can move it.
QString emissionDate(const Json& request) {
    // The clock time is kept as given and the offset -05:00 is appended as fixed text, without
    // conversion. "2024-03-05 14:07:09.250" gives "2024-03-05T14:07:09-05:00"; the fraction is
    // accepted and dropped.
    const Json* value = lookUp(request, {"fechaCompleta"});
    if (!value || !value->is_string()) throw RfeTypeError("Se esperaba un texto de fecha en fechaCompleta");
    const QString text = QString::fromStdString(value->get_ref<const std::string&>());
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4,})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?$"));
    const auto m = pattern.match(text);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    const QTime time =
        m.hasMatch() ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()) : QTime();
    // A text can fit the pattern and still name no real day or time, such as "2024-02-30
    // 10:00:00". A text that does not fit leaves both values invalid, so this one test covers both
    // cases.
    if (!date.isValid() || !time.isValid())
        throw RfeFormatError("Fecha no válida: \"" + text.toStdString() + "\"");
    return QString::number(date.year()) + date.toString(QStringLiteral("-MM-dd")) + u'T' +
           time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("-05:00");
}

bool isC1Control(char32_t c) {
    // U+0085 is left out on purpose of the two ranges, so escapeXmlText copies it as it is, while
    // U+007F counts as a control here.
    return (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

// The gaps between the ranges are the other control characters below U+0020, the surrogates U+D800
// to U+DFFF, and U+FFFE and U+FFFF.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends markup to one string. The constructor opens the root element and finish() closes it.
// Nesting is not checked and names are written as they are, so each open() needs its close() in
// the right place and names must be valid XML names.
class Writer {
  public:
    Writer() {
        _out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        // The default namespace on the root covers the unprefixed elements below it. The reader's
        // isRfe() compares with the same constant, so a document without this declaration would
        // yield no rFE elements there.
        _out += QStringLiteral("<rFE xmlns=\"") + QLatin1String(kRfeNamespace) +
                QStringLiteral("\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    }

    void open(const char* name) { _out += u'<' + QLatin1String(name) + u'>'; }
    void close(const char* name) { _out += QStringLiteral("</") + QLatin1String(name) + u'>'; }

    void element(const char* name, const QString& text) {
        open(name);
        _out += escapeXmlText(text);
        close(name);
    }
    void empty(const char* name) { _out += u'<' + QLatin1String(name) + QStringLiteral("/>"); }

    // The request's value in its text form; a null (or missing) value leaves the element empty.
    void copied(const char* name, const Json* value) {
        if (!value || value->is_null()) return empty(name);
        if (!value->is_array()) return element(name, textFormQ(*value));
        QString joined;
        bool any = false;
        // Entries are joined without a separator and nulls are skipped: ["a", null, "b"] gives
        // "ab". The flag tells a list with nothing to write from one with an empty text: [] and
        // [null] give <x/>, [""] gives <x></x>.
        for (const Json& entry : *value) {
            if (entry.is_null()) continue;
            joined += textFormQ(entry);
            any = true;
        }
        if (any)
            element(name, joined);
        else
            empty(name);
    }

    QString finish() {
        // The text is moved out, so this has to be the last call on a Writer.
        close("rFE");
        return std::move(_out);
    }

  private:
    QString _out;
};

}  // namespace

QString nf2(double value) {
    return fixedDecimals(value, 2);
}
QString nf6(double value) {
    return fixedDecimals(value, 6);
}

QString escapeXmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        // A valid surrogate pair stands for a character above U+FFFF, which XML allows, so both
        // halves are copied and the index steps over the second. Half a pair on its own is dropped
        // by the test below.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            out += unit;
            out += text.at(++i);
            continue;
        }
        if (unit.isSurrogate() || !isXmlChar(c)) continue;
        // The test for ">" looks at the output rather than the input, so it also sees a "]]" that
        // became adjacent to it because a forbidden character in between was dropped. "]]>"
        // becomes "]]&gt;", a lone ">" stays, and U+0080 becomes "&#x80;".
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>' && out.endsWith(QStringLiteral("]]")))
            out += QStringLiteral("&gt;");
        else if (isC1Control(c))
            out += QStringLiteral("&#x") + QString::number(uint(c), 16).toUpper() + u';';
        else
            out += unit;
    }
    return out;
}

namespace {

// The issuer: its RUC, name and branch, its place, and how it is reached.
void writeIssuer(Writer& w, const Json& request) {
    // Values here go through copied(), so a missing one leaves an empty element and raises no
    // error. The element order is the order of these calls.
    w.open("gEmis");
    w.open("gRucEmi");
    w.copied("dTipoRuc", lookUp(request, {"gdgen", "gemis", "grucEmi", "dtipoRuc"}));
    w.copied("dRuc", lookUp(request, {"gdgen", "gemis", "grucEmi", "druc"}));
    w.copied("dDV", lookUp(request, {"gdgen", "gemis", "grucEmi", "ddv"}));
    w.close("gRucEmi");
    const auto issuer = [&](const char* name, const char* key) {
        w.copied(name, lookUp(request, {"gdgen", "gemis", key}));
    };
    issuer("dNombEm", "dnombEm");
    issuer("dSucEm", "dsucEm");
    issuer("dCoordEm", "dcoordEm");
    issuer("dDirecEm", "ddirecEm");
    w.open("gUbiEm");
    w.copied("dCodUbi", lookUp(request, {"gdgen", "gemis", "gubiEm", "dcodUbi"}));
    w.copied("dCorreg", lookUp(request, {"gdgen", "gemis", "gubiEm", "dcorreg"}));
    w.copied("dDistr", lookUp(request, {"gdgen", "gemis", "gubiEm", "ddistr"}));
    w.copied("dProv", lookUp(request, {"gdgen", "gemis", "gubiEm", "dprov"}));
    w.close("gUbiEm");
    issuer("dTfnEm", "dtfnEm");
    issuer("dCorElectEmi", "dcorElectEmi");
    w.close("gEmis");
}

void writeReceiver(Writer& w, const Json& request) {
    // No gRucRec group is written, so a document built here offers parseInvoiceFromXml no dRucRec
    // to read.
    w.open("gDatRec");
    w.copied("iTipoRec", lookUp(request, {"gdgen", "gdatRec", "itipoRec"}));
    w.copied("dNombRec", lookUp(request, {"gdgen", "gdatRec", "dnombRec"}));
    w.copied("cPaisRec", lookUp(request, {"gdgen", "gdatRec", "cpaisRec"}));
    w.close("gDatRec");
}

// The document's general data: what kind of document it is, its number, date and operation, then
// its issuer and receiver.
void writeGeneralData(Writer& w, const Json& request) {
    // Unlike its neighbours, this element is left out altogether when the text has fewer than two
    // characters after trimming: " x " is omitted. A longer text is written untrimmed.
    const Json* info = lookUp(request, {"gdgen", "dinfEmFE"});
    const bool withInfo = info && info->is_string() &&
                          QString::fromStdString(info->get_ref<const std::string&>()).trimmed().size() >= 2;

    w.open("gDGen");
    const auto general = [&](const char* name, const char* key) {
        w.copied(name, lookUp(request, {"gdgen", key}));
    };
    general("iAmb", "iamb");
    general("iTpEmis", "itpEmis");
    general("iDoc", "idoc");
    general("dNroDF", "dnroDF");
    general("dPtoFacDF", "dptoFacDF");
    w.element("dSeg", QStringLiteral("buscar"));
    w.element("dFechaEm", emissionDate(request));
    general("iNatOp", "inatOp");
    general("iTipoOp", "itipoOp");
    general("iDest", "idest");
    general("iFormCAFE", "iformCAFE");
    general("iEntCAFE", "ientCAFE");
    general("dEnvFE", "denvFE");
    general("iProGen", "iproGen");
    general("iTipoTranVenta", "itipoTranVenta");
    general("iTipoSuc", "itipoSuc");
    if (withInfo) w.copied("dInfEmFE", info);

    writeIssuer(w, request);
    writeReceiver(w, request);
    w.close("gDGen");
}

// Paths start at the line, not at the request. Amounts get six decimals, so a quantity of "3" is
// written as "3.000000".
void writeItem(Writer& w, const Json& item) {
    w.open("gItem");
    w.copied("dSecItem", lookUp(item, {"dsecItem"}));
    w.copied("dDescProd", lookUp(item, {"ddescProd"}));
    w.copied("dCodProd", lookUp(item, {"dcodProd"}));
    w.element("dCantCodInt", nf6(numberText(item, {"dcantCodInt"})));
    w.open("gPrecios");
    w.element("dPrUnit", nf6(numberText(item, {"gprecios", "dprUnit"})));
    // A discount of the number 0 is none; any text, even "0.000000", is written.
    const Json* discount = lookUp(item, {"gprecios", "dprUnitDesc"});
    // This is the one amount that may be missing, null or a JSON number: 0.5 is turned into text
    // first and written as "0.500000". A text that is no number still throws RfeFormatError.
    if (discount && !discount->is_null() && !(discount->is_number() && discount->get<double>() == 0))
        w.element("dPrUnitDesc", nf6(parseNumberText(textFormQ(*discount))));
    w.element("dPrItem", nf6(numberText(item, {"gprecios", "dprItem"})));
    w.element("dValTotItem", nf6(numberText(item, {"gprecios", "dvalTotItem"})));
    w.close("gPrecios");
    w.open("gITBMSItem");
    w.copied("dTasaITBMS", lookUp(item, {"gitbmsitem", "dtasaITBMS"}));
    w.element("dValITBMS", nf6(numberText(item, {"gitbmsitem", "dvalITBMS"})));
    w.close("gITBMSItem");
    w.close("gItem");
}

void writeItems(Writer& w, const Json& request) {
    const Json* items = lookUp(request, {"gitem"});
    // An empty list passes and yields no gItem element; a missing list or another kind of value
    // throws.
    if (!items || !items->is_array()) throw RfeTypeError("Se esperaba una lista en gitem");
    for (const Json& item : *items) writeItem(w, item);
}

void writePayment(Writer& w, const Json& request) {
    const Json* payments = lookUp(request, {"gtot", "gformaPago"});
    if (!payments || !payments->is_array()) throw RfeTypeError("Se esperaba una lista en gtot.gformaPago");
    // front() on an empty array is undefined behaviour, so emptiness has to be ruled out first.
    if (payments->empty()) throw RfeFormatError("gtot.gformaPago no tiene ninguna forma de pago");
    // Only the first payment entry belongs in the document.
    const Json& payment = payments->front();
    w.open("gFormaPago");
    w.copied("iFormaPago", lookUp(payment, {"iformaPago"}));
    w.element("dVlrCuota", nf2(numberText(payment, {"dvlrCuota"})));
    w.close("gFormaPago");
}

void writeTotals(Writer& w, const Json& request) {
    // The totals are the request's own figures, reformatted to two decimals; nothing is summed
    // from the lines or compared with them. "107" is written as "107.00".
    w.open("gTot");
    w.element("dTotNeto", nf2(numberText(request, {"gtot", "dtotNeto"})));
    w.element("dTotITBMS", nf2(numberText(request, {"gtot", "dtotITBMS"})));
    w.element("dTotGravado", nf2(numberText(request, {"gtot", "dtotGravado"})));
    w.element("dVTot", nf2(numberText(request, {"gtot", "dvtot"})));
    w.element("dTotRec", nf2(numberText(request, {"gtot", "dtotRec"})));
    w.copied("iPzPag", lookUp(request, {"gtot", "ipzPag"}));
    w.copied("dNroItems", lookUp(request, {"gtot", "dnroItems"}));
    w.element("dVTotItems", nf2(numberText(request, {"gtot", "dvtotItems"})));
    writePayment(w, request);
    w.close("gTot");
}

}  // namespace

QString buildRfeXml(const Json& request) {
    Writer w;
    w.copied("dVerForm", lookUp(request, {"dverForm"}));
    w.element("dId", QStringLiteral("buscar"));
    writeGeneralData(w, request);
    writeItems(w, request);
    writeTotals(w, request);
    return w.finish();
}
