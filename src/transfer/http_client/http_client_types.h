#pragma once
// The values and failures of our HTTP/1.1 client: what a request carries, what an
// answer gives back, the time limits, and one failure type per way a request can end
// badly, each with a text that reads well after a screen's "Error: " prefix.
#include "core/errors.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace lk {

struct HttpLimits {
    std::chrono::milliseconds connect{5000};
    // For an answer to begin once the request is out, and between its received pieces.
    std::chrono::milliseconds answer{600000};
    // For handing one request body to the network.
    std::chrono::milliseconds body{3600000};
    // A file body goes from the file to the socket inside the kernel where the system
    // can (else it is read and written); off, always the latter.
    bool fileBodiesInKernel = true;
};

struct HttpRequest {
    QString host;
    quint16 port = 0;
    // Path and query, already encoded.
    QByteArray target;
    // Sent as given, after "host"; "content-length" is added from the body.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The body: `body` in memory, or when `bodyFile` is set, the first `bodyLength`
    // bytes of that file streamed from disk; a negative `bodyLength` stands for the
    // file's length when it is opened for sending.
    QByteArray body;
    QString bodyFile;
    qint64 bodyLength = 0;
    // Called as the body goes out: body bytes handed to the network so far, and the total.
    std::function<void(qint64 sent, qint64 total)> onProgress;
    // Replaces the client's answer limit for this request.
    std::optional<std::chrono::milliseconds> answerLimit;
    // Sending it twice does the peer no harm (an upload with its own token). Only such a
    // request goes on a kept connection, and is sent again on a new one when the kept one
    // turns out to have been closed by the peer; any other (an offer, a cancel) always
    // opens a connection of its own, so it is never sent twice.
    bool repeatable = false;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

class HttpError : public Error {
public:
    using Error::Error;
};

// An answer with a status outside 200 to 299; carries the whole answer.
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int status, QByteArray body);
    int status() const { return _status; }
    const QByteArray &body() const { return _body; }

private:
    int _status;
    QByteArray _body;
};

// Why a connection failed, as far as the system says: what a user is told, in their
// language; `other` leaves only the system's own words.
enum class ConnectionFailure { other, refused, unreachable, reset, hostNotFound };

// No connection, a connection broken off, or an answer that is not HTTP.
class HttpConnectionError : public HttpError {
public:
    explicit HttpConnectionError(QString message, ConnectionFailure cause = ConnectionFailure::other)
        : HttpError(std::move(message)), _cause(cause)
    {
    }
    ConnectionFailure cause() const { return _cause; }

private:
    ConnectionFailure _cause;
};

// One of the HttpLimits ran out.
class HttpTimeoutError : public HttpError {
public:
    using HttpError::HttpError;
};

// The request was aborted through its cancellation handle.
class HttpCancelled : public HttpError {
public:
    HttpCancelled() : HttpError(QStringLiteral("request cancelled")) {}
};

} // namespace lk
