#pragma once

#include <QByteArray>
#include <QObject>

#include "backend_sim/http_message.h"

class QTcpSocket;

namespace kestrova::sim {

// One client connection: reads HTTP/1.1 requests (Content-Length bodies, keep-alive) one at a time
// and writes the answer the simulator decides on. Requests that arrive while one is pending wait.
class HttpConnection : public QObject {
    Q_OBJECT

  public:
    // Takes ownership of the socket.
    HttpConnection(QTcpSocket* socket, QObject* parent);

    void respond(const SimResponse& response);
    // Writes the head and only the first `bodyBytes` of the body, then closes the connection or, with
    // `thenHang`, leaves it open and silent.
    void respondTruncated(const SimResponse& response, qsizetype bodyBytes, bool thenHang);
    // The pending request never gets an answer; the socket stays open until the client gives up.
    void hang();
    // Closes the connection at once, without any answer.
    void drop();

  signals:
    void requestReady(kestrova::sim::HttpConnection* connection,
                      const kestrova::sim::RecordedRequest& request);

  private:
    QByteArray head(const SimResponse& response) const;
    void readMore();
    // Takes one complete request from the buffer, if there is one.
    void takeRequest();
    void failAndClose(int status, const QByteArray& message);

    QTcpSocket* _socket;
    QByteArray _buffer;
    bool _pending = false;     // a request waits for its answer
    bool _closeAfter = false;  // the pending request asked to close the connection
    bool _done = false;        // hung or closed: nothing more is read
};

}  // namespace kestrova::sim
