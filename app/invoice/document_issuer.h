#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "invoice/pdf/papel_config.h"
#include "invoice/provider/envio_factura_exception.h"
#include "invoice/provider/signer_invoker.h"
#include "model/cliente_model.h"
#include "model/intento_model.h"
#include "model/producto_model.h"
#include "model/tienda_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

// The road every electronic document takes: an invoice of the sales counter (document type "01",
// with the offline road when the service cannot be reached) and a credit note (document type "04",
// online only, referencing the credited invoice).
//
// One document at a time in the process (IssuingGuard): the road waits for its turn before it
// builds the request, so the document number read from the store's sequence is the next free one.
// The authorised document and the advanced sequence are committed together. Every outcome that is
// not a clear refusal (no answer after the request may have gone out, an answer with a success status
// that cannot be read) consumes its number together with a record of the attempt, so a number the
// service may have authorised is never used again; a refusal saying the number is already used moves
// the sequence past it. An answer that says "AUTORIZADO" always stores the document: authorised when
// its CUFE is named, "por verificar" when neither its document nor the answer names it. Before
// anything is sent the road checks that the document could be stored: the sequence can advance, and
// a credit note stays within what its invoice leaves to credit.
//
// What it logs carries none of the receiver's personal data.
//
// The road shows nothing: it reports what happened as a ResultadoEmision, which the page turns into
// its messages. It logs the failures of the submission at SEVERE.
class DocumentIssuer {
  public:
    // How documents are issued; tests point the signer and the PDF elsewhere (the wait for the
    // invoice provider is BackendTimeouts' `invoice`).
    struct Options {
        SignerOptions signer;
        // Where the PDF goes: none hands it to the downloads folder.
        std::function<QCoro::Task<std::optional<QString>>()> pdfFolder;
    };
    static Options& options();

    // What to issue.
    struct Documento {
        // The document's record as built: estado 5, cufe "NA", no number yet.
        VentaModel venta;
        // "01" an invoice, "04" a credit note.
        QString tipoDocumento = QStringLiteral("01");
        // The credited invoice of a credit note.
        std::optional<VentaModel> referenciada;
        // Whether the offline road may be taken when no answer came back (invoices only).
        bool fueraDeLinea = false;
        // Asked before the offline road when the receiver is not already the final consumer: true to
        // go on, false when the user declines, none when there is nobody left to ask.
        std::function<QCoro::Task<std::optional<bool>>()> confirmarFueraDeLinea;
        // The PDF in the store's paper layout; otherwise the default 56 mm layout.
        bool papelDeTienda = false;
        // Printed on this printer after it is shared; none shares it only.
        std::optional<QString> impresora;
        // A sale of the counter: storing it lowers the stock of its lines in the same transaction.
        bool bajarStock = false;
        // Called each time the road moves the store's sequence (a document stored, a number consumed
        // or skipped), so that what shows the store reads it again; not awaited.
        std::function<void()> tiendaCambiada;
    };

    // How the road ended.
    enum class Resultado {
        autorizada,            // authorised and stored; the PDF was shared (and printed)
        fueraDeLinea,          // signed locally and stored for a later submission
        rechazada,             // the service refused it (fallo holds its error text)
        numeroUsado,           // refused because the service holds that number already: the store's
                               // sequence moved past it (texto: the sequence now); send again
        errorConexion,         // an unexpected failure inside the submitter
        respuestaInvalida,     // an answer that is not JSON or lacks its documents
        errorEstado,           // an error status with a JSON answer, kept as an error answer
        autorizadaIlegible,    // the service authorised it and named its CUFE, but its document
                               // could not be read: stored as authorised, without its PDF
        porVerificar,          // the service said it authorised it but named no CUFE: stored "por
                               // verificar" (estado 3) with its lines, without its PDF (texto says
                               // to check its number with the provider); it is never sent again
        sinRespuesta,          // nothing reached the service and the offline road was not taken
        porConfirmar,          // the request was written and no clear answer came back (a time-out, a
                               // cut connection, an unreadable answer): the document is set aside
                               // under its number as an uncertain attempt, never issued offline;
                               // sending it again (reenviarIncierto) settles it
        yaEmitida,             // the cart is a sale the start's settling stored (documento, while
                               // this database holds it; else texto says where it is): nothing was
                               // sent; pressing again issues a new sale
        fueraDeLineaRehusada,  // no answer came back and the user declined the offline road
        firmaFallida,          // the offline document could not be signed; nothing stored
        error,                 // any other failure (texto); see `almacenado` for whether it was stored
        // Refused before anything is built or sent; the cart and the lines stay as they are:
        enCurso,          // a sale of the counter is being issued already
        sinLineas,        // the cart is not loaded or empty
        nombreRequerido,  // a cart line has no name
        sinUsuario,       // nobody active is signed in as the seller
        sinTipoPago,      // the sale has no payment type
    };

