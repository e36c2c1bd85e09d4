#include "pages/store/store_enrolment.h"

#include "utils/logger.h"

namespace {

QCoro::Task<QString> sinEnrolamiento(QString, QString, QString, QString) {
    appLog().severe(QStringLiteral("Fallo en la validación de la empresa"),
                    QStringLiteral("el enrolamiento con el servicio no está disponible"));
    co_return QStringLiteral("error");
}

}  // namespace

Store::Enrolment defaultStoreEnrolment() {
    return &sinEnrolamiento;
}
