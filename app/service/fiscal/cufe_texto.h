#pragma once

// The CUFE, a document's unique code at the service, read field by field. Its 66 characters are
// "FE", the document type (2), the taxpayer kind (1), the issuer's tax number (20) and its check
// digit (3), the branch (4), the date of issue (yyyyMMdd), the document number (10), the point of
// issue (3), the emission type (2), the environment (1), a security code (9) and a check digit over
// all its digits before it (Luhn).

#include <QString>
#include <optional>
#include <variant>

struct Cufe {
    QString tipoDocumento;
    QString tipoContribuyente;
    QString ruc;
    QString digitoVerificador;
    QString sucursal;
    QString fecha;
    QString numero;
    QString punto;
    QString tipoEmision;
    QString ambiente;
    QString seguridad;

    static constexpr int kLargo = 66;

    // The fields of `texto` (blanks around it ignored), or the user's text naming what is wrong
    // with its form or its check digit.
    static std::variant<Cufe, QString> leer(const QString& texto);
    // The fields at their places, with nothing checked but the length and the leading "FE"; none for
    // "NA" or a text of another length.
    static std::optional<Cufe> campos(const QString& texto);
    // The check digit of the characters before it.
    static QChar digitoDeControl(const QString& sinDigito);
};
