#pragma once
// One keep-alive HTTP/1.1 connection of our client, carrying one request at a time.
// It exists so that the whole life of a request (connect, head, a body streamed from
// disk with back-pressure, the answer read while the body is still going out, the
// three time limits, cancellation) sits in one small state machine that the
// coroutines of HttpClient simply await. Answers are parsed with http_parser.
#include "core/completer.h"
#include "transfer/http_client/file_read_ahead.h"
#include "transfer/http_client/http_client_types.h"
#include <QFile>
#include <QObject>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <exception>
#include <http_parser.h>
#include <memory>
#include <qcorotask.h>

namespace lk {

class CancelToken;

// A reused connection failed before any byte of the answer came back: most likely the
// peer had closed it while it sat idle, so the request may be tried again on a new one.
class HttpStaleConnection : public HttpConnectionError {
public:
    using HttpConnectionError::HttpConnectionError;
};

class HttpClientConnection : public QObject {
    Q_OBJECT
public:
    HttpClientConnection(QString host, quint16 port, QObject *parent = nullptr);
    ~HttpClientConnection() override;

    // Connected and free for the next request.
    bool isIdle() const;

    // Sends `request` and waits for its whole answer, whatever its status. Throws
    // HttpConnectionError, HttpTimeoutError, HttpCancelled or FileSystemError (the body
    // file could not be read); the connection is closed after any failure.
    QCoro::Task<HttpResponse> exchange(HttpRequest request, HttpLimits limits,
                                       std::shared_ptr<CancelToken> cancel);
    void close();

Q_SIGNALS:
    // An idle connection was closed by the peer or sat unused too long.
    void lost();

private:
    struct Outcome {
        HttpResponse response;
        std::exception_ptr error;
    };

    void _start();
    void _sendHead();
    void _writeNow(QByteArray data);
    void _pump();
    void _sendFromFile();
    bool _waitForDisk(qint64 offset, qint64 length);
    void _reportProgress();
    void _onConnected();
    void _onBytesWritten(qint64 bytes);
    void _onReadyRead();
    void _onSocketError(QAbstractSocket::SocketError error);
    bool _feed(const char *data, qint64 size);
    void _bodyFinishedIfDone();
    void _complete();
    template<typename E>
    void _fail(E error) { _failWith(std::make_exception_ptr(std::move(error))); }
    void _failWith(std::exception_ptr error);
    void _endExchange();
    void _becomeLost();
    QString _peer() const;

    static int _onHeadersComplete(http_parser *parser);
    static int _onBody(http_parser *parser, const char *at, size_t length);
    static int _onMessageComplete(http_parser *parser);
    static const http_parser_settings s_settings;

    QString _host;
    quint16 _port;
    QTcpSocket *_socket;
    QTimer _connectTimer;
    QTimer _bodyTimer;
    QTimer _answerTimer;
    QTimer _idleTimer;
    http_parser _parser{};
    int _exchanges = 0;

    // The running exchange.
    bool _active = false;
    HttpRequest _request;
    HttpLimits _limits;
    std::unique_ptr<QFile> _file;
    qint64 _headSize = 0;
    qint64 _handedOver = 0;    // bytes the socket has passed to the system
    qint64 _fileRemaining = 0; // body bytes still to read from the file
    qint64 _fileOffset = 0;    // where the kernel goes on reading the file
    bool _kernelSend = false;  // the file goes to the socket inside the kernel
    // Tells when the socket takes more while the kernel sends the file (the socket's own
    // notifier is off then: nothing waits in its buffer).
    std::unique_ptr<QSocketNotifier> _sendNotifier;
    // Set for a body streamed from the file: keeps its disk reads off the event loop.
    std::unique_ptr<FileReadAhead> _readAhead;
    qint64 _lastProgress = -1;
    bool _bodyDone = false;
    bool _answerBegan = false;
    bool _messageDone = false;
    bool _keepAlive = false;
    bool _answerTooLarge = false;
    HttpResponse _response;
    QMetaObject::Connection _cancelConnection;
    std::shared_ptr<Completer<Outcome>> _done;
};

} // namespace lk
