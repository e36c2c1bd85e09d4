/*
 * Splits a CUFE into its fixed-position fields and checks its form. leer is the strict way in: it
 * tests length, prefix, digits and control digit in that order, returning the first fault as text
 * for the user. It calls campos for the split only once the conditions campos needs already hold.
 */
#include "service/fiscal/cufe_texto.h"

namespace {

bool soloDigitos(const QString& texto) {
    if (texto.isEmpty()) return false;
    for (QChar c : texto)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

// Works from the right, doubling every second digit starting with the last, and takes 9 from
// results over 9. Letters are skipped without shifting the alternation: "FE12" gives 4 + 1 = 5, so
// the control digit is 5.
QChar Cufe::digitoDeControl(const QString& sinDigito) {
    int suma = 0;
    bool doble = true;
    for (qsizetype i = sinDigito.size() - 1; i >= 0; --i) {
        if (!sinDigito[i].isDigit()) continue;
        const int d = sinDigito[i].digitValue() * (doble ? 2 : 1);
        suma += d > 9 ? d - 9 : d;
        doble = !doble;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return QChar(u'0' + (10 - suma % 10) % 10);
}

std::optional<Cufe> Cufe::campos(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.size() != kLargo || !t.startsWith(QLatin1String("FE"))) return std::nullopt;
    Cufe c;
    c.tipoDocumento = t.mid(2, 2);
    c.tipoContribuyente = t.mid(4, 1);
    c.ruc = t.mid(5, 20);
    c.digitoVerificador = t.mid(25, 3);
    c.sucursal = t.mid(28, 4);
    c.fecha = t.mid(32, 8);
    c.numero = t.mid(40, 10);
    c.punto = t.mid(50, 3);
    c.tipoEmision = t.mid(53, 2);
    c.ambiente = t.mid(55, 1);
    c.seguridad = t.mid(56, 9);
    return c;
}

std::variant<Cufe, QString> Cufe::leer(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.size() != kLargo)
        return QStringLiteral("El CUFE tiene %1 caracteres; un CUFE tiene %2.").arg(t.size()).arg(kLargo);
    if (!t.startsWith(QLatin1String("FE"))) return QStringLiteral("El CUFE debe empezar por «FE».");
    const Cufe c = *campos(t);
    // The remaining fields, ruc among them, are not tested for digits here.
    const QString numericos[] = {c.tipoDocumento, c.fecha, c.numero, c.seguridad, t.right(1)};
    for (const QString& parte : numericos)
        if (!soloDigitos(parte))
            return QStringLiteral("El CUFE no tiene la forma de un CUFE: «%1» no son cifras.").arg(parte);
    if (t.at(kLargo - 1) != digitoDeControl(t.left(kLargo - 1)))
        return QStringLiteral(
            "El dígito de control del CUFE no es correcto: revise que lo copió completo y sin errores.");
    return c;
}
