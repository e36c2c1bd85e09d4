/*
 * Runs the simulated HTTP back-end. accept() wraps each socket in an HttpConnection, whose
 * requestReady leads to serve(), which matches the endpoint, records the request, takes the next
 * scripted behaviour and either answers from the script or runs the endpoint's handler on _state.
 * Handlers, seeding calls and the optional SimStore share that one _state, and the store is
 * written on the answered signal. The base URL held in _state is filled in by start(), once the
 * port is known.
 */
#include "backend_sim/backend_simulator.h"

#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <stdexcept>

#include "backend_sim/admin_records.h"
#include "backend_sim/endpoint.h"
#include "backend_sim/http_connection.h"
#include "backend_sim/sim_store.h"

namespace kestrova::sim {

namespace {

// An authorisation whose signed document stops right after the receiver's group: the service did
// authorise it, but the document cannot be read.
SimResponse unreadableDocument(const SimResponse& served, const Behaviour& behaviour) {
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object, so the answer goes out unchanged.
    Json answer = Json::parse(served.body.toStdString(), nullptr, false);
    if (!answer.is_object() || !answer.contains("xmlFirmado") || !answer["xmlFirmado"].is_string())
        return served;
    const std::string xml = answer["xmlFirmado"].get<std::string>();
    const std::string end = "</gDatRec>";
    const std::size_t at = xml.find(end);
    // Keeps the closing tag itself. A document without that group is cut at half its length
    // instead, 500 of 1000 characters, so it still ends early.
    answer["xmlFirmado"] =
        at == std::string::npos ? xml.substr(0, xml.size() / 2) : xml.substr(0, at + end.size());
    if (!behaviour.withCufe) answer.erase("cufe");
    return SimResponse::json(served.status, answer);
}

// The endpoint's answer less the keys the behaviour leaves out; with `blankDocumentId` its signed
// document keeps its dId element, emptied.
SimResponse omittedKeys(const SimResponse& served, const Behaviour& behaviour) {
    Json answer = Json::parse(served.body.toStdString(), nullptr, false);
    if (!answer.is_object()) return served;
    // Erasing an absent key does nothing. This runs before the blanking below, so leaving out
    // xmlFirmado also leaves nothing to blank.
    for (const QByteArray& key : behaviour.omitted) answer.erase(key.toStdString());
    if (behaviour.blankDocumentId && answer.contains("xmlFirmado") && answer["xmlFirmado"].is_string()) {
        std::string xml = answer["xmlFirmado"].get<std::string>();
        const std::size_t open = xml.find("<dId>");
        const std::size_t close = xml.find("</dId>", open);
        // The opening tag is 5 characters long: with it at 100 and the closing tag at 109, the 4
        // characters from 105 go and both tags stay.
        if (open != std::string::npos && close != std::string::npos) xml.erase(open + 5, close - open - 5);
        answer["xmlFirmado"] = xml;
    }
    return SimResponse::json(served.status, answer);
}

}  // namespace

// The server is a child of this object, so Qt deletes it and the destructor only has to close it.
BackendSimulator::BackendSimulator(SimConfig config, QObject* parent)
    : QObject(parent), _server(new QTcpServer(this)) {
    _state.config = std::move(config);
    connect(_server, &QTcpServer::newConnection, this, &BackendSimulator::accept);
}

// Defined here because the unique_ptr needs the complete SimStore type. The last save catches what
// changed since the last answer, such as records seeded by addCustomer; a failure is only logged,
// since an exception leaving a destructor ends the program.
BackendSimulator::~BackendSimulator() {
    _server->close();
    if (_store) {
        try {
            _store->save(_state);
        } catch (const std::exception& failure) {
            qWarning("%s", failure.what());
        }
    }
}

void BackendSimulator::persistIn(const QString& path) {
    auto store = std::make_unique<SimStore>(path);
    // Loaded before the store is kept: if this throws, _store stays as it was and no later save
    // goes to a file that could not be read.
    store->load(_state);
    _store = std::move(store);
    // Saved once the answer is out; a save that fails is said, and the next answer tries again.
    connect(this, &BackendSimulator::answered, this, [this] {
        try {
            _store->save(_state);
        } catch (const std::exception& failure) {
            qWarning("%s", failure.what());
        }
    });
}

void BackendSimulator::start(quint16 port) {
    // The company's PKCS#12 takes a moment (an RSA key) under load: made before the first request, so
    // the first enrolment answers as fast as any other.
    _state.certificate();
    if (!_server->listen(QHostAddress::LocalHost, port)) {
        throw std::runtime_error(QStringLiteral("El simulador no pudo escuchar en 127.0.0.1:%1: %2")
                                     .arg(port)
                                     .arg(_server->errorString())
                                     .toStdString());
    }
    // Only after listening is the real port known when 0 was asked for.
    _state.baseUrl = baseUrl();
}

QUrl BackendSimulator::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

quint16 BackendSimulator::port() const {
    return _server->serverPort();
}

QList<RecordedRequest> BackendSimulator::requestsTo(const QString& endpoint) const {
    QList<RecordedRequest> list;
    for (const RecordedRequest& request : _requests) {
        if (request.endpoint == endpoint) list.append(request);
    }
    return list;
}

void BackendSimulator::script(const QString& endpoint, Behaviour behaviour, int times) {
    // serve() looks scripts up by table name, so a misspelt name would otherwise be accepted and
    // never take effect.
    if (!findEndpoint(endpoint))
        throw std::invalid_argument("Endpoint desconocido: " + endpoint.toStdString());
    // Checked here so that the error reaches the caller of script() and not a later request, when
    // serve() builds the encoder.
    if (behaviour.kind == Behaviour::Kind::Charset &&
        !QStringEncoder(behaviour.charset.constData()).isValid()) {
        throw std::invalid_argument("Juego de caracteres desconocido: " + behaviour.charset.toStdString());
    }
    if (times != kAlways && times <= 0) throw std::invalid_argument("El número de veces debe ser positivo");
    // Counted steps run in the order given: one behaviour for 2 requests and then another for 1
    // serve three requests, and the fourth is normal.
    std::deque<Step>& steps = _scripts[endpoint];
    if (times == kAlways) steps.clear();
    steps.push_back({std::move(behaviour), times});
}

std::optional<QString> BackendSimulator::recoveryCode(const QString& ruc) const {
    const auto found = _state.recoveryCodes.constFind(ruc);
    if (found == _state.recoveryCodes.constEnd()) return std::nullopt;
    return *found;
}

Json BackendSimulator::addCustomer(const QString& ruc, const Json& registration) {
    // The reference into `customers` stays valid while the record is built, because
    // customerAssignment changes nothing in the state but nextId. Keep it so, or build the record
    // first.
    _state.customers[ruc].append(customerAssignment(registration, _state));
    return _state.customers[ruc].last();
}

Json BackendSimulator::addProduct(const QString& ruc, const Json& registration) {
    _state.products[ruc].append(productRecord(registration, _state));
    return _state.products[ruc].last();
}

void BackendSimulator::accept() {
    // Drains every waiting socket, so none is left behind if several arrived before this slot ran.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::requestReady, this, &BackendSimulator::serve);
    }
}

