#include "app_state/device_reach.h"
#include "core/completer.h"
#include "core/interrupt_notifier.h"
#include "discovery/dns_sd.h"
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace lk {

namespace {

bool isDottedIPv4(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

bool isHostName(const QString &text)
{
    // Letters, digits and hyphens in labels of 1 to 63, not starting or ending with a
    // hyphen; not all digits (that would be a mistyped address).
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool allDigits = true;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
        for (const QChar c : part)
            allDigits = allDigits && (c.isDigit() || c == QLatin1Char('.'));
    }
    return !allDigits;
}

QString describe(const PeerEndpoint &endpoint)
{
    return QStringLiteral("%1:%2").arg(endpoint.host).arg(endpoint.port);
}

} // namespace

bool PeerEndpoint::isLocalName() const
{
    return host.endsWith(QStringLiteral(".local"), Qt::CaseInsensitive) && !isDottedIPv4(host);
}

std::optional<PeerEndpoint> parsePeerEndpoint(const QString &text, int defaultPort)
{
    QString host = text.trimmed();
    int port = defaultPort;
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString portText = host.mid(colon + 1);
        static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
        if (!digits.match(portText).hasMatch())
            return std::nullopt;
        port = portText.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        host = host.left(colon);
    }
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1); // a fully qualified "nas.local."
    if (!isDottedIPv4(host) && !isHostName(host))
        return std::nullopt;
    return PeerEndpoint{host, port};
}

QString ReachError::failureName() const
{
    switch (_failure) {
    case ReachFailure::invalidAddress:
        return QStringLiteral("invalidAddress");
    case ReachFailure::notFound:
        return QStringLiteral("notFound");
    case ReachFailure::timedOut:
        return QStringLiteral("timedOut");
    case ReachFailure::refused:
        return QStringLiteral("refused");
    case ReachFailure::notOurs:
        return QStringLiteral("notOurs");
    }
    return {};
}

QCoro::Task<QByteArray> fetchInfoDocument(PeerEndpoint endpoint, std::chrono::milliseconds limit,
                                          InterruptNotifier *interrupts)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(endpoint.host);
    url.setPort(endpoint.port);
    url.setPath(kInfoPath);
    QNetworkAccessManager network;
    // Peers are on the local network: never through a proxy.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // One limit for the whole request: the transfer timeout does not cover connecting.
    // Resumed from the event loop, never inside the reply's own signal (an abort finishes
    // it at once, and the frame that owns it would go while it still emits).
    auto finished = Completer<bool>::create();
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [finished] { finished->complete(true); });
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // A device-info document is small; a stranger at the address must not make us hold more.
    constexpr qint64 kMaxInfoBytes = 64 * 1024;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, r = reply.get()](qint64 received, qint64) {
                         if (received > kMaxInfoBytes && !tooLarge) {
                             tooLarge = true;
                             r->abort();
                         }
                     });
    if (interrupts)
        QObject::connect(interrupts, &InterruptNotifier::interrupted, reply.get(), &QNetworkReply::abort);
    deadline.start(int(qMax<qint64>(1, limit.count())));
    co_await finished->wait();
    deadline.stop();

    const QString where = describe(endpoint);
    if (tooLarge)
        throw ReachError(ReachFailure::notOurs, QStringLiteral("%1 is not a device of ours").arg(where));
    if (timedOut)
        throw ReachError(ReachFailure::timedOut, QStringLiteral("%1 did not answer").arg(where));
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        throw ReachError(ReachFailure::refused, QStringLiteral("%1 refused the connection").arg(where));
    case QNetworkReply::HostNotFoundError:
        throw ReachError(ReachFailure::notFound, QStringLiteral("no host named %1").arg(endpoint.host));
    case QNetworkReply::TimeoutError:
        throw ReachError(ReachFailure::timedOut, QStringLiteral("%1 did not answer").arg(where));
    default:
        // It answered: with an error status, or with something that is not HTTP.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
            || reply->error() == QNetworkReply::ProtocolFailure || reply->error() == QNetworkReply::RemoteHostClosedError)
            throw ReachError(ReachFailure::notOurs, QStringLiteral("%1 is not a device of ours").arg(where));
        throw ReachError(ReachFailure::timedOut, QStringLiteral("%1: %2").arg(where, reply->errorString()));
    }
    co_return reply->readAll();
}

QCoro::Task<LkDevice> reachDevice(PeerEndpoint endpoint, DnsSd *dnsSd, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QString address = endpoint.host;
    if (endpoint.isLocalName() && dnsSd) {
        std::optional<QHostAddress> found;
        try {
            auto resolving = dnsSd->resolveHost(endpoint.host, limit);
            found = co_await std::move(resolving);
        } catch (const DnsSdError &error) {
            throw ReachError(ReachFailure::notFound,
                             QStringLiteral("cannot ask for %1: %2").arg(endpoint.host, error.text()));
        }
        if (!found)
            throw ReachError(ReachFailure::notFound, QStringLiteral("no host named %1 answered").arg(endpoint.host));
        address = found->toString();
    }
    const qint64 left = qMax<qint64>(1, limit.count() - elapsed.elapsed());
    // Named first: GCC 12 destroys temporaries inside a co_await expression twice.
    auto fetching = fetchInfoDocument(PeerEndpoint{address, endpoint.port}, std::chrono::milliseconds(left));
    const QByteArray body = co_await std::move(fetching);
    const QString where = describe(endpoint);
    const std::optional<QJsonObject> document = json::parseObject(body);
    if (!document)
        throw ReachError(ReachFailure::notOurs, QStringLiteral("%1 is not a device of ours").arg(where));
    LkDevice device;
    try {
        device = LkDevice::fromInfoJson(*document, address);
        if (device.id.isEmpty())
            throw FormatError(QStringLiteral("no id"));
    } catch (const FormatError &) {
        throw ReachError(ReachFailure::notOurs, QStringLiteral("%1 is not a device of ours").arg(where));
    }
    device.port = endpoint.port;
    co_return device;
}

} // namespace lk