    struct ResultadoEmision {
        Resultado resultado = Resultado::error;
        // The document number the request carried (empty when the road failed before).
        QString numero;
        // The stored document, when it was stored.
        std::optional<VentaModel> documento;
        // The submission's failure, for the kinds that come from one.
        std::optional<EnvioFacturaException> fallo;
        // The text of a failure without an EnvioFacturaException.
        QString texto;
        // Whether the document's number was consumed without the document being stored (the service
        // may hold it): a record of the attempt is kept with it, and texto names the number.
        bool numeroConsumido = false;
        // The journal entry of a document left uncertain (porConfirmar), to send it again.
        std::optional<int64_t> intento;
        // The document is stored, but its PDF could not be built or saved.
        QString falloPdf;
        // Where the PDF was saved; none when it was not (or the user cancelled the folder).
        std::optional<QString> rutaPdf;
        // Why the stored document was not printed; empty when printed or no printer was asked for.
        QString noImpreso;
        // A sale of the counter that is over: the counter lets the customer and payment type go and
        // empties the cart (see falloCarro), so it starts a new sale; a stored sale has lowered its
        // stock in the transaction that stored it.
        bool carroPagado = false;
        // A stored sale whose stock could not be lowered: why (logged). The sale stays stored; its
        // stock write alone was undone.
        QString falloStock;
        // A failure after the sale was over, while the counter was being emptied (logged). Set by the
        // counter.
        QString falloCarro;

        bool almacenado() const { return documento.has_value(); }
    };

    // Waits for the turn, then issues the document. Never throws.
    static QCoro::Task<ResultadoEmision> emitir(Documento documento);

    // Settles an uncertain invoice or credit note (a journal entry IntentoModel::kIncierto, as
    // AttemptJournal::sinCerrar lists it) by sending the very same request again: same number, same
    // content, under the send turn. Only its id is read from `intento`; the entry is read again first.
    // - authorised: stored authorised with its CUFE (or "por verificar" without one), an invoice
    //   lowering its stock once, in the transaction that closes the entry (`autorizada`,
    //   `autorizadaIlegible`, `porVerificar`); the PDF as for a new document;
    // - "number already authorised": that is this very document, stored "por verificar" with its lines
    //   until its CUFE is entered (`porVerificar`);
    // - a clear refusal: the entry closes, nothing stored (`rechazada`, fallo): the sale is free again;
    // - no clear answer again: nothing changes (`porConfirmar`, numeroConsumido);
    // - an entry already settled, or one with no request recorded (an older version's): `error`.
    // Never a new number, never the offline road. Never throws.
    static QCoro::Task<ResultadoEmision> reenviarIncierto(IntentoModel intento);

    // A product as a line of a document. A cart line keeps its quantity, unit discount, sync flag
    // and state; a product added to a credit note is one unit at its price, and those stay empty.
    enum class OrigenLinea { carro, producto };
    static ProductItemModel lineaVendida(const ProductoModel& producto, OrigenLinea origen);

    // What the sales counter issues: its cart and customer as they are when the sale begins, and the
    // choices of the sale.
    struct Venta {
        // The cart's lines; empty when the cart is empty or not loaded.
        std::vector<ProductoModel> lineas;
        std::optional<ClienteModel> cliente;
        // The receiver's name of a sale without customer.
        std::optional<QString> consumidorFinal;
        // The seller shown; checked to be stored and active when the sale runs.
        std::optional<UsuarioModel> vendedor;
        // The payment type's code.
        std::optional<QString> tipoPago;
        QString informacion;
        std::optional<QString> impresora;
        // See Documento.
        std::function<QCoro::Task<std::optional<bool>>()> confirmarFueraDeLinea;
        std::function<void()> tiendaCambiada;
    };
    // Issues the counter's cart as an invoice (offline road allowed, store paper layout). `carroPagado`
    // says whether the sale is over (stored, "por verificar" included, or not left with a number to
    // check and nothing stored); the counter then empties itself. Never throws.
    static QCoro::Task<ResultadoEmision> emitirVenta(Venta venta);

    // The credit note's record for these lines against the credited invoice: its seller, customer,
    // receiver, payment type and a text naming the invoice; estado 5, cufe "NA", no number yet.
    static VentaModel notaDeCredito(const VentaModel& referenciada, std::vector<ProductItemModel> lineas);
    // What the credit-note editor issues.
    struct NotaCredito {
        // The credited invoice and the lines credited.
        VentaModel referenciada;
        std::vector<ProductItemModel> lineas;
        // The seller; checked to be stored and active when the note is issued.
        std::optional<UsuarioModel> usuario;
        // See Documento.
        std::function<void()> tiendaCambiada;
    };
    // Issues the lines as a credit note against the invoice, once the user is stored and active
    // (else `sinUsuario`). The stock is not changed. Never throws.
    static QCoro::Task<ResultadoEmision> emitirNotaCredito(NotaCredito nota);

    // The store's paper layout for the PDF; none for the default 56 mm layout.
    static std::optional<PapelConfig> papelDeTienda(const std::optional<TiendaModel>& tienda);
    // The sale's offline invoice (emission type "03") signed with the stored certificate; empty when
    // the certificate has no security code or the signer fails (logged). A missing certificate or a
    // failure before signing reaches the caller.
    static QCoro::Task<QByteArray> generarXMLFirmado(VentaModel venta, SignerOptions signer);
    // The trimmed text of the first "dId" element of a signed document; none when there is none or
    // the document cannot be read (logged).
    static std::optional<QString> obtenerDatoXml(const QByteArray& firmado);
};