Behaviour BackendSimulator::nextBehaviour(const QString& endpoint) {
    const auto found = _scripts.find(endpoint);
    if (found == _scripts.end() || found->empty()) return Behaviour::normal();
    Step& step = found->front();
    // Copied before the step may be popped, which would destroy the original.
    Behaviour behaviour = step.behaviour;
    // A count of 2 drops to 1 and the step stays; the next request brings it to 0 and removes it.
    // A kAlways step is never counted down.
    if (step.remaining != kAlways && --step.remaining == 0) found->pop_front();
    return behaviour;
}

void BackendSimulator::serve(HttpConnection* connection, const RecordedRequest& received) {
    RecordedRequest request = received;
    const Endpoint* endpoint = nullptr;
    QHash<QString, QString> params;
    bool pathKnown = false;
    // A path that matches with another method does not end the search, since a later entry may
    // serve the same path with the right method. If none does, pathKnown turns the 404 into a 405.
    for (const Endpoint& candidate : endpointTable()) {
        if (auto matched = matchPath(candidate.pattern, request.path())) {
            pathKnown = true;
            if (candidate.method == request.method) {
                endpoint = &candidate;
                params = std::move(*matched);
                break;
            }
        }
    }
    if (endpoint) request.endpoint = QString::fromLatin1(endpoint->name);
    _requests.append(request);
    emit requestReceived(request);

    if (!endpoint) {
        const SimResponse missing = pathKnown ? SimResponse::json(405, {{"message", "Método no permitido."}})
                                              : SimResponse::json(404, {{"message", "Ruta no encontrada."}});
        connection->respond(missing);
        emit answered(request, missing.status);
        return;
    }

    // Reached by matched requests only, so a 404 or 405 uses up no scripted step.
    const Behaviour behaviour = nextBehaviour(request.endpoint);
    // Hanging and dropping return before the handler runs: the request is recorded, but _state is
    // untouched and answered is not emitted.
    if (behaviour.kind == Behaviour::Kind::Hang) return connection->hang();
    if (behaviour.kind == Behaviour::Kind::Drop) return connection->drop();

    SimResponse response;
    // The fixed answers skip the handler as well, so a scripted error leaves no document, customer
    // or product behind.
    switch (behaviour.kind) {
        case Behaviour::Kind::ErrorStatus:
            response = SimResponse::json(behaviour.status, behaviour.json);
            break;
        case Behaviour::Kind::Html502:
        case Behaviour::Kind::Garbage:
        case Behaviour::Kind::Custom:
            response = SimResponse::text(behaviour.status, behaviour.contentType, behaviour.body);
            break;
        // Here the handler runs first and its answer is altered afterwards, so its changes to
        // _state stand even when the client gets an unreadable, incomplete or truncated reply.
        default: {
            std::optional<Refusal> refusal;
            if (behaviour.kind == Behaviour::Kind::Refuse)
                refusal = Refusal{behaviour.errors, behaviour.message};
            EndpointCall call{request, params, QUrlQuery(QString::fromUtf8(request.query())), _state,
                              refusal};
            // A throwing handler becomes a 500 answer, which keeps the exception out of Qt's event
            // loop. Changes it made before throwing are kept.
            try {
                response = endpoint->handler(call);
            } catch (const std::exception& failure) {
                response = SimResponse::json(
                    500, {{"message", std::string("Error interno del simulador: ") + failure.what()}});
            }
            if (behaviour.kind == Behaviour::Kind::Unreadable)
                response = unreadableDocument(response, behaviour);
            if (behaviour.kind == Behaviour::Kind::Omitting) response = omittedKeys(response, behaviour);
            if (behaviour.kind == Behaviour::Kind::Charset) {
                QStringEncoder encoder(behaviour.charset.constData());
                // The handler's body is UTF-8, so it is decoded first and then encoded again. The
                // headers are replaced as a whole, leaving the scripted Content-Type as the only
                // one.
                response.body = encoder(QString::fromUtf8(response.body));
                response.headers = {{"Content-Type", behaviour.contentType}};
            }
        }
    }

    // Truncation ignores delayMs and emits no answered signal, so what the handler changed is
    // saved with the next answer or in the destructor.
    if (behaviour.kind == Behaviour::Kind::Truncated) {
        connection->respondTruncated(response, behaviour.cutAfter, behaviour.thenHang);
        return;
    }
    if (behaviour.delayMs <= 0) {
        connection->respond(response);
        emit answered(request, response.status);
        return;
    }
    // The connection is the timer's context object: if it is destroyed during the delay, the
    // lambda never runs and cannot touch a dead pointer. Request and response are captured by
    // value because serve() has returned by then.
    QTimer::singleShot(behaviour.delayMs, connection, [this, connection, request, response] {
        connection->respond(response);
        emit answered(request, response.status);
    });
}

}  // namespace kestrova::sim
