/*
 * Gives access to the parts of a recorded request and builds the responses that HttpConnection
 * writes out. Requests stay as received and are split or parsed anew on each call. The response
 * builders set only the status, the Content-Type and the body.
 */
#include "backend_sim/http_message.h"

namespace kestrova::sim {

QByteArray RecordedRequest::path() const {
    // The first question mark divides the target: /a?b=1?c has the path /a and the query b=1?c.
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    // A target ending in a bare question mark gives an empty query, the same as one without any.
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        // Trimming happens only on the returned copy; the recorded value keeps its blanks.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value.trimmed();
    }
    return std::nullopt;
}

Json RecordedRequest::json() const {
    // The last argument turns exceptions off, so callers must test is_discarded instead of
    // catching an error.
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

SimResponse SimResponse::json(int status, const Json& body) {
    return {status, {{"Content-Type", "application/json"}}, jsonBytes(body)};
}

SimResponse SimResponse::text(int status, QByteArray contentType, QByteArray body) {
    return {status, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Keeps the status line complete for a code not listed above.
            return "Status";
    }
}

QByteArray jsonBytes(const Json& value) {
    // The ordered Json type writes keys in insertion order, so the same value built the same way
    // gives the same bytes; signInvoiceRequest hashes them.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace kestrova::sim
