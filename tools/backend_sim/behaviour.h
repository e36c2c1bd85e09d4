#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "backend_sim/http_message.h"

namespace kestrova::sim {

// How an endpoint answers its next requests (BackendSimulator::script). Only Normal, Refuse,
// Charset, Truncated, Unreadable and Omitting run the endpoint's own handler; the others replace its
// answer whatever the request.
struct Behaviour {
    enum class Kind {
        Normal,       // the endpoint's own answer
        Refuse,       // the endpoint's own way of saying no, with the given errors (see endpoints.h)
        ErrorStatus,  // the given status with the given JSON body
        Html502,      // a gateway's HTML error page with status 502
        Garbage,      // status 200, content type JSON, a body that is not JSON
        Hang,         // never answers; the connection stays open
        Drop,         // closes the connection without answering (see drop())
        Charset,      // the endpoint's own answer, its text encoded in another character set
        Custom,       // the given status, content type and body bytes
        Truncated,    // the endpoint's own answer, cut after `cutAfter` body bytes (see truncated())
        Unreadable,   // the endpoint's own answer with its signed document cut short (see unreadable())
        Omitting,     // the endpoint's own answer with some of its keys left out (see without())
    };

    Kind kind = Kind::Normal;
    int status = 200;
    Json json;                     // ErrorStatus: the body
    Json errors;                   // Refuse: a list (or object) of error texts; null for none
    QString message;               // Refuse: replaces the endpoint's refusal message when not empty
    QByteArray body;               // Garbage, Custom
    QByteArray contentType;        // Custom; Charset: the full content type to announce
    QByteArray charset;            // Charset: the encoding of the body
    int delayMs = 0;               // the answer (of any kind but Hang and Drop) waits this long
    qsizetype cutAfter = 0;        // Truncated: body bytes sent
    bool thenHang = false;         // Truncated: keep the connection open instead of closing it
    bool withCufe = true;          // Unreadable: the answer still names the document's CUFE
    QList<QByteArray> omitted;     // Omitting: the keys of the JSON answer left out
    bool blankDocumentId = false;  // Omitting: the signed document ("xmlFirmado") keeps an empty dId

    static Behaviour normal();
    static Behaviour refuse(Json errors, QString message = {});
    static Behaviour errorStatus(int status, Json body);
    static Behaviour html502();
    static Behaviour garbage(QByteArray body = "<<respuesta sin formato>> {\"message\": ");
    static Behaviour hang();
    // Each dropped request is one step. QNetworkAccessManager itself sends a request again, once,
    // when a connection it has not yet retried on closes before any answer: a client that opens a
    // fresh connection sees a dropped connection only when that resend is dropped too. Script drops
    // with kAlways for a failure the client must see; for "fails once, then answers", hang once and
    // let the client's own (short, injected) time-out end the attempt.
    static Behaviour drop();
    // The content type defaults to "application/json; charset=" followed by the charset; give
    // another one to announce a different (or no) character set.
    static Behaviour inCharset(QByteArray charset, QByteArray contentType = {});
    static Behaviour custom(int status, QByteArray body, QByteArray contentType = "application/json");
    // The endpoint really serves the request (an invoice is authorised), but its answer is lost on
    // the way: the status line, the headers (with the full Content-Length) and the first `bytes` of
    // the body go out, then the connection is closed, or with `thenHang` left open and silent.
    static Behaviour truncated(qsizetype bytes, bool thenHang = false);
    // The endpoint really authorises the invoice and says "AUTORIZADO", but the signed document in
    // its answer ("xmlFirmado") ends right after the receiver's group, so it cannot be read; the
    // answer's "cufe" is left out unless `withCufe`.
    static Behaviour unreadable(bool withCufe = true);
    // The endpoint really serves the request, but these keys are missing from its JSON answer (an
    // authorisation's "cufe", a cancellation's "codigoSistema").
    static Behaviour without(QList<QByteArray> keys);
    // The endpoint really authorises the invoice and says "AUTORIZADO", but does not name its CUFE:
    // "cufe" is left out and the signed document, still readable, has an empty dId.
    static Behaviour withoutCufe();

    // The same behaviour, answering only after `ms` milliseconds.
    Behaviour after(int ms) const;
};

}  // namespace kestrova::sim
