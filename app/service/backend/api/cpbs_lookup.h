#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <vector>

class QNetworkAccessManager;

// One entry of the back-end's table of goods-and-services classification codes (CPBS).
struct CodigoCpbs {
    QString id;  // empty for the placeholder of a failed look-up
    QString codigo;
    QString nombre;

    bool operator==(const CodigoCpbs&) const = default;
};

// Asks the back-end for the whole CPBS table (GET "/auth/admin/bienesServicios/buscar/familia/todos",
// no header, BackendTimeouts::lookup). Never fails: an answer with another status than 200 gives an
// empty table; a transport failure, a time-out or a body that is not a JSON array of objects is
// logged at SEVERE and gives the one placeholder entry "Error" / "Error", so the form can still be
// saved. `network`, when given, must outlive the call.
QCoro::Task<std::vector<CodigoCpbs>> fetchCodigoCPBS(QNetworkAccessManager* network = nullptr);
