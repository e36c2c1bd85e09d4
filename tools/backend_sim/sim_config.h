#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::sim {

// What the simulated back-end knows of the one installation and company it serves. No secret has a
// fixed value: withRandomSecrets() draws fresh ones, and a test or the program sets its own.
struct SimConfig {
    // The store's API key as enrolment hands it out. The authorisation and cancellation calls must
    // carry its part before the first ";" in "Ocp-Apim-Subscription-Key".
    QString subscriptionKey;
    // The installation's service account, checked by "/auth/login".
    QString serviceUser;
    QString servicePassword;
    QString serviceSystemCode;
    // Enrolment: the company's tax number (empty: any tax number enrols) and the company's web
    // administrator password.
    QString companyRuc;
    QString adminPassword;

    // Company data handed out at enrolment (sample values, not secrets).
    QString razonSocial = QStringLiteral("EMPRESA DE PRUEBA, S.A.");
    QString digitoVerificador = QStringLiteral("45");
    QString correo = QStringLiteral("facturacion@empresa-prueba.test");
    QString telefono = QStringLiteral("222-3344");
    QString direccion = QStringLiteral("Calle 50, Edificio Prueba, Local 3");
    QString coordenadas = QStringLiteral("8.983300,-79.516700");
    int tipoContribuyente = 2;
    QString codigoSeguridadQr;

    // The signing certificate handed out at enrolment. When empty, a self-signed PKCS#12 is made on
    // first use with this password (never written anywhere).
    QByteArray certificateP12;
    QString certificatePassword;

    static SimConfig withRandomSecrets();
    // The key value the authorisation calls must carry.
    QString acceptedKey() const { return subscriptionKey.section(u';', 0, 0); }
};

}  // namespace kestrova::sim
