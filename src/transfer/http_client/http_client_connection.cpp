#include "transfer/http_client/http_client_connection.h"
#include "core/logging.h"
#include "core/cancel_token.h"
#include <QHostAddress>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif
#ifdef __linux__
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/sendfile.h>
#endif


namespace lk {

namespace {

ConnectionFailure failureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionFailure::refused;
    case QAbstractSocket::HostNotFoundError:
        return ConnectionFailure::hostNotFound;
    case QAbstractSocket::NetworkError: // the system's "network unreachable", "no route to host"
        return ConnectionFailure::unreachable;
    case QAbstractSocket::RemoteHostClosedError:
        return ConnectionFailure::reset;
    default:
        return ConnectionFailure::other;
    }
}

// Disk reads are this large: few system calls and socket writes per file.
constexpr qint64 kReadChunk = qint64(1) << 20;
// The socket's own queue is topped up to this much, so the network never waits for
// the disk while memory stays bounded.
constexpr qint64 kQueueHighWater = qint64(4) << 20;
// Bodies up to this size leave together with the head, in one write.
constexpr qint64 kInlineBody = qint64(64) << 10;
// Our peers answer with a few bytes or a token map; anything beyond this is hostile.
constexpr qint64 kMaxAnswer = qint64(64) << 20;
// Kept below the peer's own idle limit so we rarely reuse a connection it is closing.
constexpr std::chrono::milliseconds kIdleLifetime{10000};

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0, 'g', 6) + QStringLiteral(" s");
}
} // namespace

const http_parser_settings HttpClientConnection::s_settings = [] {
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_headers_complete = &HttpClientConnection::_onHeadersComplete;
    s.on_body = &HttpClientConnection::_onBody;
    s.on_message_complete = &HttpClientConnection::_onMessageComplete;
    return s;
}();

HttpClientConnection::HttpClientConnection(QString host, quint16 port, QObject *parent)
    : QObject(parent), _host(std::move(host)), _port(port), _socket(new QTcpSocket(this))
{
    // Peers are on the local network: a proxy configured for the web must not be used.
    _socket->setProxy(QNetworkProxy::NoProxy);
    for (QTimer *timer : {&_connectTimer, &_bodyTimer, &_answerTimer, &_idleTimer})
        timer->setSingleShot(true);
    connect(_socket, &QTcpSocket::connected, this, &HttpClientConnection::_onConnected);
    connect(_socket, &QTcpSocket::bytesWritten, this, &HttpClientConnection::_onBytesWritten);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpClientConnection::_onReadyRead);
    connect(_socket, &QTcpSocket::errorOccurred, this, &HttpClientConnection::_onSocketError);
    connect(_socket, &QTcpSocket::disconnected, this, [this] {
        if (_active)
            _onSocketError(QAbstractSocket::RemoteHostClosedError);
        else
            _becomeLost();
    });
    connect(&_connectTimer, &QTimer::timeout, this, [this] {
        _fail(HttpTimeoutError(QStringLiteral("no connection to %1 within %2").arg(_peer(), seconds(_limits.connect))));
    });
    connect(&_bodyTimer, &QTimer::timeout, this, [this] {
        _fail(HttpTimeoutError(QStringLiteral("sending to %1 took longer than %2").arg(_peer(), seconds(_limits.body))));
    });
    connect(&_answerTimer, &QTimer::timeout, this, [this] {
        const auto limit = _request.answerLimit.value_or(_limits.answer);
        _fail(HttpTimeoutError(QStringLiteral("no answer from %1 within %2").arg(_peer(), seconds(limit))));
    });
    connect(&_idleTimer, &QTimer::timeout, this, [this] {
        close();
        _becomeLost();
    });
    _parser.data = this;
}

HttpClientConnection::~HttpClientConnection()
{
    // Whoever awaits a running exchange holds a reference to this object, so an active
    // exchange cannot be left behind here; close quietly.
    _socket->disconnect(this);
    _socket->abort();
}

bool HttpClientConnection::isIdle() const
{
    return !_active && _socket->state() == QAbstractSocket::ConnectedState && _exchanges > 0;
}

