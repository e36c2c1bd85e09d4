#pragma once

// A stand-in for the back-end's company enrolment, for the tests of the store's save and sync.

#include <qcoro/qcorotask.h>
#include <QString>
#include <vector>

#include "service/database.h"

namespace store_enrolment_stand_in {

struct EnrolmentCall {
    QString ruc, sucursal, punto, password;
    bool operator==(const EnrolmentCall&) const = default;
};

inline std::vector<EnrolmentCall>& enrolmentCalls() {
    static std::vector<EnrolmentCall> calls;
    return calls;
}
inline QString& enrolmentAnswer() {
    static QString answer;
    return answer;
}

// No calls yet; the next ones answer "exito".
inline void resetEnrolmentStandIn() {
    enrolmentCalls().clear();
    enrolmentAnswer() = "exito";
}

// Records the call and, on "exito", fills the company data into the stored record as the enrolment
// does.
inline QCoro::Task<QString> recordingEnrolment(QString ruc, QString sucursal, QString punto,
                                               QString password) {
    enrolmentCalls().push_back({ruc, sucursal, punto, password});
    if (enrolmentAnswer() == "exito") {
        std::optional<TiendaModel> t = co_await Database().obtenerTienda();
        if (t) {
            t->razonSocial = "EMPRESA DE PRUEBA, S.A.";
            t->digitoVerificador = "45";
            t->tipoContribuyente = "2";
            t->subscriptionKey = "clave-api;resto";
            t->secuencial = t->secuencial + "-9";  // further parts are ignored by a refill
            co_await Database().agregarTienda(*t);
        }
    }
    // A copy: co_return moves from what it is given, and the answer serves every call of the test.
    co_return QString(enrolmentAnswer());
}

}  // namespace store_enrolment_stand_in
