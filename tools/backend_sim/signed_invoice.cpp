/*
 * Checks a JSON invoice request, turns it into an rFE document with a simulated signature, and
 * reads the key fields back out of rFE documents that clients send. invoiceRequestErrors has to
 * return an empty list before signInvoiceRequest runs, because the writers index required groups
 * without testing them. Signing derives the security digits, the CUFE and the digest from the
 * request and state.nextProtocol, writes the XML through DocumentWriter, and finally has
 * protocolDocument build the authorisation and advance the counter. readSubmittedDocument stands
 * apart and changes no state.
 */
#include "backend_sim/signed_invoice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kestrova::sim {

namespace {

constexpr char kXsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kDsigNamespace[] = "http://www.w3.org/2000/09/xmldsig#";

// The value at a dotted path, or null when a step is missing.
const Json* at(const Json& root, const char* path) {
    // The result points into root, so it is valid only while root lives unchanged.
    const Json* node = &root;
    for (const QByteArray& key : QByteArray(path).split('.')) {
        // Lists are not entered: a path cannot name an entry, so callers pass the entry itself as
        // root.
        if (!node->is_object()) return nullptr;
        const auto found = node->find(key.toStdString());
        if (found == node->end()) return nullptr;
        node = &*found;
    }
    return node;
}

// A value as the document writes it: a text unchanged, a number in decimal, null as nothing, a list
// as its entries one after another.
QString textOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    if (value.is_array()) {
        QString text;
        // Entries are joined without a separator, so the list "a", "b" becomes ab.
        for (const Json& entry : value) text += textOf(entry);
        return text;
    }
    // Numbers and booleans take their JSON spelling; an object would come out as raw JSON text.
    return QString::fromStdString(value.dump());
}

// A missing value and a null both give empty text; use at where the difference matters.
QString textAt(const Json& root, const char* path) {
    const Json* value = at(root, path);
    return value ? textOf(*value) : QString();
}

// What a required field must hold. Decimal means a text that reads as a number, Scalar accepts a
// text or a number, and List also demands at least one entry.
enum class Kind { Text, Decimal, Integer, Scalar, Object, List };

// One row of a check table: a dotted path below the checked root and the kind of value expected
// there.
struct Required {
    const char* path;
    Kind kind;
};

bool fits(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::Text:
            return value.is_string();
        case Kind::Decimal: {
            // Amounts must be sent as texts: "12.50" fits, the JSON number 12.5 does not. The
            // conversion uses the C locale, so "12,50" fails as well.
            if (!value.is_string()) return false;
            bool ok = false;
            QString::fromStdString(value.get<std::string>()).toDouble(&ok);
            return ok;
        }
        case Kind::Integer:
            return value.is_number_integer();
        case Kind::Scalar:
            return value.is_string() || value.is_number();
        case Kind::Object:
            return value.is_object();
        case Kind::List:
            return value.is_array() && !value.empty();
    }
    return false;
}

// Appends one error for each field that is missing, null or of the wrong kind, and never stops at
// the first. The prefix only shapes the reported name, as in gitem[0].dsecItem; paths are resolved
// from root.
void checkFields(const Json& root, const QString& prefix, std::initializer_list<Required> fields,
                 QStringList& errors) {
    for (const Required& field : fields) {
        // A missing group is reported once, not once more for each of its fields.
        const QByteArray path(field.path);
        const qsizetype dot = path.lastIndexOf('.');
        if (dot > 0) {
            const Json* parent = at(root, path.left(dot).constData());
            // With gdgen missing, gdgen.gemis and everything below it are skipped and only gdgen
            // is reported. This works because each group has its own row in the table; a group
            // without one would be skipped silently.
            if (!parent || !parent->is_object()) continue;
        }
        const Json* value = at(root, field.path);
        const QString name = prefix + QString::fromLatin1(field.path);
        if (!value || value->is_null()) {
            errors << QStringLiteral("Falta el campo %1.").arg(name);
        } else if (!fits(*value, field.kind)) {
            // An empty list fails the same test as a value that is no list, so the two are
            // separated here to give a fitting message.
            errors << (field.kind == Kind::List && value->is_array()
                           ? QStringLiteral("El campo %1 no puede estar vacío.").arg(name)
                           : QStringLiteral("El campo %1 no tiene un valor válido.").arg(name));
        }
    }
}

