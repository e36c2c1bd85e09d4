#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <vector>

// A country of the back-end's table, every value as text.
struct PaisOpcion {
    QString id;
    QString codigo;
    QString nombre;
    bool operator==(const PaisOpcion&) const = default;
};

// A geographic location (province, district, township) with its location code.
struct UbicacionOpcion {
    QString id;  // empty for the placeholder entries
    QString secuencial;
    QString nombre;
    bool operator==(const UbicacionOpcion&) const = default;
};

// The look-up tables of the customer form, read from the back-end at every opening. They never
// fail: an answer with a status other than 200 gives an empty table; no answer (including the
// look-up time-out) or a body that is not a JSON array gives the two placeholder entries, so the
// form stays usable.
class LookupService {
  public:
    LookupService() = delete;

    static QCoro::Task<std::vector<PaisOpcion>> fetchPaises();
    static QCoro::Task<std::vector<UbicacionOpcion>> fetchUbicaciones();

    static std::vector<PaisOpcion> paisesDeReserva();
    static std::vector<UbicacionOpcion> ubicacionesDeReserva();
};
