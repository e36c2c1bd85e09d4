#pragma once

// A stand-in for the back-end's company enrolment, and the store it enrols as typed and as stored, for
// the tests of the store's save and sync.

#include <qcoro/qcorotask.h>
#include <QString>
#include <vector>

#include "controller/store_save.h"
#include "controller/tienda_controller.h"
#include "service/backend/api/sync_service.h"
#include "service/database/database.h"
#include "support/test_env.h"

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
// does, giving the record as written; any other answer is the back-end's refusal.
inline QCoro::Task<InscripcionDeEmpresa> recordingEnrolment(QString ruc, QString sucursal, QString punto,
                                                            QString password) {
    using R = InscripcionDeEmpresa::Resultado;
    enrolmentCalls().push_back({ruc, sucursal, punto, password});
    // A copy: the answer serves every call of the test.
    const QString answer = enrolmentAnswer();
    if (answer != "exito") co_return InscripcionDeEmpresa{R::rechazada, answer, std::nullopt};
    std::optional<TiendaModel> t = co_await Database().obtenerTienda();
    if (!t) co_return InscripcionDeEmpresa{R::sinTienda, {}, std::nullopt};
    t->razonSocial = "EMPRESA DE PRUEBA, S.A.";
    t->digitoVerificador = "45";
    t->tipoContribuyente = "2";
    t->subscriptionKey = "clave-api;resto";
    t->secuencial = t->secuencial + "-9";  // not three parts: a refill leaves the fields as they are
    try {
        co_await Database().agregarTienda(*t);
    } catch (const DatabaseError& e) {
        co_return InscripcionDeEmpresa{R::fallida, e.motivo(), std::nullopt};
    }
    co_return InscripcionDeEmpresa{R::exito, {}, std::move(t)};
}

// The store page's fields as typed for "Mi Tienda": store 0001, point 001 and `secuencia`.
inline StoreEntries miTiendaTecleada(QString secuencia, QString password = {}) {
    StoreEntries e;
    e.razonSocial = "Mi Tienda";
    e.identificacion = "155-1-2024";
    e.tipoContribuyente = "1";
    e.tienda = "0001";
    e.punto = "001";
    e.secuencia = std::move(secuencia);
    e.password = std::move(password);
    return e;
}

// "Mi Tienda" as stored, with its web password "admin-web".
inline TiendaModel miTienda(QString secuencial = "0001-001-5") {
    TiendaModel t;
    t.id = 1700000000000001;
    t.razonSocial = "Mi Tienda";
    t.identificacion = "155-1-2024";
    t.tipoContribuyente = "1";
    t.secuencial = std::move(secuencial);
    t.coordenadas = "8.98,-79.51";
    t.passwordAdmin = "admin-web";
    return t;
}

// `t` stored and shown everywhere.
inline TiendaModel guardarMiTienda(TiendaModel t = miTienda()) {
    kestrova::test::run(Database().agregarTienda(t));
    kestrova::test::run(tiendaController().refresh());
    return t;
}

}  // namespace store_enrolment_stand_in