// Derives repeatable decimal digits from a seed, one for each hash byte. SHA-256 yields 32 bytes,
// so count must not exceed 32.
QString digits(const QByteArray& seed, int count) {
    const QByteArray hash = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    QString text;
    // The cast matters because char may be signed; a negative remainder would give a character
    // below 0. Byte 0xFF is 255 and yields 5.
    for (int i = 0; i < count; ++i) text += QChar(u'0' + static_cast<unsigned char>(hash[i]) % 10);
    return text;
}

// Text longer than the width is kept whole, not cut, so an overlong field makes the CUFE longer.
QString padded(const QString& text, int width) {
    return text.rightJustified(width, u'0');
}

// Computes the Luhn check digit to append to a text, doubling every second digit from the right
// and starting with the last one. For 7992739871 the sum is 67, so the digit is 3.
QChar luhnDigit(const QString& text) {
    int sum = 0;
    bool twice = true;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        // Letters and hyphens are skipped without switching the doubling, so FE and the separators
        // of a RUC have no influence.
        if (!text[i].isDigit()) continue;
        int d = text[i].digitValue() * (twice ? 2 : 1);
        // Subtracting 9 adds up the two digits of a doubled value: 8 becomes 16 and counts as 7.
        sum += d > 9 ? d - 9 : d;
        twice = !twice;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// Shifts the UTC clock by a fixed five hours and writes the matching offset by hand, independent
// of the time zone of the machine. 03:30 UTC becomes 22:30 of the day before.
QString panamaNow() {
    return QDateTime::currentDateTimeUtc().addSecs(-5 * 3600).toString(u"yyyy-MM-ddTHH:mm:ss") +
           QStringLiteral("-05:00");
}

// Thin layer over QXmlStreamWriter that copies request values into elements. Each open needs its
// own close, in nesting order; raw is there for namespaces, attributes and the document start and
// end.
class DocumentWriter {
  public:
    // The writer keeps the pointer, so the byte array must outlive it.
    explicit DocumentWriter(QByteArray* out) : _w(out) {}

    void open(const char* name) { _w.writeStartElement(QString::fromLatin1(name)); }
    void close() { _w.writeEndElement(); }
    void text(const char* name, const QString& value) {
        _w.writeTextElement(QString::fromLatin1(name), value);
    }
    // Writes the element only when the request holds the value; null gives an empty element.
    void copy(const char* name, const Json& root, const char* path) {
        if (const Json* value = at(root, path)) text(name, textOf(*value));
    }
    QXmlStreamWriter& raw() { return _w; }

  private:
    QXmlStreamWriter _w;
};

// Writes a tax number group under the given element name; parts that the request lacks are left
// out, but the group itself is always written.
void writeRuc(DocumentWriter& w, const char* group, const Json& ruc) {
    w.open(group);
    w.copy("dTipoRuc", ruc, "dtipoRuc");
    w.copy("dRuc", ruc, "druc");
    w.copy("dDV", ruc, "ddv");
    w.close();
}

void writeUbicacion(DocumentWriter& w, const char* group, const Json& ubicacion) {
    w.open(group);
    w.copy("dCodUbi", ubicacion, "dcodUbi");
    w.copy("dCorreg", ubicacion, "dcorreg");
    w.copy("dDistr", ubicacion, "ddistr");
    w.copy("dProv", ubicacion, "dprov");
    w.close();
}

// Writes gDGen from the request and the security digits. Elements come out in the order of the
// calls, so moving a line changes the document. Required groups are indexed directly and optional
// ones go through at with a type check.
void writeGeneral(DocumentWriter& w, const Json& request, const QString& seg) {
    const Json& gdgen = request["gdgen"];
    w.open("gDGen");
    w.copy("iAmb", gdgen, "iamb");
    w.copy("iTpEmis", gdgen, "itpEmis");
    w.copy("iDoc", gdgen, "idoc");
    w.copy("dNroDF", gdgen, "dnroDF");
    w.copy("dPtoFacDF", gdgen, "dptoFacDF");
    w.text("dSeg", seg);
    // The offset is appended blindly, so the request has to give local time without one:
    // 2024-05-17T10:00:00 becomes 2024-05-17T10:00:00-05:00.
    w.text("dFechaEm", textAt(gdgen, "dfechaEm") + QStringLiteral("-05:00"));
    for (const auto& [element, key] : {std::pair{"iNatOp", "inatOp"},
                                       {"iTipoOp", "itipoOp"},
                                       {"iDest", "idest"},
                                       {"iFormCAFE", "iformCAFE"},
                                       {"iEntCAFE", "ientCAFE"},
                                       {"dEnvFE", "denvFE"},
                                       {"iProGen", "iproGen"},
                                       {"iTipoTranVenta", "itipoTranVenta"},
                                       {"iTipoSuc", "itipoSuc"},
                                       {"dInfEmFE", "dinfEmFE"}}) {
        w.copy(element, gdgen, key);
    }
    const Json& gemis = gdgen["gemis"];
    w.open("gEmis");
    writeRuc(w, "gRucEmi", gemis["grucEmi"]);
    w.copy("dNombEm", gemis, "dnombEm");
    w.copy("dSucEm", gemis, "dsucEm");
    w.copy("dCoordEm", gemis, "dcoordEm");
    w.copy("dDirecEm", gemis, "ddirecEm");
    // An optional group that is null or not an object is dropped entirely instead of leaving an
    // empty element.
    if (const Json* ubi = at(gemis, "gubiEm"); ubi && ubi->is_object()) writeUbicacion(w, "gUbiEm", *ubi);
    w.copy("dTfnEm", gemis, "dtfnEm");
    w.copy("dCorElectEmi", gemis, "dcorElectEmi");
    w.close();

    const Json& rec = gdgen["gdatRec"];
    w.open("gDatRec");
    w.copy("iTipoRec", rec, "itipoRec");
    if (const Json* ruc = at(rec, "grucRec"); ruc && ruc->is_object()) writeRuc(w, "gRucRec", *ruc);
    w.copy("dNombRec", rec, "dnombRec");
    w.copy("dDirecRec", rec, "ddirecRec");
    if (const Json* ubi = at(rec, "gubiRec"); ubi && ubi->is_object()) writeUbicacion(w, "gUbiRec", *ubi);
    if (const Json* ext = at(rec, "gidExt"); ext && ext->is_object()) {
        w.open("gIdExtranjero");
        w.copy("dIdExt", *ext, "didExt");
        w.close();
    }
    w.copy("cPaisRec", rec, "cpaisRec");
    w.copy("dCorElectRec", rec, "dcorElectRec");
    w.copy("dTfnRec", rec, "dtfnRec");
    w.close();

    if (const Json* refs = at(gdgen, "gdfref"); refs && refs->is_array() && !refs->empty()) {
        // Only the first reference is written, the same one that creditNoteReferenceError checks.
        const Json& ref = refs->front();
        w.open("gDFRef");
        if (const Json* ruc = at(ref, "grucEmDFRef"); ruc && ruc->is_object())
            writeRuc(w, "gRucEmDFRef", *ruc);
        w.copy("dNombEmRef", ref, "dnombEmRef");
        w.copy("dFechaDFRef", ref, "dfechaDFRef");
        // Both wrappers are written even when the reference has no CUFE; in autorizar that can
        // happen only for types other than 04.
        w.open("gDFRefNum");
        w.open("gDFRefFE");
        w.copy("dCUFERef", ref, "gdfrefNum.gdfrefFE.dcuferef");
        w.close();
        w.close();
        w.close();
    }
    w.close();
}

void writeItems(DocumentWriter& w, const Json& request) {
    // Entries keep the order of the request, and their numbers come from dsecItem, not from the
    // position in the list.
    for (const Json& item : request["gitem"]) {
        w.open("gItem");
        w.copy("dSecItem", item, "dsecItem");
        w.copy("dDescProd", item, "ddescProd");
        w.copy("dCodProd", item, "dcodProd");
        w.copy("dCodCPBScmp", item, "dcodCPBScmp");
        w.copy("dCantCodInt", item, "dcantCodInt");
        // The price and tax groups are always opened; invoiceRequestErrors has already made sure
        // that both exist.
        w.open("gPrecios");
        w.copy("dPrUnit", item, "gprecios.dprUnit");
        w.copy("dPrUnitDesc", item, "gprecios.dprUnitDesc");
        w.copy("dPrItem", item, "gprecios.dprItem");
        w.copy("dValTotItem", item, "gprecios.dvalTotItem");
        w.close();
        w.open("gITBMSItem");
        w.copy("dTasaITBMS", item, "gitbmsitem.dtasaITBMS");
        w.copy("dValITBMS", item, "gitbmsitem.dvalITBMS");
        w.close();
        w.close();
    }
}

void writeTotals(DocumentWriter& w, const Json& request) {
    const Json& gtot = request["gtot"];
    w.open("gTot");
    for (const auto& [element, key] : {std::pair{"dTotNeto", "dtotNeto"},
                                       {"dTotITBMS", "dtotITBMS"},
                                       {"dTotGravado", "dtotGravado"},
                                       {"dVTot", "dvtot"},
                                       {"dTotRec", "dtotRec"},
                                       {"iPzPag", "ipzPag"},
                                       {"dNroItems", "dnroItems"},
                                       {"dVTotItems", "dvtotItems"}}) {
        w.copy(element, gtot, key);
    }
    // Only the first form of payment reaches the document. front needs a list with an entry, which
    // the List check on gtot.gformaPago guarantees.
    const Json& pago = gtot["gformaPago"].front();
    w.open("gFormaPago");
    w.copy("iFormaPago", pago, "iformaPago");
    w.copy("dVlrCuota", pago, "dvlrCuota");
    w.close();
    w.close();
}

// Writes the outline of an XML signature around a digest supplied by the caller. No key is
// involved: the signature value is a hash of the digest and a fixed text, so equal digests give
// equal signatures.
void writeSignature(DocumentWriter& w, const QByteArray& digest) {
    QXmlStreamWriter& x = w.raw();
    const QString ds = QString::fromLatin1(kDsigNamespace);
    x.writeStartElement(QStringLiteral("Signature"));
    // Has to follow the start element directly, while its tag is still open; the children written
    // after it inherit the namespace.
    x.writeDefaultNamespace(ds);
    x.writeStartElement(QStringLiteral("SignedInfo"));
    x.writeEmptyElement(QStringLiteral("CanonicalizationMethod"));
    x.writeAttribute(QStringLiteral("Algorithm"),
                     QStringLiteral("http://www.w3.org/TR/2001/REC-xml-c14n-20010315"));
    x.writeEmptyElement(QStringLiteral("SignatureMethod"));
    x.writeAttribute(QStringLiteral("Algorithm"),
                     QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"));
    x.writeStartElement(QStringLiteral("Reference"));
    // An empty URI refers to the whole document that contains the signature.
    x.writeAttribute(QStringLiteral("URI"), QString());
    x.writeEmptyElement(QStringLiteral("DigestMethod"));
    x.writeAttribute(QStringLiteral("Algorithm"), QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256"));
    x.writeTextElement(QStringLiteral("DigestValue"), QString::fromLatin1(digest.toBase64()));
    x.writeEndElement();  // Reference
    x.writeEndElement();  // SignedInfo
    const QByteArray value = QCryptographicHash::hash(digest + "firma simulada", QCryptographicHash::Sha256);
    x.writeTextElement(QStringLiteral("SignatureValue"), QString::fromLatin1(value.toBase64()));
    x.writeEndElement();  // Signature
}

}  // namespace

// Returns all problems as texts for the client, and an empty list when the request can be signed.
// Fields missing from these tables are optional, and the writers must cope with their absence.
QStringList invoiceRequestErrors(const Json& request) {
    QStringList errors;
    // Without an object there are no fields to name, so this single error replaces the whole list.
    if (!request.is_object()) return {QStringLiteral("La solicitud no es un objeto JSON.")};
    checkFields(request, {},
                {{"dverForm", Kind::Text},
                 {"gdgen", Kind::Object},
                 {"gdgen.iamb", Kind::Text},
                 {"gdgen.itpEmis", Kind::Text},
                 {"gdgen.idoc", Kind::Text},
                 {"gdgen.dnroDF", Kind::Text},
                 {"gdgen.dptoFacDF", Kind::Text},
                 {"gdgen.dfechaEm", Kind::Text},
                 {"gdgen.gemis", Kind::Object},
                 {"gdgen.gemis.dsucEm", Kind::Text},
                 {"gdgen.gemis.dnombEm", Kind::Text},
                 {"gdgen.gemis.grucEmi", Kind::Object},
                 {"gdgen.gemis.grucEmi.dtipoRuc", Kind::Integer},
                 {"gdgen.gemis.grucEmi.druc", Kind::Text},
                 {"gdgen.gemis.grucEmi.ddv", Kind::Text},
                 {"gdgen.gdatRec", Kind::Object},
                 {"gdgen.gdatRec.itipoRec", Kind::Text},
                 {"gdgen.gdatRec.dnombRec", Kind::Text},
                 {"gdgen.gdatRec.cpaisRec", Kind::Text},
                 {"gitem", Kind::List},
                 {"gtot", Kind::Object},
                 {"gtot.dtotNeto", Kind::Decimal},
                 {"gtot.dtotITBMS", Kind::Decimal},
                 {"gtot.dtotGravado", Kind::Decimal},
                 {"gtot.dvtot", Kind::Decimal},
                 {"gtot.dtotRec", Kind::Decimal},
                 {"gtot.dnroItems", Kind::Integer},
                 {"gtot.dvtotItems", Kind::Decimal},
                 {"gtot.gformaPago", Kind::List}},
                errors);
    if (const Json* items = at(request, "gitem"); items && items->is_array()) {
        for (size_t i = 0; i < items->size(); ++i) {
            // An entry that is not an object reports its four top-level fields as missing, while
            // the nested ones are skipped along with their groups.
            checkFields((*items)[i], QStringLiteral("gitem[%1].").arg(i),
                        {{"dsecItem", Kind::Integer},
                         {"dcantCodInt", Kind::Decimal},
                         {"gprecios", Kind::Object},
                         {"gprecios.dprUnit", Kind::Decimal},
                         {"gprecios.dprItem", Kind::Decimal},
                         {"gprecios.dvalTotItem", Kind::Decimal},
                         {"gitbmsitem", Kind::Object},
                         {"gitbmsitem.dtasaITBMS", Kind::Text},
                         {"gitbmsitem.dvalITBMS", Kind::Decimal}},
                        errors);
        }
    }
    // Checks the first entry only, the one writeTotals uses. An empty list was already reported
    // above, and front must not be called on it.
    if (const Json* pagos = at(request, "gtot.gformaPago"); pagos && pagos->is_array() && !pagos->empty()) {
        checkFields(pagos->front(), QStringLiteral("gtot.gformaPago[0]."),
                    {{"iformaPago", Kind::Scalar}, {"dvlrCuota", Kind::Decimal}}, errors);
    }
    return errors;
}

// Builds the CUFE, the signed XML and the protocol for a request that passed invoiceRequestErrors.
// It advances state.nextProtocol once but does not record the document; the caller does that.
SignedInvoice signInvoiceRequest(const Json& request, SimState& state) {
    const Json& gdgen = request["gdgen"];
    // The counter is read here before protocolDocument advances it, so sending the same request
    // again hashes a different seed.
    const QByteArray seed = jsonBytes(request) + QByteArray::number(state.nextProtocol);
    const QString seg = digits(seed, 9);
    // Parts are joined at fixed widths: type "01" gives FE01, ddv "7" gives 007, the date
    // 2024-05-17T10:00:00 gives 20240517 and number "25" gives 0000000025. With one digit each for
    // dtipoRuc and iamb, and no overlong part, the result has 66 characters including the check
    // digit.
    QString cufe = QStringLiteral("FE") + padded(textAt(gdgen, "idoc"), 2) +
                   textAt(gdgen, "gemis.grucEmi.dtipoRuc") + padded(textAt(gdgen, "gemis.grucEmi.druc"), 20) +
                   padded(textAt(gdgen, "gemis.grucEmi.ddv"), 3) + padded(textAt(gdgen, "gemis.dsucEm"), 4) +
                   textAt(gdgen, "dfechaEm").left(10).remove(u'-') + padded(textAt(gdgen, "dnroDF"), 10) +
                   padded(textAt(gdgen, "dptoFacDF"), 3) + padded(textAt(gdgen, "itpEmis"), 2) +
                   textAt(gdgen, "iamb") + seg;
    // Comes last because the check digit covers all digits before it, the nine security digits
    // included.
    cufe += luhnDigit(cufe);

    // The digest covers the request, the counter and the CUFE, not the XML, which is written later
    // and contains this digest in its QR address.
    const QByteArray digest = QCryptographicHash::hash(seed + cufe.toUtf8(), QCryptographicHash::Sha256);
    QUrlQuery qr;
    qr.addQueryItem(QStringLiteral("chFE"), cufe);
    qr.addQueryItem(QStringLiteral("iAmb"), textAt(gdgen, "iamb"));
    // Base64 may contain a plus sign, which QUrlQuery leaves alone and form decoders read as a
    // blank; encoded beforehand, it travels as %2B.
    qr.addQueryItem(QStringLiteral("digestValue"),
                    QString::fromLatin1(digest.toBase64().toPercentEncoding()));

    QByteArray out;
    DocumentWriter w(&out);
    w.raw().writeStartDocument();
    w.open("rFE");
    // Declared while the rFE tag is still open, so all elements below belong to this namespace,
    // which readSubmittedDocument requires.
    w.raw().writeDefaultNamespace(QString::fromLatin1(kRfeNamespace));
    w.raw().writeNamespace(QString::fromLatin1(kXsiNamespace), QStringLiteral("xsi"));
    w.copy("dVerForm", request, "dverForm");
    w.text("dId", cufe);
    writeGeneral(w, request, seg);
    writeItems(w, request);
    writeTotals(w, request);
    w.open("gNoFirm");
    w.text("dQRCode", state.baseUrl.toString() + QStringLiteral("/Consultas/FacturasPorQR?") +
                          qr.toString(QUrl::FullyEncoded));
    w.close();
    // Written before rFE is closed, so the signature is its last child.
    writeSignature(w, digest);
    w.close();
    w.raw().writeEndDocument();
    return {cufe, QString::fromUtf8(out), protocolDocument(cufe, textAt(gdgen, "iamb"), state)};
}

// Builds the authorisation document and uses up one protocol number on each call, so calling it
// twice for one CUFE gives two different numbers.
QString protocolDocument(const QString& cufe, const QString& environment, SimState& state) {
    // Eight digits of the UTC date followed by the counter in twelve: counter 42 on 2024-05-17
    // gives 20240517000000000042.
    const QString number = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd") +
                           QString::number(state.nextProtocol++).rightJustified(12, u'0');
    QByteArray out;
    DocumentWriter w(&out);
    w.raw().writeStartDocument();
    w.open("rProtFe");
    w.raw().writeDefaultNamespace(QString::fromLatin1(kRfeNamespace));
    w.text("dVerForm", QStringLiteral("1.00"));
    w.open("gInfProt");
    w.text("iAmb", environment);
    w.text("dVerApl", QStringLiteral("kestrova-backend-sim 1.0"));
    w.text("dFecProc", panamaNow());
    w.text("dCUFE", cufe);
    w.text("dProtAut", number);
    w.open("gResProc");
    w.text("dCodRes", QStringLiteral("0260"));
    w.text("dMsgRes", QStringLiteral("Autorizado el uso de la FE"));
    w.close();
    w.close();
    w.close();
    w.raw().writeEndDocument();
    return QString::fromUtf8(out);
}

// Walks the XML once and returns either the fields found or an error text for the client. Only dId
// is required here; the other four stay empty when their elements are absent.
std::variant<SubmittedDocument, QString> readSubmittedDocument(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    const QString ns = QString::fromLatin1(kRfeNamespace);
    QStringList path;  // local names of rFE elements; "#" for elements of other namespaces
    SubmittedDocument document;
    bool haveId = false;
    bool inId = false;
    // Maps full element paths to fields of document, so a dNroDF elsewhere in the tree is not
    // picked up. The pointers refer to the local document, which must stay in place during the
    // loop.
    QHash<QString, QString*> wanted{{QStringLiteral("rFE/gDGen/dNroDF"), &document.number},
                                    {QStringLiteral("rFE/gDGen/dPtoFacDF"), &document.point},
                                    {QStringLiteral("rFE/gDGen/iDoc"), &document.documentType},
                                    {QStringLiteral("rFE/gDGen/gEmis/dSucEm"), &document.branch}};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            // Refusing the DTD here ends reading before any entity it declares can be used.
            case QXmlStreamReader::DTD:
                return QStringLiteral("El documento no puede declarar una DTD.");
            case QXmlStreamReader::StartElement:
                // An empty path means the root element, the only place where name and namespace
                // decide whether this is an rFE at all.
                if (path.isEmpty() && (reader.name() != u"rFE" || reader.namespaceUri() != ns)) {
                    return QStringLiteral("El documento no es un rFE.");
                }
                // The marker keeps path in step with the nesting while preventing foreign
                // elements, such as those of the signature, from matching a wanted path.
                path << (reader.namespaceUri() == ns ? reader.name().toString() : QStringLiteral("#"));
                // Once a dId has been closed, later ones are ignored. An element nested inside dId
                // also ends the collecting.
                inId = !haveId && reader.name() == u"dId";
                break;
            case QXmlStreamReader::EndElement:
                // Set even when dId was empty; autorizarXml then rejects the blank CUFE as
                // unsigned.
                if (inId) haveId = true;
                inId = false;
                path.removeLast();
                break;
            case QXmlStreamReader::Characters:
                // The reader may deliver one text in several pieces, so each is appended and not
                // assigned.
                if (inId) document.cufe += reader.text();
                // value gives a null pointer for any other path, so its text is skipped.
                if (QString* field = wanted.value(path.join(u'/'))) *field += reader.text();
                break;
            default:
                break;
        }
    }
    // Tested before dId, because the reader also stops at an error, and fields read up to that
    // point must not pass as a complete document.
    if (reader.hasError()) return QStringLiteral("Documento XML mal formado: ") + reader.errorString();
    if (!haveId) return QStringLiteral("El documento no tiene dId.");
    return document;
}

}  // namespace kestrova::sim
