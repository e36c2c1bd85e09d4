#pragma once

// The journal of attempts: every document is recorded before it is sent (IntentoModel), and its
// outcome closes the record in the transaction that stores the document or its refusal. An attempt
// a kill cut off is settled at the next start and before the next send:
// - an invoice or credit note whose authorisation had come back is stored (authorised with its CUFE,
//   "por verificar" with its lines when the answer named none), an invoice lowering its stock;
// - one with no known answer consumes its number and stays in the journal as uncertain: the service
//   may hold it, so the number is never used again and a credit note counts against its invoice;
// - a cancellation leaves its document awaiting confirmation, so sending it again settles it;
// - a later submission leaves its sale pending; submitting it again is safe.
// The consumed-number records of the issuing road are the journal's uncertain attempts.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/intento_model.h"
#include "model/respuesta_model.h"
#include "model/venta_model.h"

class DbHandle;

class AttemptJournal {
  public:
    // The steps of an attempt a test may cut off, as a kill would.
    enum class Paso { registrado, enviado, respondido };
    static std::function<void(Paso)>& failPointForTesting();
    static void paso(Paso p);

    // This run of the application, written on the attempts it opens.
    static QString proceso();
    // As if the application had been started again: later attempts belong to a new run.
    static void nuevoProcesoForTesting();

    // The attempt of sending `documento` under `numero`.
    static IntentoModel de(const QString& tipo, const QString& numero, const VentaModel& documento);
    // The document an attempt carries, as it was built.
    static VentaModel documentoDe(const IntentoModel& intento);

    // synchronous write: the attempt, committed before its request goes out. Yields it with its id.
    static QCoro::Task<IntentoModel> abrir(IntentoModel intento);
    // synchronous write: the service authorised it (CUFE when it named one), before it is stored.
    static QCoro::Task<void> anotarAutorizacion(int64_t id, std::optional<QString> cufe);
    // synchronous write: closes an attempt that stored nothing (a clear refusal, never sent).
    static QCoro::Task<void> cerrar(int64_t id, QString resultado);
    // The issuing road's writes, each closing the attempt `intento` in its own transaction: the
    // document stored with its number (agregarVentaConSecuencial); the number consumed, the attempt
    // left uncertain (consumirNumero); the sequence moved past a number the service holds
    // (saltarNumeroUsado); the outcome of a submission or cancellation on the document as stored
    // now (registrarEstadoVenta; false when it is no longer stored).
    static QCoro::Task<VentaModel> guardarDocumento(VentaModel venta, int64_t intento,
                                                    QString resultado = QStringLiteral("guardado"));
    static QCoro::Task<void> consumirNumero(QString numero, RespuestaModel constancia, int64_t intento);
    static QCoro::Task<QString> saltarNumeroUsado(QString numero, int64_t intento);
    static QCoro::Task<bool> registrarEstado(int64_t ventaId, int64_t estado, bool enviada,
                                             std::optional<int64_t> intento, QString resultado);
    // Inside the caller's write transaction: the attempt ends in `estado` (kCerrado or kIncierto).
    static void cerrarEn(DbHandle& h, int64_t id, int64_t estado, const QString& resultado,
                         std::optional<int64_t> ventaId = std::nullopt);

    // Settles the open attempts left by a run that ended before their outcome: those of earlier
    // runs, and with `documentosDeEsteProceso` also this run's invoices and credit notes (the caller
    // holds the issuing turn, so none is on its road). Yields a line per settled attempt for the
    // user; each is also logged. Throws when the journal cannot be read or written.
    static QCoro::Task<QStringList> asentar(bool documentosDeEsteProceso);
    // At start: asentar, then the issued-number record caught up with the store's sequence (a write
    // that failed after a send). Never throws; failures are logged.
    static QCoro::Task<QStringList> asentarAlIniciar();

    // The credit notes against `factura` that the service may hold and the database does not (open
    // or uncertain attempts), as documents with their lines and totals: they count as credited.
    static QCoro::Task<std::vector<VentaModel>> notasSinAsentar(VentaModel factura);
    // read: the attempts not yet closed, oldest first.
    static QCoro::Task<std::vector<IntentoModel>> sinCerrar();

    // Inside the restore's write transaction on the restored database: the attempts of the replaced
    // database `previousFile` that the restored one lacks are carried over when not closed or when
    // their document is held by the restored database (a sale and its cancellation keep their
    // history), and one the replaced database took further keeps that state. Yields how many were
    // carried.
    static int conservarTrasRestaurar(DbHandle& h, const QString& previousFile);
    // The attempts not closed of `h`, read before a clearing; written back into the cleared
    // database with volverAGuardar.
    static std::vector<IntentoModel> sinCerrarEn(DbHandle& h);
    static QCoro::Task<void> volverAGuardar(std::vector<IntentoModel> intentos);
};
