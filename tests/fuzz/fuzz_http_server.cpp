// Arbitrary byte streams into the HTTP server layer (parser wiring, limits, keep-alive,
// streamed bodies, early answers), fed in pieces of varying size through an in-memory
// stream, with routes that answer at once, later, or after reading the whole body.
// Nothing may crash or leak, and whatever is written must be HTTP answers.
#include "transfer/http/byte_stream.h"
#include "transfer/http/http_connection.h"
#include "transfer/http/http_router.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace lk::http;

namespace {

class MemoryStream final : public ByteStream {
public:
    QByteArray input;
    qsizetype offered = 0; // bytes of `input` made available so far
    qsizetype taken = 0;
    QByteArray output;
    bool ended = false;
    QObject context;

    QByteArray read(qint64 maxBytes) override
    {
        if (ended)
            return {};
        const qsizetype n = qMin<qsizetype>(qsizetype(maxBytes), offered - taken);
        const QByteArray bytes = input.mid(taken, n);
        taken += n;
        return bytes;
    }
    void write(const QByteArray &bytes) override
    {
        if (!ended)
            output += bytes;
    }
    void closeAfterWriting() override { end(); }
    void abort() override { end(); }
    QHostAddress peerAddress() const override { return QHostAddress(QStringLiteral("10.1.2.3")); }
    qint64 unsentBytes() const override { return 0; }

    void end()
    {
        if (ended)
            return;
        ended = true;
        // As with a socket, the end is reported from the event loop.
        QTimer::singleShot(0, &context, [this] {
            if (onClosed)
                onClosed();
        });
    }
};

// Counts a body chunk by chunk and answers with its length once it has ended.
class BodyCounter : public std::enable_shared_from_this<BodyCounter> {
public:
    explicit BodyCounter(HttpRequestPtr request) : _request(std::move(request)) {}
    void run()
    {
        while (std::optional<QByteArray> chunk = _request->takeChunk())
            _total += chunk->size();
        if (_request->bodyFailed())
            return;
        if (_request->bodyEnded()) {
            _request->respond(HttpResponse::text(200, QByteArray::number(_total)));
            return;
        }
        _request->setBodyListener([self = shared_from_this()] { self->run(); });
    }

private:
    HttpRequestPtr _request;
    qint64 _total = 0;
};

HttpRouter makeRouter()
{
    HttpRouter router;
    router.add("GET", QStringLiteral("/info"), [](const HttpRequestPtr &r) {
        r->respond(HttpResponse::json(200, "{\"a\":1}"));
    });
    router.add("POST", QStringLiteral("/count"), [](const HttpRequestPtr &r) {
        std::make_shared<BodyCounter>(r)->run();
    });
    router.add("POST", QStringLiteral("/early"), [](const HttpRequestPtr &r) {
        (void)r->queryValue(QStringLiteral("token"));
        r->respond(HttpResponse::text(403, "bad token"));
    });
    router.add("GET", QStringLiteral("/later"), [](const HttpRequestPtr &r) {
        QTimer::singleShot(0, [r] { r->respond(HttpResponse::plain(200, r->remoteAddressText().toUtf8())); });
    });
    return router;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the limits and the size of the pieces fed.
    const uint8_t shape = data[0];
    const qsizetype piece = 1 + data[1] % 64;
    HttpLimits limits;
    if (shape & 1)
        limits.maxHeadBytes = 256;
    if (shape & 2)
        limits.bodyQueueBytes = 16;
    if (shape & 4)
        limits.readChunkBytes = 7;
    if (shape & 8)
        limits.discardBodyBytes = 4;

    auto owned = std::make_unique<MemoryStream>();
    MemoryStream *stream = owned.get();
    stream->input = QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    static const HttpRouter router = makeRouter();
    auto *connection = new HttpConnection(
        std::move(owned), [](const HttpRequestPtr &request) { router.handle(request); },
        [](const HttpRequest &request, int) { (void)request.path(); }, limits);
    connection->start();
    while (stream->offered < stream->input.size() && !stream->ended) {
        stream->offered = qMin(stream->input.size(), stream->offered + piece);
        if (stream->onReadable)
            stream->onReadable();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (!stream->output.isEmpty() && !stream->output.startsWith("HTTP/1.1 "))
        std::abort();
    delete connection;
    QCoreApplication::processEvents();
    return 0;
}
