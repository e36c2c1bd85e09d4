/*
 * Fills a configuration with freshly drawn random credentials. Fields not drawn here keep their
 * in-class defaults, so companyRuc and certificateP12 come back empty.
 */
#include "backend_sim/sim_config.h"

#include <QRandomGenerator>
#include <QUuid>

namespace kestrova::sim {

namespace {

QString randomText(int length, QStringView alphabet) {
    QString text;
    // bounded() excludes its upper limit, so the index stays within 0 to size - 1; the alphabet
    // must not be empty.
    for (int i = 0; i < length; ++i)
        text += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
    return text;
}

}  // namespace

SimConfig SimConfig::withRandomSecrets() {
    constexpr QStringView hex = u"0123456789abcdef";
    constexpr QStringView alnum = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The key drawn below has 32 + 1 + 32 = 65 characters, of which acceptedKey() returns the
    // first 32.
    SimConfig config;
    // Shaped like the provider's keys: a primary and a secondary key joined by ";".
    config.subscriptionKey = randomText(32, hex) + u';' + randomText(32, hex);
    config.serviceUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.servicePassword = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.serviceSystemCode = randomText(20, alnum);
    config.adminPassword = randomText(12, alnum);
    config.codigoSeguridadQr = randomText(40, hex);
    config.certificatePassword = randomText(16, alnum);
    return config;
}

}  // namespace kestrova::sim
