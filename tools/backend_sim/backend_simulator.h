#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>

#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "backend_sim/http_message.h"
#include "backend_sim/sim_config.h"
#include "backend_sim/sim_state.h"

class QTcpServer;

namespace kestrova::sim {

class HttpConnection;
class SimStore;

// The maker's back-end and the invoice provider's authorisation service, simulated on 127.0.0.1 for
// tests (in-process, on the caller's event loop, no threads) and for running the application by
// hand (the program kestrova-backend-sim). It serves the endpoints of endpointTable(), records
// every request, and answers each endpoint as scripted (normal until told otherwise).
class BackendSimulator : public QObject {
    Q_OBJECT

  public:
    explicit BackendSimulator(SimConfig config = SimConfig::withRandomSecrets(), QObject* parent = nullptr);
    ~BackendSimulator() override;

    // Keeps the documents, companies, customers and products in the SQLite file `path` (SimStore):
    // what it holds is loaded now, and the state is saved after every answer and at the end.
    // Throws std::runtime_error when the file cannot be opened or read.
    void persistIn(const QString& path);

    // Makes the company certificate, then listens on 127.0.0.1; port 0 takes a free one. Throws
    // std::runtime_error when it cannot.
    void start(quint16 port = 0);
    // "http://127.0.0.1:<port>", no trailing "/".
    QUrl baseUrl() const;
    quint16 port() const;
    const SimConfig& config() const { return _state.config; }

    // Every request received, in arrival order, matched or not.
    const QList<RecordedRequest>& requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString& endpoint) const;
    void clearRequests() { _requests.clear(); }

    // How `endpoint` (a name of endpoint_names.h) answers its next requests. With the default
    // `times`, the behaviour replaces the endpoint's whole script and lasts until changed. With a
    // count, it is queued behind the steps already scripted and serves that many requests, after
    // which the endpoint is normal again: script(e, drop(), 1) drops one request, then answers.
    // Throws std::invalid_argument for an unknown endpoint or character set.
    static constexpr int kAlways = -1;
    void script(const QString& endpoint, Behaviour behaviour, int times = kAlways);
    void resetScripts() { _scripts.clear(); }

    // Every bearer token issued so far stops being accepted; a new login gets a good one.
    void expireTokens() { _state.tokens.clear(); }
    // The recovery code last "e-mailed" for a tax number, until it is confirmed.
    std::optional<QString> recoveryCode(const QString& ruc) const;

    const QList<AuthorisedDocument>& authorisedDocuments() const { return _state.documents; }
    void addAuthorisedDocument(AuthorisedDocument document) { _state.documents.append(std::move(document)); }

    // Seeds the company's back-end records. The registration forms build the full record as a
    // registration would (missing keys become null); the raw forms store the JSON as given, so a
    // test can list malformed entries. Records listed later count as newer.
    Json addCustomer(const QString& ruc, const Json& registration);
    void addCustomerRaw(const QString& ruc, Json assignment) {
        _state.customers[ruc].append(std::move(assignment));
    }
    Json addProduct(const QString& ruc, const Json& registration);
    void addProductRaw(const QString& ruc, Json product) { _state.products[ruc].append(std::move(product)); }
    const QList<Json> customers(const QString& ruc) const { return _state.customers.value(ruc); }
    const QList<Json> products(const QString& ruc) const { return _state.products.value(ruc); }

    // The PKCS#12 file enrolment hands out (made on first use when the configuration has none).
    QByteArray certificate() { return _state.certificate(); }

  signals:
    // After the request was recorded, before it is answered.
    void requestReceived(const kestrova::sim::RecordedRequest& request);
    // After an answer was written (not for hung, dropped or truncated requests).
    void answered(const kestrova::sim::RecordedRequest& request, int status);

  private:
    struct Step {
        Behaviour behaviour;
        int remaining;  // kAlways, or how many more requests it serves
    };

    void accept();
    void serve(HttpConnection* connection, const RecordedRequest& request);
    Behaviour nextBehaviour(const QString& endpoint);
    SimResponse answer(const RecordedRequest& request, const Behaviour& behaviour);

    QTcpServer* _server;
    SimState _state;
    QList<RecordedRequest> _requests;
    QHash<QString, std::deque<Step>> _scripts;
    std::unique_ptr<SimStore> _store;
};

}  // namespace kestrova::sim
