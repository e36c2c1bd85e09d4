/*
 * Gives simulator tests a small HTTP client and a fixture that owns a running simulator. A test
 * fills an HttpCall, the fixture sends it to the simulator's base address and waits for the
 * coroutine, and the outcome comes back as a plain HttpAnswer. Failures are returned as values, so
 * tests can assert on them.
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <optional>

#include "backend_sim/backend_simulator.h"
#include "support/test_env.h"

namespace kestrova::test {

using sim::Json;

struct HttpAnswer {
    std::optional<int> status;  // none when no HTTP status came back
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray body;

    // Parses without exceptions: a body that is not JSON gives a discarded value, to be tested
    // with is_discarded().
    Json json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }
};

struct HttpCall {
    QByteArray method = "GET";
    QByteArray target;  // raw path and query, sent exactly as written
    QList<QPair<QByteArray, QByteArray>> headers = {};
    QByteArray body = {};
    int timeoutMs = 5000;  // the client's own timer over the whole exchange
};

// The address and the call are taken by value because the coroutine outlives the caller's
// temporaries; the network manager must stay alive until it finishes.
inline QCoro::Task<HttpAnswer> send(QNetworkAccessManager* network, QUrl base, HttpCall call) {
    QNetworkRequest request(QUrl::fromEncoded(base.toEncoded() + call.target, QUrl::StrictMode));
    for (const auto& [name, value] : call.headers) request.setRawHeader(name, value);
    QNetworkReply* reply = network->sendCustomRequest(request, call.method, call.body);
    // Aborting finishes the reply with an error, which resumes the co_await below. With the reply
    // as context, the timer does nothing once the reply is gone.
    QTimer::singleShot(call.timeoutMs, reply, &QNetworkReply::abort);
    co_await reply;
    HttpAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) answer.status = status.toInt();
    answer.error = reply->error();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.body = reply->readAll();
    reply->deleteLater();
    co_return answer;
}

inline QByteArray jsonBody(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// A simulator on a free loopback port and a client that talks to it.
class SimulatorTest : public ::testing::Test {
  protected:
    explicit SimulatorTest(sim::SimConfig config = sim::SimConfig::withRandomSecrets())
        : sim(std::move(config)) {
        sim.start();
    }

    HttpAnswer call(HttpCall httpCall) { return run(send(&network, sim.baseUrl(), std::move(httpCall))); }
    HttpAnswer postJson(QByteArray target, const Json& body,
                        QList<QPair<QByteArray, QByteArray>> headers = {}) {
        // Goes first so that a Content-Type from the caller, set later by setRawHeader, replaces
        // it.
        headers.prepend({"Content-Type", "application/json"});
        return call({"POST", std::move(target), std::move(headers), jsonBody(body)});
    }
    QString login() {
        const HttpAnswer answer =
            postJson("/auth/login", {{"username", sim.config().serviceUser.toStdString()},
                                     {"password", sim.config().servicePassword.toStdString()},
                                     {"codigoSistema", sim.config().serviceSystemCode.toStdString()}});
        EXPECT_EQ(answer.status, 200);
        return QString::fromStdString(answer.json().value("accessToken", std::string()));
    }
    QByteArray key() const { return sim.config().acceptedKey().toUtf8(); }

    // Declared before the network manager, so the client is destroyed first and the simulator
    // after it.
    sim::BackendSimulator sim;
    QNetworkAccessManager network;
};

}  // namespace kestrova::test
