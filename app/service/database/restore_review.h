#pragma once

// What a restore will replace, told to the user before anything changes: whose store the backup is,
// how many products, customers, users and documents each side holds, and the records entered here
// after the backup was made, which the restore drops.

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "service/fiscal/emisor_documento.h"

class DbHandle;
class SchemaInfo;

struct RevisionDeRestauracion {
    struct Conteo {
        int64_t productos = 0;
        int64_t clientes = 0;
        int64_t usuarios = 0;
        int64_t documentos = 0;  // numbered invoices and credit notes
    };

    std::optional<EmisorDocumento> tiendaActual;
    std::optional<EmisorDocumento> tiendaDeLaCopia;
    Conteo actuales;
    Conteo deLaCopia;
    // This installation's documents the restore does not carry into the backup's file (another
    // store's, branch's or point's): they go to the archive.
    int64_t documentosAlArchivo = 0;
    // Every document the archive holds after the restore that the backup's store does not take: those
    // above and those an earlier clearing or restore left there.
    int64_t documentosEnArchivo = 0;
    // Records held here that the backup lacks: the restore drops them.
    int64_t gastos = 0;
    int64_t pagos = 0;
    int64_t pagosDeSalario = 0;
    int64_t asistencias = 0;

    // This installation has a store and the backup is of another one (another tax number, branch or
    // point), or of none.
    bool otraTienda() const;
    bool pierdeRegistros() const { return gastos + pagos + pagosDeSalario + asistencias > 0; }
    bool pideConfirmacion() const { return otraTienda() || pierdeRegistros(); }

    QString titulo() const;
    // Both stores, what is replaced (counts before and after), where this shop's documents stay, what
    // is dropped and what the user can do.
    QString texto() const;
};

// The live database against the picked file, read only and checked first as a restore checks it (a
// file that is no backup is refused with its DatabaseError), on the storage thread.
QCoro::Task<RevisionDeRestauracion> revisarRestauracion(QString picked);
RevisionDeRestauracion revisarRestauracionEn(DbHandle& vivo, const QString& picked,
                                             const std::vector<const SchemaInfo*>& schemas);

// The two stores alone (tiendaActual, tiendaDeLaCopia; the counts stay at zero), the picked file
// checked first as revisarRestauracion checks it: for a restore whose review the user has seen.
QCoro::Task<RevisionDeRestauracion> revisarTiendas(QString picked);

// Whether the review the user confirmed still describes this restore: the same two stores.
bool revisionVigente(const RevisionDeRestauracion& confirmada, const std::optional<EmisorDocumento>& actual,
                     const std::optional<EmisorDocumento>& deLaCopia);
