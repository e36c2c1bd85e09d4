#pragma once

// A TCP relay on 127.0.0.1 in front of a real server, which a test can hold (what clients send waits
// in the relay, as with a server that has stopped answering) and stop (every connection is cut and
// nothing listens any more, as when the server dies), without touching the server itself.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace kestrova::test {

class TcpRelay {
  public:
    TcpRelay(const QString& host, quint16 port) : _host(host), _port(port) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] { accept(); });
    }
    ~TcpRelay() { stop(); }

    quint16 port() const { return _server.serverPort(); }
    // While held, bytes from the clients are kept here instead of reaching the server.
    void hold() { _held = true; }
    qint64 heldBytes() const { return _heldBytes; }
    // Cuts every connection and stops listening.
    void stop() {
        _server.close();
        for (const Pair& p : _pairs) {
            if (p.client) p.client->abort();
            if (p.upstream) p.upstream->abort();
        }
        _pairs.clear();
    }

  private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void accept() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            upstream->connectToHost(_host, _port);
            _pairs.append(Pair{client, upstream});
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                if (_held)
                    _heldBytes += bytes.size();
                else
                    upstream->write(bytes);
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->abort(); });
        }
    }

    QString _host;
    quint16 _port;
    QTcpServer _server;
    QList<Pair> _pairs;
    bool _held = false;
    qint64 _heldBytes = 0;
};

}  // namespace kestrova::test
