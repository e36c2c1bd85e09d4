/*
 * Maps the store record to its collection and to JSON, and does the arithmetic of invoice
 * sequences. A sequence text is split by Secuencial::parse, and its branch and point are compared
 * through serieCode, which ignores leading zeros. secuencialQuePrevalece builds on both to choose
 * between a stored and an incoming value, and treats a parse failure as nothing to compare.
 */
#include "model/tienda_model.h"

#include <QStringList>
#include <limits>
#include <stdexcept>

#include "utils/json_text.h"

namespace {

// An empty value becomes JSON null, so its key stays in the object.
ordered_json optionalNumber(const std::optional<double>& value) {
    return value ? ordered_json(*value) : ordered_json();
}

// A branch or point code compared as a number when it is one, so that 001 and 1 are one series.
QString serieCode(const QString& part) {
    const QString t = part.trimmed();
    if (t.isEmpty()) return t;
    // One character that is not an ASCII digit makes the whole code text, zeros kept: 00A and 0A
    // differ. The range test is needed because isDigit also accepts digits of other scripts.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 0x7f) return t;
    // Stops before the last character, so 000 becomes 0 and not an empty code; 001 becomes 1.
    qsizetype i = 0;
    while (i + 1 < t.size() && t[i] == u'0') ++i;
    return t.mid(i);
}

// Takes blanks around the number and one leading plus, so " +042 " gives 42. No digits, any other
// character or a value beyond 64 bits leaves ok false and throws.
int64_t parseWholeNumber(const QString& part) {
    const QString t = part.trimmed();
    qsizetype start = t.startsWith(u'+') ? 1 : 0;
    bool digits = t.size() > start;
    for (qsizetype i = start; i < t.size() && digits; ++i) digits = t[i] >= u'0' && t[i] <= u'9';
    bool ok = false;
    const qlonglong value = digits ? t.mid(start).toLongLong(&ok) : 0;
    if (!ok) throw std::invalid_argument(("Número de secuencial inválido: " + part).toStdString());
    return value;
}

}  // namespace

bool TiendaModel::isValid() const {
    return !identificacion.trimmed().isEmpty() && !secuencial.trimmed().isEmpty();
}

const CollectionSchema<TiendaModel>& TiendaModel::schema() {
    // Filled inside the lambda and then kept const; the language runs this once even when several
    // threads call first.
    static const CollectionSchema<TiendaModel> s = [] {
        CollectionSchema<TiendaModel> s("TiendaModel", 7390852754077910667);
        s.id(&TiendaModel::id)
            .property("anchoPapelMm", &TiendaModel::anchoPapelMm)
            .property("coordenadas", &TiendaModel::coordenadas)
            .property("correo", &TiendaModel::correo)
            .property("digitoVerificador", &TiendaModel::digitoVerificador)
            .property("direccion", &TiendaModel::direccion)
            .property("identificacion", &TiendaModel::identificacion)
            .property("margenIzqMm", &TiendaModel::margenIzqMm)
            .property("passwordAdmin", &TiendaModel::passwordAdmin)
            .property("razonSocial", &TiendaModel::razonSocial)
            .property("secuencial", &TiendaModel::secuencial)
            .property("subscriptionKey", &TiendaModel::subscriptionKey)
            .property("tamanoLetraBase", &TiendaModel::tamanoLetraBase)
            .property("telefono", &TiendaModel::telefono)
            .property("tipoContribuyente", &TiendaModel::tipoContribuyente)
            .property("ubicacion", &TiendaModel::ubicacion)
            .property("vimpresora", &TiendaModel::vimpresora);
        return s;
    }();
    return s;
}

ordered_json TiendaModel::toJson() const {
    return ordered_json{
        {"correo", correo},
        {"digitoVerificador", digitoVerificador},
        {"direccion", direccion},
        {"identificacion", identificacion},
        {"razonSocial", razonSocial},
        {"secuencial", secuencial},
        {"telefono", telefono},
        {"tipoContribuyente", tipoContribuyente},
        {"coordenadas", coordenadas},
        {"ubicacion", ubicacion},
        {"subscriptionKey", subscriptionKey},
        {"vimpresora", vimpresora},
        {"anchoPapelMm", optionalNumber(anchoPapelMm)},
        {"tamanoLetraBase", optionalNumber(tamanoLetraBase)},
        {"margenIzqMm", optionalNumber(margenIzqMm)},
    };
}

// A minus sign adds a separator, so 001-001--5 has four parts and fails on the count, before the
// number is looked at.
Secuencial Secuencial::parse(const QString& text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3) throw std::runtime_error("Formato de secuencial inválido");
    return Secuencial{parts[0], parts[1], parseWholeNumber(parts[2])};
}

QString Secuencial::siguiente() const {
    // Adding one to the largest value would be signed overflow, which is undefined.
    if (numero == std::numeric_limits<int64_t>::max())
        throw std::invalid_argument("El número del secuencial no puede avanzar más");
    // Branch and point keep their spelling: 001-001-000000042 gives 001-001-43.
    return sucursal + u'-' + punto + u'-' + QString::number(numero + 1);
}

bool Secuencial::mismaSerie(const Secuencial& other) const {
    return serieCode(sucursal) == serieCode(other.sucursal) && serieCode(punto) == serieCode(other.punto);
}

QString Secuencial::serie() const {
    return serieCode(sucursal) + u'-' + serieCode(punto);
}

QString secuencialQuePrevalece(const QString& almacenado, const QString& entrante) {
    try {
        const Secuencial stored = Secuencial::parse(almacenado);
        const Secuencial incoming = Secuencial::parse(entrante);
        // With 001-001-50 stored, an incoming 1-1-42 loses and 1-1-60 wins. On equal numbers the
        // incoming text is kept.
        if (stored.mismaSerie(incoming) && stored.numero > incoming.numero) return almacenado;
    } catch (const std::exception&) {
        // Either value is no sequence to compare: the write stores what it was given.
    }
    return entrante;
}