void HttpClientConnection::close()
{
    _idleTimer.stop();
    _socket->abort();
}

QString HttpClientConnection::_peer() const
{
    return _host + QLatin1Char(':') + QString::number(_port);
}

QCoro::Task<HttpResponse> HttpClientConnection::exchange(HttpRequest request, HttpLimits limits,
                                                         std::shared_ptr<CancelToken> cancel)
{
    Q_ASSERT(!_active);
    if (cancel && cancel->isCancelled())
        throw HttpCancelled();
    std::unique_ptr<QFile> file;
    if (!request.bodyFile.isEmpty()) {
        file = std::make_unique<QFile>(request.bodyFile);
        // Unbuffered: the body is read in pieces of known size straight into the
        // outgoing buffer, and a buffered file would read ahead and then once more.
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw FileSystemError(QStringLiteral("cannot read %1: %2").arg(request.bodyFile, file->errorString()));
        if (request.bodyLength < 0)
            request.bodyLength = file->size();
    }

    _request = std::move(request);
    _limits = limits;
    _file = std::move(file);
    _headSize = 0;
    _handedOver = 0;
    _fileRemaining = 0;
    _fileOffset = 0;
    _kernelSend = false;
    _lastProgress = -1;
    _bodyDone = false;
    _answerBegan = false;
    _messageDone = false;
    _keepAlive = false;
    _answerTooLarge = false;
    _response = {};
    http_parser_init(&_parser, HTTP_RESPONSE);
    _parser.data = this;
    auto done = Completer<Outcome>::create();
    _done = done;
    _active = true;
    if (cancel)
        _cancelConnection = connect(cancel.get(), &CancelToken::cancelled, this, [this] { _fail(HttpCancelled()); });
    _start();

    Outcome outcome = co_await done->wait();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.response);
}

void HttpClientConnection::_start()
{
    _idleTimer.stop();
    if (_socket->state() == QAbstractSocket::ConnectedState) {
        _sendHead();
        return;
    }
    if (_socket->state() != QAbstractSocket::UnconnectedState)
        _socket->abort();
    qCDebug(lcHttpClient) << "connecting to" << _peer();
    _connectTimer.start(_limits.connect);
    _socket->connectToHost(_host, _port);
}

void HttpClientConnection::_onConnected()
{
    if (!_active)
        return;
    _connectTimer.stop();
    // Heads and small bodies must not wait for the acknowledgement of the previous write.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _sendHead();
}

void HttpClientConnection::_sendHead()
{
    const bool fromFile = bool(_file);
    const qint64 bodyLength = fromFile ? _request.bodyLength : _request.body.size();

    QByteArray hostHeader = _host.toUtf8();
    if (_host.contains(QLatin1Char(':')))
        hostHeader = '[' + hostHeader + ']';
    QByteArray head;
    head.reserve(256 + _request.target.size() + (bodyLength <= kInlineBody ? bodyLength : 0));
    head += "POST " + _request.target + " HTTP/1.1\r\nhost: " + hostHeader + ':' + QByteArray::number(_port) + "\r\n";
    for (const auto &[name, value] : _request.headers)
        head += name + ": " + value + "\r\n";
    head += "content-length: " + QByteArray::number(bodyLength) + "\r\n\r\n";
    _headSize = head.size();

    QByteArray separateBody;
    if (!fromFile) {
        if (bodyLength <= kInlineBody)
            head += _request.body;
        else
            separateBody = _request.body;
    } else if (bodyLength <= kInlineBody) {
        head.resize(_headSize + bodyLength);
        const qint64 got = bodyLength ? _file->read(head.data() + _headSize, bodyLength) : 0;
        if (got != bodyLength) {
            _fail(FileSystemError(got < 0 ? QStringLiteral("cannot read %1: %2").arg(_request.bodyFile, _file->errorString())
                                          : QStringLiteral("%1 became shorter while it was being sent").arg(_request.bodyFile)));
            return;
        }
    } else {
        _fileRemaining = bodyLength;
        _fileOffset = _file->pos();
        _readAhead = std::make_unique<FileReadAhead>(_file->handle(), _fileOffset + bodyLength, _request.bodyFile);
#ifdef __linux__
        _kernelSend = _limits.fileBodiesInKernel;
#endif
    }
    _bodyTimer.start(_limits.body);
    _writeNow(std::move(head));
    if (!separateBody.isEmpty())
        _socket->write(separateBody);
    if (!_active)
        return; // the progress report cancelled it
    _pump();
    _bodyFinishedIfDone();
}

