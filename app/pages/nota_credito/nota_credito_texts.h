#pragma once

#include <QDateTime>
#include <QString>

#include "model/venta_model.h"

// How the credit-note screens write a document's number and date.

// The document's number, or "(sin número)" when it has none.
inline QString numeroOSinNumero(const VentaModel& venta) {
    return venta.numeroFactura.value_or(QString()).isEmpty() ? QStringLiteral("(sin número)")
                                                             : *venta.numeroFactura;
}

// Year, month and day of the local creation date joined by "-", without leading zeros: "2024-3-5".
inline QString fechaCorta(const QDateTime& fecha) {
    const QDate d = fecha.toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}
