/*
 * Checks the credentials on incoming requests and looks up what earlier requests left in the
 * shared state. A token passes bearerRefusal() once issueToken() has put it in the token set.
 */
#include "backend_sim/sim_state.h"

#include <QRandomGenerator>

#include "backend_sim/test_certificate.h"

namespace kestrova::sim {

SimState::KeyCheck SimState::checkSubscriptionKey(const RecordedRequest& request) const {
    const auto key = request.header("Ocp-Apim-Subscription-Key");
    if (!key || key->isEmpty()) return KeyCheck::Missing;
    // Only the primary part matches: with "abc;def" configured, "abc" is accepted and the whole
    // "abc;def" is Wrong.
    return QString::fromUtf8(*key) == config.acceptedKey() ? KeyCheck::Accepted : KeyCheck::Wrong;
}

std::optional<SimResponse> SimState::bearerRefusal(const RecordedRequest& request) const {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    // "Bearer " is 7 bytes long, so a header of exactly that size carries an empty token.
    if (!header.startsWith("Bearer ") || header.size() == 7) {
        return SimResponse::json(401, {{"status", 401}, {"message", "Falta el token de acceso."}});
    }
    if (!tokens.contains(QString::fromUtf8(header.mid(7)))) {
        return SimResponse::json(401,
                                 {{"status", 401}, {"message", "El token de acceso no es válido o expiró."}});
    }
    return std::nullopt;
}

QString SimState::issueToken() {
    QByteArray raw(32, Qt::Uninitialized);
    // The 32 bytes are filled as 8 words of 4 bytes, and encode to 43 characters without padding.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QString token =
        QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    tokens.insert(token);
    return token;
}

AuthorisedDocument* SimState::findDocument(const QString& branch, const QString& point,
                                           const QString& number) {
    // The result points into the list itself, so changes through it reach the state; don't keep it
    // across an append or removal.
    for (AuthorisedDocument& document : documents) {
        if (document.branch == branch && document.point == point && document.number == number)
            return &document;
    }
    return nullptr;
}

AuthorisedDocument* SimState::findByCufe(const QString& cufe) {
    for (AuthorisedDocument& document : documents) {
        if (document.cufe == cufe) return &document;
    }
    return nullptr;
}

bool SimState::knowsCompany(const QString& ruc) const {
    // companyRuc may be empty, and without the first test an empty number would match it.
    return !ruc.isEmpty() && (ruc == config.companyRuc || enrolled.contains(ruc));
}

const QByteArray& SimState::certificate() {
    if (config.certificateP12.isEmpty()) {
        // Stored back into the configuration, so later calls return the same bytes instead of a
        // new certificate.
        config.certificateP12 = makeTestPkcs12(config.razonSocial, config.certificatePassword);
    }
    return config.certificateP12;
}

}  // namespace kestrova::sim