void HttpClientConnection::_writeNow(QByteArray data)
{
#ifdef Q_OS_UNIX
    // Straight to the system while the socket's own queue is empty: a small request is
    // then on its way at once, and the socket does not arm and disarm its write
    // notifier for it (each of which wakes the event loop once more). What the system
    // does not take, or an error, is left to the socket, which queues or reports it.
    if (_socket->bytesToWrite() == 0) {
        const ssize_t sent = ::send(int(_socket->socketDescriptor()), data.constData(), size_t(data.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data.remove(0, sent);
            _handedOver += sent;
        }
    }
#endif
    if (!data.isEmpty())
        _socket->write(data);
    _reportProgress(); // may cancel, ending the exchange
}

void HttpClientConnection::_pump()
{
    if (_kernelSend) {
        // The head goes first, through the socket's buffer; the file follows once that
        // is empty, so the two never interleave.
        if (_socket->bytesToWrite() == 0)
            _sendFromFile();
        return;
    }
    while (_active && _fileRemaining > 0 && _socket->bytesToWrite() < kQueueHighWater) {
        const qint64 want = qMin(kReadChunk, _fileRemaining);
        if (_waitForDisk(_file->pos(), want))
            return;
        QByteArray chunk(want, Qt::Uninitialized);
        const qint64 got = _file->read(chunk.data(), want);
        if (got <= 0) {
            _fail(FileSystemError(got < 0 ? QStringLiteral("cannot read %1: %2").arg(_request.bodyFile, _file->errorString())
                                          : QStringLiteral("%1 became shorter while it was being sent").arg(_request.bodyFile)));
            return;
        }
        if (got < want)
            chunk.truncate(got);
        _fileRemaining -= got;
        _socket->write(chunk);
    }
}

void HttpClientConnection::_sendFromFile()
{
#ifdef __linux__
    const int socket = int(_socket->socketDescriptor());
    // One turn of the event loop sends at most this much (what the socket writes in one
    // turn on the plain path), so a fast peer cannot hold the loop; a socket still ready
    // brings the next turn at once.
    qint64 budget = kReadChunk;
    // Unlike send(), the kernel's file sending cannot be told to spare us the signal a
    // closed peer raises: hold it back on this thread and take it off again, so a peer
    // that hangs up shows as the error it is and does not end the process.
    sigset_t brokenPipe;
    sigset_t previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    const auto restore = qScopeGuard([&] {
        const timespec noWait{};
        while (sigtimedwait(&brokenPipe, nullptr, &noWait) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    });
    while (_active && _fileRemaining > 0 && budget > 0) {
        if (_waitForDisk(_fileOffset, qMin(kReadChunk, _fileRemaining))) {
            // Writable or not, the socket has to wait for the disk now.
            if (_sendNotifier)
                _sendNotifier->setEnabled(false);
            return;
        }
        off_t offset = off_t(_fileOffset);
        const ssize_t n = ::sendfile(socket, _file->handle(), &offset, size_t(qMin(kReadChunk, _fileRemaining)));
        if (n > 0) {
            _fileOffset += n;
            _fileRemaining -= n;
            _handedOver += n;
            budget -= n;
            _reportProgress(); // may cancel, ending the exchange
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            _fail(FileSystemError(QStringLiteral("%1 became shorter while it was being sent").arg(_request.bodyFile)));
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // Not for this file or socket: the rest goes the plain way, from where the
            // kernel stopped.
            _kernelSend = false;
            if (!_file->seek(_fileOffset)) {
                _fail(FileSystemError(QStringLiteral("cannot read %1: %2").arg(_request.bodyFile, _file->errorString())));
                return;
            }
            _pump();
            return;
        }
        if (errno == EPIPE || errno == ECONNRESET) {
            // The peer is gone, perhaps with an answer that explains why (a refusal):
            // the socket reads that and reports the end itself, as when it writes.
            if (_sendNotifier)
                _sendNotifier->setEnabled(false);
            return;
        }
        if (errno == EIO) {
            _fail(FileSystemError(QStringLiteral("cannot read %1: %2").arg(_request.bodyFile, qt_error_string(errno))));
            return;
        }
        _fail(HttpConnectionError(QStringLiteral("connection to %1 broken off: %2").arg(_peer(), qt_error_string(errno)),
                                  ConnectionFailure::reset));
        return;
    }
    if (!_active)
        return;
    if (_fileRemaining == 0) {
        if (_sendNotifier)
            _sendNotifier->setEnabled(false);
        _bodyFinishedIfDone();
        return;
    }
    if (!_sendNotifier) {
        _sendNotifier = std::make_unique<QSocketNotifier>(_socket->socketDescriptor(), QSocketNotifier::Write);
        connect(_sendNotifier.get(), &QSocketNotifier::activated, this, [this] { _sendFromFile(); });
    }
    _sendNotifier->setEnabled(true);
#endif
}

// True when the piece at `offset` is not in memory yet: a worker reads it in, and the
// body goes on from _pump() once it has.
bool HttpClientConnection::_waitForDisk(qint64 offset, qint64 length)
{
    return _readAhead && !_readAhead->readyFor(offset, length, [this] {
        if (_active)
            _pump();
    });
}

void HttpClientConnection::_reportProgress()
{
    if (!_request.onProgress || _handedOver < _headSize)
        return;
    const qint64 total = _file ? _request.bodyLength : _request.body.size();
    const qint64 sent = qMin(_handedOver - _headSize, total);
    if (sent <= _lastProgress)
        return;
    _lastProgress = sent;
    _request.onProgress(sent, total); // may cancel, ending the exchange
}

void HttpClientConnection::_onBytesWritten(qint64 bytes)
{
    if (!_active)
        return;
    _handedOver += bytes;
    _reportProgress();
    if (_kernelSend) {
        // Later: the socket switches its own notifier off only after this signal, and
        // two notifiers must not watch one socket for the same thing.
        QMetaObject::invokeMethod(this, &HttpClientConnection::_pump, Qt::QueuedConnection);
        return;
    }
    _pump();
    _bodyFinishedIfDone();
}

void HttpClientConnection::_bodyFinishedIfDone()
{
    if (!_active || _bodyDone || _fileRemaining > 0 || _socket->bytesToWrite() > 0 || _headSize == 0)
        return;
    _bodyDone = true;
    _bodyTimer.stop();
    if (_messageDone)
        _complete();
    else
        _answerTimer.start(_request.answerLimit.value_or(_limits.answer));
}

void HttpClientConnection::_onReadyRead()
{
    if (!_active) {
        // Nothing may arrive on an idle connection; whatever it is, the connection is spoilt.
        close();
        _becomeLost();
        return;
    }
    if (_answerTimer.isActive())
        _answerTimer.start();
    while (_active && _socket->bytesAvailable() > 0) {
        const QByteArray data = _socket->read(qMin<qint64>(_socket->bytesAvailable(), qint64(256) << 10));
        if (!_feed(data.constData(), data.size()))
            return;
    }
}

bool HttpClientConnection::_feed(const char *data, qint64 size)
{
    _answerBegan = _answerBegan || size > 0;
    const size_t parsed = http_parser_execute(&_parser, &s_settings, data, size_t(size));
    const auto error = HTTP_PARSER_ERRNO(&_parser);
    if (_messageDone) {
        if (qint64(parsed) < size)
            _keepAlive = false; // more than one answer to one request: do not trust this connection again
        if (!_bodyDone) {
            // The peer answered before taking the whole body (a refusal, typically).
            _keepAlive = false;
            _bodyDone = true;
        }
        _complete();
        return false;
    }
    if (error != HPE_OK) {
        if (_answerTooLarge)
            _fail(HttpConnectionError(QStringLiteral("the answer from %1 is too large").arg(_peer())));
        else
            _fail(HttpConnectionError(QStringLiteral("invalid answer from %1: %2")
                                          .arg(_peer(), QString::fromLatin1(http_errno_description(error)))));
        return false;
    }
    return true;
}

void HttpClientConnection::_onSocketError(QAbstractSocket::SocketError error)
{
    if (!_active) {
        _becomeLost();
        return;
    }
    if (_connectTimer.isActive()) {
        _fail(HttpConnectionError(QStringLiteral("cannot connect to %1: %2").arg(_peer(), _socket->errorString()),
                                  failureOf(error)));
        return;
    }
    // Whatever arrived before the break may hold the whole answer.
    while (_active && _socket->bytesAvailable() > 0) {
        const QByteArray data = _socket->readAll();
        if (!_feed(data.constData(), data.size()))
            return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError && _answerBegan) {
        // An answer without a length ends with the connection.
        if (!_feed(nullptr, 0))
            return;
    }
    const QString reason = error == QAbstractSocket::RemoteHostClosedError
        ? QStringLiteral("the peer closed the connection")
        : _socket->errorString();
    const QString text = QStringLiteral("connection to %1 broken off: %2").arg(_peer(), reason);
    if (_exchanges > 0 && !_answerBegan)
        _fail(HttpStaleConnection(text, failureOf(error)));
    else
        _fail(HttpConnectionError(text, failureOf(error)));
}

void HttpClientConnection::_endExchange()
{
    _active = false;
    ++_exchanges;
    _connectTimer.stop();
    _bodyTimer.stop();
    _answerTimer.stop();
    QObject::disconnect(_cancelConnection);
    _kernelSend = false;
    if (_sendNotifier) {
        // Not deleted here: this may run inside the notifier's own signal.
        _sendNotifier->setEnabled(false);
        _sendNotifier.release()->deleteLater();
    }
    if (_readAhead) {
        // Later, like the notifier: this may run inside the read-ahead's own callback.
        _readAhead->abandon();
        _readAhead.release()->deleteLater();
    }
    _file.reset();
    _request.onProgress = nullptr;
    _request.body.clear();
}

void HttpClientConnection::_complete()
{
    _endExchange();
    if (_keepAlive && _bodyDone && _socket->state() == QAbstractSocket::ConnectedState)
        _idleTimer.start(kIdleLifetime);
    else
        _socket->abort();
    auto done = std::exchange(_done, nullptr);
    done->complete(Outcome{std::move(_response), nullptr});
}

void HttpClientConnection::_failWith(std::exception_ptr error)
{
    if (!_active)
        return;
    _endExchange();
    _socket->abort();
    auto done = std::exchange(_done, nullptr);
    done->complete(Outcome{{}, error});
}

void HttpClientConnection::_becomeLost()
{
    _idleTimer.stop();
    Q_EMIT lost();
}

int HttpClientConnection::_onHeadersComplete(http_parser *parser)
{
    auto *self = static_cast<HttpClientConnection *>(parser->data);
    self->_response.status = int(parser->status_code);
    self->_response.body.clear();
    return 0;
}

int HttpClientConnection::_onBody(http_parser *parser, const char *at, size_t length)
{
    auto *self = static_cast<HttpClientConnection *>(parser->data);
    if (self->_response.body.size() + qint64(length) > kMaxAnswer) {
        self->_answerTooLarge = true;
        return 1;
    }
    self->_response.body.append(at, qsizetype(length));
    return 0;
}

int HttpClientConnection::_onMessageComplete(http_parser *parser)
{
    auto *self = static_cast<HttpClientConnection *>(parser->data);
    // Interim answers (100 Continue and the like) precede the real one.
    if (parser->status_code >= 100 && parser->status_code < 200 && parser->status_code != 101)
        return 0;
    self->_messageDone = true;
    self->_keepAlive = http_should_keep_alive(parser) != 0;
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace lk
