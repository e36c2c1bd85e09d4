#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

#include <optional>
#include <vector>

#include "model/venta_model.h"

class DbHandle;

// What a credit note may credit of its invoice. Only an authorised invoice that is not itself a
// credit note can be credited, nor one whose cancellation is open, uncertain or awaiting
// confirmation. The note's lines come from that invoice only, each at its invoice line's ITBMS rate
// and with a quantity above zero. Each note line stands for one line of the invoice (the same
// product at the same rate, the same price first): per invoice line, the quantity and the amounts
// the note credits stay within what was sold less what was credited before; the note's total is
// above zero and, in cents, within the invoice's total less what was credited before. A note of the
// last units of a line credits exactly what the line has left, so a line credited in parts ends at
// 0.00, and a note of all that is left of the invoice credits exactly the total left.

// What earlier notes credited of one invoice line.
struct AcreditadoLinea {
    int64_t cantidad = 0;
    double neto = 0;
    double itbms = 0;
    int64_t centavos = 0;  // each note line's total, in cents, added up
};

// An invoice as stored with what counts as credited of it: its stored notes, those that name it by
// id and the older ones that name it only in their text, and the notes the service may hold whose
// answer is not known (open or uncertain in the journal).
struct Acreditado {
    VentaModel factura;
    std::vector<AcreditadoLinea> porLinea;  // one per line of factura.items, in order
    int64_t totalCentavos = 0;              // the earlier notes' written totals
    QStringList notas;                      // their numbers
    // A cancellation of the invoice is open or uncertain in the journal: the service may cancel it.
    bool anulacionAbierta = false;
};

// Whether a credit note may reference the document: an invoice authorised, or "por verificar"
// holding its own CUFE (the service holds it, and the note names it by that CUFE).
bool acreditable(const VentaModel& factura);

// One read on the storage thread, the sums made there: none when no sale is stored under `id`.
QCoro::Task<std::optional<Acreditado>> acreditado(int64_t facturaId);
// The same inside a read the caller runs on the storage thread.
Acreditado acreditadoEn(DbHandle& h, const VentaModel& factura);

// The note's lines as they are issued: a line at its invoice line's price that takes the last units
// of that line takes exactly what the line has left, its net and ITBMS left written on it (netoLinea,
// itbmsLinea) when the plain computation would not give them, and when the note takes all that is
// left of the invoice its last line makes the total exactly what is left. Other lines are as given,
// without any amounts they carried.
std::vector<ProductItemModel> lineasAjustadas(const Acreditado& a, std::vector<ProductItemModel> lineas);

// The bounds themselves, on values: fails with the user's text when `lineas` (as the user gave them;
// adjusted here for the total) go beyond what is left of the invoice (its state is not looked at).
void comprobarLimitesNota(const Acreditado& a, const std::vector<ProductItemModel>& lineas);

// The invoice's lines less what was credited of each, in line order; a line with nothing left is
// left out.
std::vector<ProductItemModel> lineasRestantes(const Acreditado& a);

// A note that passed its bounds, its lines adjusted and its totals made from them, with its invoice
// as stored.
struct NotaComprobada {
    VentaModel factura;
    VentaModel nota;
};

// Reads the invoice again from the database by the id of `referenciada`; fails with a text for the
// user when it cannot be credited or the note goes beyond it. Called on the issuing road, under its
// turn.
QCoro::Task<NotaComprobada> comprobarNotaCredito(VentaModel nota, VentaModel referenciada);

// lineasRestantes of the invoice as stored: where a further note for it starts.
QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura);
