#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

#include "backend_sim/http_message.h"
#include "backend_sim/sim_config.h"

namespace kestrova::sim {

// A document the simulated provider has authorised. One document number is authorised once per
// branch and point of issue.
struct AuthorisedDocument {
    QString branch;        // dSucEm
    QString point;         // dPtoFacDF
    QString number;        // dNroDF
    QString documentType;  // iDoc
    QString cufe;
    bool cancelled = false;
};

// What the simulated back-end remembers between requests; the endpoint handlers read and change it.
struct SimState {
    SimConfig config;
    QUrl baseUrl;
    QList<AuthorisedDocument> documents;
    QSet<QString> tokens;                   // bearer tokens that are still good
    QSet<QString> enrolled;                 // tax numbers enrolled so far
    QHash<QString, QString> recoveryCodes;  // tax number -> the code "sent by e-mail"
    QHash<QString, QList<Json>> customers;  // company tax number -> assignments, oldest first
    QHash<QString, QList<Json>> products;   // company tax number -> products, oldest first
    qint64 nextId = 1;
    qint64 nextProtocol = 1;

    enum class KeyCheck { Accepted, Missing, Wrong };
    KeyCheck checkSubscriptionKey(const RecordedRequest& request) const;
    // The 401 answer for a request without a good bearer token; none when its token is good.
    std::optional<SimResponse> bearerRefusal(const RecordedRequest& request) const;
    QString issueToken();

    AuthorisedDocument* findDocument(const QString& branch, const QString& point, const QString& number);
    AuthorisedDocument* findByCufe(const QString& cufe);
    // A tax number that can ask for a recovery code: the configured company, or one enrolled.
    bool knowsCompany(const QString& ruc) const;
    // The certificate handed out at enrolment, made on first use when the configuration has none.
    const QByteArray& certificate();
};

}  // namespace kestrova::sim
