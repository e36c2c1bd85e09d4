#pragma once

// Numbered documents (sales and credit notes) of one database kept in another, matched by their
// number (leading zeros aside) and CUFE, each taken to the further of its two states, credit notes
// re-linked to their invoices, no id of the receiving database reused. A restore keeps the replaced
// database's documents this way (restore_carry.h), and a clearing its dropped ones in the archive
// (document_archive.h).

#include <sqlite3.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/schema.h"
#include "model/stored_types.h"
#include "service/fiscal/emisor_documento.h"

class DbHandle;

// Where each numbered document of the replaced database stands in the restored one: its id there
// (live id -> restored id).
using IdsTrasRestaurar = std::unordered_map<int64_t, int64_t>;

// What one keeping did.
struct Traspaso {
    int64_t numeroMasAlto = 0;  // the highest number among the restored and carried documents
    int llevados = 0;
    int alDia = 0;
    int deOtroEmisor = 0;  // left where they were: another store's, or of another branch or point
    IdsTrasRestaurar ids;
};

// Whose documents a restore may carry into the restored file: only its own store's. A document is
// known by the issuer its CUFE names; one without a CUFE by the store of the file it comes from.
struct SoloDelEmisor {
    std::optional<EmisorDocumento> destino;  // the restored file's store; none: it takes none
    std::optional<EmisorDocumento> fuente;   // the store of the file read from, when known

    bool lleva(std::string_view cufe) const;
};

// Where the documents to keep are read from: a closed database file (the one a restore replaced) or
// an open handle (the database a clearing drops, the archive of earlier clearings).
struct Fuente {
    std::function<void(const QString& sql, const std::function<void(sqlite3_stmt*)>&)> filas;
    std::function<std::vector<StoredRow>(const std::vector<int64_t>& ids)> porId;
};
Fuente deArchivo(const QString& file);
Fuente deBase(DbHandle& origen);

// The documents of `fuente` kept in `h`, inside its write transaction (see conservarTrasRestaurar);
// only those `soloDe` takes when it is given.
Traspaso conservarDocumentos(DbHandle& h, const std::optional<Fuente>& fuente,
                             const std::optional<SoloDelEmisor>& soloDe = std::nullopt);

// Inside a write transaction of `destino`: the numbered documents of the open database `origen` kept
// in `destino` as a restore keeps the replaced database's (matched, taken to the further state, notes
// re-linked, no id of `destino` reused). Yields how many were added or taken to a further state.
int conservarDocumentosDe(DbHandle& destino, DbHandle& origen);
// The numbered documents of the open database `origen` that a restore would not carry into a file
// whose store is `destino` (another store's, branch's or point's), those without a CUFE taken for
// `fuente`'s: each as its number without leading zeros, "|" and its CUFE.
std::vector<std::string> documentosQueNoLleva(DbHandle& origen, const std::optional<EmisorDocumento>& destino,
                                              const std::optional<EmisorDocumento>& fuente);
// Whether `h` holds a numbered document, one that the above would keep.
bool tieneDocumentosNumerados(DbHandle& h);
