#pragma once

#include <QDate>
#include <cstdint>

// The report figures of a set of sales. Amounts are whole cents, each sale's total rounded to the
// cent before adding, so sums are exact whatever the number of sales. Refused and cancelled
// documents are not in it; credit notes are kept apart from the invoices and subtracted.
struct ResumenVentas {
    int64_t ventas = 0;            // invoices counted as revenue
    int64_t ingresosCentavos = 0;  // the sum of their totals
    int64_t notasCredito = 0;
    int64_t notasCreditoCentavos = 0;
    // Documents counted above whose cancellation awaits the service's confirmation.
    int64_t porConfirmar = 0;

    int64_t netoCentavos() const { return ingresosCentavos - notasCreditoCentavos; }
    double ingresos() const { return double(ingresosCentavos) / 100.0; }
    double totalNotasCredito() const { return double(notasCreditoCentavos) / 100.0; }
    double neto() const { return double(netoCentavos()) / 100.0; }

    bool operator==(const ResumenVentas&) const = default;
};

// One local day of a window with its figures.
struct ResumenDelDia {
    QDate dia;
    ResumenVentas resumen;

    bool operator==(const ResumenDelDia&) const = default;
};
