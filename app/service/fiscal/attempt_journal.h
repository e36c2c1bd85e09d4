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
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/identidad_documento.h"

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
    // The same, with the identity of that document of `tienda` recorded on it.
    static IntentoModel de(const QString& tipo, const QString& numero, const VentaModel& documento,
                           const TiendaModel& tienda);
    // The document an attempt carries, as it was built.
    static VentaModel documentoDe(const IntentoModel& intento);
    // Who the attempt's document is, as recorded on it.
    static IdentidadDocumento identidadDe(const IntentoModel& intento);
    static void identificar(IntentoModel& intento, const IdentidadDocumento& identidad);

    // What the settling of one attempt did, for the user: which document, what became of it and what
    // to do now.
    struct Asentado {
        enum class Desenlace {
            guardadoAutorizado,     // authorised: stored with its CUFE (an invoice's stock lowered)
            guardadoPorVerificar,   // authorised without its CUFE: stored "por verificar"
            yaGuardado,             // the document was already stored
            porConfirmar,           // no answer known: its number is consumed, it may be the service's
            anulacionPorConfirmar,  // a cancellation's outcome is not known: the document awaits it
            envioPendiente,         // a later submission's outcome is not known: the sale stays pending
            aviso,                  // an entry or file of the ledger that cannot be read or trusted: set
                                    // aside, its number counted as used; texto says how to repair it
        };
        QString tipo;    // IntentoModel::kFactura, kNotaCredito, kAnulacion, kPosterior
        QString numero;  // the document's number
        Desenlace desenlace = Desenlace::porConfirmar;
        std::optional<int64_t> intento;  // the journal entry
        std::optional<int64_t> ventaId;  // the stored document, when one was stored or moved
        QString texto;                   // the line the user reads: what happened
        QString queHacer;                // what the user should do now; empty when nothing
    };

    // synchronous write: the attempt, committed before its request goes out. Yields it with its id.
    // With `secuencial` (the store's sequence the document is numbered from) the issued-number record
    // is checked first, in the same trip (IssuedNumberRecord::checkBeforeSending): a record that
    // cannot be written, or already holds that number, writes nothing and throws DatabaseError.
    static QCoro::Task<IntentoModel> abrir(IntentoModel intento,
                                           std::optional<QString> secuencial = std::nullopt);
    // synchronous write: the service authorised it (CUFE when it named one), before it is stored.
    static QCoro::Task<void> anotarAutorizacion(int64_t id, std::optional<QString> cufe);
    // synchronous write: closes an attempt that stored nothing (a clear refusal, never sent).
    static QCoro::Task<void> cerrar(int64_t id, QString resultado);
    // The issuing road's writes, each closing the attempt `intento` in its own transaction: the
    // document stored with its number (agregarVentaConSecuencial); the number consumed, the attempt
    // left uncertain (consumirNumero); the sequence moved past a number the service holds
    // (saltarNumeroUsado); the outcome of a submission or cancellation on the document as stored
    // now (registrarEstadoVenta; false when it is no longer stored).
    // A document stored by the issuing road, and why its stock could not be lowered (empty when it
    // was, or had none to lower). A stock write that fails never keeps the document from being stored:
    // it is undone alone, and the document commits.
    struct Guardado {
        VentaModel documento;
        QString falloStock;
    };
    // An invoice lowers the stock of its lines in the same transaction when `bajarStock`.
    static QCoro::Task<Guardado> guardarDocumento(VentaModel venta, int64_t intento,
                                                  QString resultado = QStringLiteral("guardado"),
                                                  bool bajarStock = false);
    // An uncertain attempt sent again and authorised: its document stored under its own number (the
    // sequence already past it), an invoice lowering its stock, the attempt closed, in one
    // transaction. `venta` is the document as the answer leaves it (number, CUFE, state).
    static QCoro::Task<Guardado> guardarReenviado(VentaModel venta, int64_t intento, QString resultado);
    // An uncertain attempt sent again and refused because the service holds its number: that is this
    // very document, so it is stored with its lines "por verificar" (CUFE "NA") until its CUFE is
    // entered, an invoice lowering its stock, the attempt closed, in one transaction.
    static QCoro::Task<Guardado> guardarNumeroUsado(int64_t intento);
    static QCoro::Task<void> consumirNumero(QString numero, RespuestaModel constancia, int64_t intento);
    static QCoro::Task<QString> saltarNumeroUsado(QString numero, int64_t intento);
    // `evento` happened to the document `identidad` names, wherever its row is now: it moves as
    // transicion says (a move the table refuses writes nothing to it), and with `enviada` it is marked
    // synchronised. `intento` is closed with `resultado` in the same transaction, also when the
    // document is no longer stored (the journal then keeps the outcome).
    enum class Registro { escrito, rehusado, ausente };
    static QCoro::Task<Registro> registrarEstado(IdentidadDocumento identidad, EventoDocumento evento,
                                                 bool enviada, std::optional<int64_t> intento,
                                                 QString resultado);
    // Inside the caller's write transaction: the attempt ends in `estado` (kCerrado or kIncierto).
    static void cerrarEn(DbHandle& h, int64_t id, int64_t estado, const QString& resultado,
                         std::optional<int64_t> ventaId = std::nullopt);

    // Settles the open attempts left by a run that ended before their outcome: those of earlier
    // runs, and with `documentosDeEsteProceso` also this run's invoices and credit notes (the caller
    // holds the issuing turn, so none is on its road). Yields a line per settled attempt for the
    // user; each is also logged. Throws when the journal cannot be read or written.
    static QCoro::Task<QStringList> asentar(bool documentosDeEsteProceso);
    // The same, yielding what became of each attempt.
    static QCoro::Task<std::vector<Asentado>> asentarDocumentos(bool documentosDeEsteProceso);
    // At start: asentar, then the issued-number record caught up with the store's sequence (a write
    // that failed after a send). Never throws; failures are logged. What it settled of each entry is
    // kept as a stored notice (AvisosFiscales) until the user has seen it.
    static QCoro::Task<std::vector<Asentado>> asentarAlIniciar();

    // Whether two documents are one sale: the same lines (product, description, quantity, price,
    // discount, rate), the same customer or receiver name, payment type and total, to the cent.
    static bool mismaVenta(const VentaModel& a, const VentaModel& b);
    // What mismaVenta compares, in brief: two documents that are one sale have the same one. Recorded
    // on an invoice's entry when it is opened.
    static QString huellaDeVenta(const VentaModel& venta);

    // Keyed reads, each on the storage thread, yielding only the entries asked for. An entry that
    // cannot be read, or holds a value out of range, is logged by number and left out; the others
    // are read.
    // read: the entry `id` while it is not closed (open or uncertain); none otherwise.
    static QCoro::Task<std::optional<IntentoModel>> abierto(int64_t id);
    // read: the uncertain invoices and credit notes, oldest first.
    static QCoro::Task<std::vector<IntentoModel>> inciertos();
    // read: the entries not closed of the document `identidad` names (its invoice or note, its
    // later submission, its cancellation), oldest first. An entry of an older version, which recorded
    // no issuer, is matched by its number and type.
    static QCoro::Task<std::vector<IntentoModel>> abiertosDe(IdentidadDocumento identidad);
    // read: the open or uncertain credit notes and cancellations of the invoice `factura`, oldest
    // first: a note by the CUFE it credits (by the invoice's row when it named none), a cancellation
    // by the invoice's number and type.
    static QCoro::Task<std::vector<IntentoModel>> notasYAnulacionesDe(VentaModel factura);
    // read: the oldest uncertain invoice that is the sale `venta` and recorded the request it sent
    // (the cashier's retry of a cart left uncertain), found by the cart's brief; an entry of an
    // earlier version, which has none, is compared document by document.
    static QCoro::Task<std::optional<IntentoModel>> porConfirmarDe(VentaModel venta);
    // The same reads inside a body on the storage thread.
    static std::optional<IntentoModel> abiertoEn(DbHandle& h, int64_t id);
    static std::vector<IntentoModel> inciertosEn(DbHandle& h);
    static std::vector<IntentoModel> abiertosDeEn(DbHandle& h, const IdentidadDocumento& identidad);
    static std::vector<IntentoModel> notasYAnulacionesDeEn(DbHandle& h, const VentaModel& factura);
    static std::optional<IntentoModel> porConfirmarDeEn(DbHandle& h, const VentaModel& venta);

    // The credit notes against `factura` that the service may hold and the database does not (open
    // or uncertain attempts), as documents with their lines and totals: they count as credited.
    static QCoro::Task<std::vector<VentaModel>> notasSinAsentar(VentaModel factura);
    // read: the attempts not yet closed, oldest first.
    static QCoro::Task<std::vector<IntentoModel>> sinCerrar();
    // read: the latest cancellation sent of the document `identidad` names, as this database holds it
    // now (matched by identity, never by row id); none when the journal holds none.
    static QCoro::Task<std::optional<IntentoModel>> ultimaAnulacion(IdentidadDocumento identidad);
    // On the storage thread: the stored document `identidad` names, wherever its row is; an identity
    // of an earlier version, without its issuer, by its type, number and CUFE.
    static std::optional<VentaModel> documentoPorIdentidadEn(DbHandle& h,
                                                             const IdentidadDocumento& identidad);

    // Inside the restore's write transaction on the restored database: the attempts of the replaced
    // database `previousFile` that the restored one lacks are carried over when not closed or when
    // their document is held by the restored database (a sale and its cancellation keep their
    // history), and one the replaced database took further keeps that state. Yields how many were
    // carried.
    static int conservarTrasRestaurar(DbHandle& h, const QString& previousFile);
    // The attempts not closed of `h`, each read alone: one that cannot be read is logged and left out.
    static std::vector<IntentoModel> sinCerrarEn(DbHandle& h);
    // What the user is told of the entries not closed of `h` that cannot be read or hold a value out of
    // range (after a restore, of the restored file's and those carried): each by its number, counted as
    // used and left as stored, with how to repair it.
    static QStringList ilegiblesSinCerrarEn(DbHandle& h);
    // A clearing's one journalled step, on the storage thread, before it removes anything: the
    // entries not closed (as stored, readable or not), and the cancellations whose document still
    // awaits their confirmation (their request is sent again), are written whole and synced to a file
    // beside the master key. The next opening of a database takes back those it lacks, then removes the
    // file (recuperarTrasBorrado), so a kill at any point of the clearing leaves every entry in the
    // database or in that file. Throws DatabaseError when the file cannot be written.
    static void guardarParaBorrado(DbHandle& h);
    // On the storage thread, when a database opens. Failures are logged; the file then stays.
    static void recuperarTrasBorrado(DbHandle& h);
    static QString archivoDeBorrado();
    // Called after each step of a clearing (1 archived, 2 the rest kept, 3 removed), as a kill would
    // stop it.
    static std::function<void(int)>& pasoDeBorradoForTesting();
};
