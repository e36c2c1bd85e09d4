#pragma once

#include <QDate>
#include <cstdint>

// The report figures of a set of sales. Amounts are whole cents, each sale's total rounded to the
// cent before adding, so sums are exact whatever the number of sales. Refused and cancelled
// documents are not in it; credit notes are kept apart from the invoices and subtracted. What is not
// settled with the service is shown apart: the documents counted that await it, and the sends held
// only by the journal.
struct ResumenVentas {
    int64_t ventas = 0;            // invoices counted as revenue
    int64_t ingresosCentavos = 0;  // the sum of their totals
    int64_t notasCredito = 0;
    int64_t notasCreditoCentavos = 0;
    // Documents counted above whose cancellation awaits the service's confirmation.
    int64_t porConfirmar = 0;
    // Documents counted above that are "por verificar" (the service holds their number, their CUFE is
    // not known to be right).
    int64_t porVerificar = 0;
    // What those two kinds weigh in the net figure: invoices added, credit notes taken away.
    int64_t porAsentarCentavos = 0;
    // Sent without a known outcome and held only by the attempt journal: not in the figures above,
    // though the service may hold them (a credit-note bound counts such a note as credited).
    int64_t facturasInciertas = 0;
    int64_t facturasInciertasCentavos = 0;
    int64_t notasInciertas = 0;
    int64_t notasInciertasCentavos = 0;

    int64_t netoCentavos() const { return ingresosCentavos - notasCreditoCentavos; }
    int64_t porAsentar() const { return porConfirmar + porVerificar; }
    // Adds the figures of `otro` (another day of the same window).
    void sumar(const ResumenVentas& otro);
    double ingresos() const { return double(ingresosCentavos) / 100.0; }
    double totalNotasCredito() const { return double(notasCreditoCentavos) / 100.0; }
    double neto() const { return double(netoCentavos()) / 100.0; }

    bool operator==(const ResumenVentas&) const = default;
};

inline void ResumenVentas::sumar(const ResumenVentas& o) {
    ventas += o.ventas;
    ingresosCentavos += o.ingresosCentavos;
    notasCredito += o.notasCredito;
    notasCreditoCentavos += o.notasCreditoCentavos;
    porConfirmar += o.porConfirmar;
    porVerificar += o.porVerificar;
    porAsentarCentavos += o.porAsentarCentavos;
    facturasInciertas += o.facturasInciertas;
    facturasInciertasCentavos += o.facturasInciertasCentavos;
    notasInciertas += o.notasInciertas;
    notasInciertasCentavos += o.notasInciertasCentavos;
}

// One local day of a window with its figures.
struct ResumenDelDia {
    QDate dia;
    ResumenVentas resumen;

    bool operator==(const ResumenDelDia&) const = default;
};
