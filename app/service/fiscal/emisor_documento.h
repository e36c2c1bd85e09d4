#pragma once

// Who issued a numbered document: the tax number of its store, the branch and the point of issue. A
// database holds one store's documents; the archive of cleared documents may hold any store's. A
// restore carries a document only into a database of its own issuer. This is the one normalisation
// of an issuer, wherever it is read from (a store, a CUFE, a journal entry): a tax number without
// blanks around it or leading zeros, letters in capitals; a branch and a point as numbers ("001" and
// "1" are one branch).

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

class DbHandle;
struct TiendaModel;

struct EmisorDocumento {
    QString ruc;
    int64_t sucursal = 0;
    int64_t punto = 0;
    QString razonSocial;  // for the user's texts; not part of the identity

    // The issuer the texts name; none when the tax number is empty or the branch or point is not a
    // whole number.
    static std::optional<EmisorDocumento> de(const QString& ruc, const QString& sucursal,
                                             const QString& punto, QString razonSocial = {});

    // The same tax number (the taxpayer), whatever its branch and point.
    bool mismoContribuyente(const EmisorDocumento& otro) const;
    // The same tax number, branch and point.
    bool mismo(const EmisorDocumento& otro) const;

    // The branch and the point as a CUFE writes them ("0001", "002"): the form kept in the journal.
    QString sucursalTexto() const;
    QString puntoTexto() const;
    // "Tienda S.A. (RUC 155-1, sucursal 0001, punto 002)", for the user.
    QString texto() const;
};

// The store's issuer; none for a store without a tax number or a readable sequence.
std::optional<EmisorDocumento> emisorDeTienda(const TiendaModel& tienda);
// The issuer a CUFE names: its tax number, branch and point at their places in the code; none for
// "NA" or a text of another length.
std::optional<EmisorDocumento> emisorDeCufe(std::string_view cufe);
// The store of an open database, or of a database file nothing has open (read only); none when it
// holds no store.
std::optional<EmisorDocumento> emisorDeBase(DbHandle& h);
std::optional<EmisorDocumento> emisorDeArchivo(const QString& file);
