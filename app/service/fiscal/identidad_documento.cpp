/*
 * Builds document identities from a stored sale or a CUFE and decides whether two of them name one
 * document. Texts are kept much as they were written, and numbers are normalised at the moment of
 * comparison, so the original form stays available for display. What an identity does not know,
 * its issuer or its CUFE, is skipped in the comparison and not counted as a difference.
 */
#include "service/fiscal/identidad_documento.h"

#include "service/fiscal/cufe_texto.h"

namespace {

// The result is a view into the caller's text and lives no longer than it.
std::string_view recortado(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

}  // namespace

QString tipoDocumentoDe(const VentaModel& venta) {
    return venta.esNotaCredito() ? VentaModel::kTipoNotaCredito : QStringLiteral("01");
}

// Works on text, so a long number cannot overflow: " 0045" gives "45", "000" gives "0", and
// "A-0012" keeps its zeros because it is not all digits.
std::string numeroNormalizado(std::string_view numero) {
    std::string_view n = recortado(numero);
    bool digitos = !n.empty();
    for (const char c : n) digitos = digitos && c >= '0' && c <= '9';
    if (digitos)
        while (n.size() > 1 && n.front() == '0') n.remove_prefix(1);
    return std::string(n);
}

QString numeroNormalizado(const QString& numero) {
    // Held in a variable because the view passed on the next line points into these bytes.
    const QByteArray texto = numero.toUtf8();
    const std::string n = numeroNormalizado(std::string_view(texto.constData(), size_t(texto.size())));
    return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

std::optional<QString> cufeConocido(const QString& cufe) {
    const QString t = cufe.trimmed();
    if (t.isEmpty() || t == QLatin1String("NA")) return std::nullopt;
    return t;
}

// A sale without a number gets an empty one, which mismo matches with nothing.
IdentidadDocumento IdentidadDocumento::de(const VentaModel& venta, const TiendaModel& tienda) {
    return IdentidadDocumento{emisorDeTienda(tienda), tipoDocumentoDe(venta),
                              venta.numeroFactura.value_or(QString()), cufeConocido(venta.cufe)};
}

std::optional<IdentidadDocumento> IdentidadDocumento::deCufe(const QString& cufe) {
    const std::optional<Cufe> c = Cufe::campos(cufe);
    if (!c) return std::nullopt;
    const QByteArray texto = cufe.trimmed().toUtf8();
    return IdentidadDocumento{emisorDeCufe(std::string_view(texto.constData(), size_t(texto.size()))),
                              c->tipoDocumento, c->numero, cufe.trimmed()};
}

bool IdentidadDocumento::mismo(const IdentidadDocumento& otra) const {
    const QString n = numeroNormalizado(numero);
    // Without the empty check, two documents that have no number yet would pass as the same one.
    if (n.isEmpty() || n != numeroNormalizado(otra.numero) ||
        tipoDocumento.trimmed() != otra.tipoDocumento.trimmed())
        return false;
    // Because a missing issuer matches any, the relation does not chain: an identity without one
    // can match two documents whose issuers differ.
    if (emisor && otra.emisor && !emisor->mismo(*otra.emisor)) return false;
    return !cufe || !otra.cufe || cufe->trimmed() == otra.cufe->trimmed();
}

bool IdentidadDocumento::es(const VentaModel& venta, const TiendaModel& tienda) const {
    return mismo(de(venta, tienda));
}

QString IdentidadDocumento::nombre() const {
    return (tipoDocumento == VentaModel::kTipoNotaCredito ? QStringLiteral("la nota de crédito ")
                                                          : QStringLiteral("la factura ")) +
           numero;
}
