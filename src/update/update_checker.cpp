/*
 * Fetches the update manifest, following redirects by hand with its own connect and receive
 * timers, then parses the JSON into an UpdateManifest and compares it with this build in check.
 * autoCheck wraps check with the switch, the six-hour interval and the skipped-release key, all
 * kept in Preferences. check writes the last-check time and autoCheck the last automatic-check
 * time, each only after a fetch and parse that succeeded.
 */
#include "update/update_checker.h"
#include "update/release_version.h"
#include "core/logging.h"
#include "core/protocol.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>
#include <qcorosignal.h>


namespace lk {

namespace {

const QString kNotConfigured = QStringLiteral("Update server is not configured yet (kUpdateManifestUrl).");
const QString kEmptyManifest = QStringLiteral("Empty manifest response");
const QString kInvalidManifest = QStringLiteral("Manifest is not valid JSON");
// Compared with the running total of received bytes: a body of exactly 1048576 bytes is accepted,
// one byte more aborts the reply.
constexpr qint64 kMaxManifestBytes = 1024 * 1024;

// Every transport-level failure becomes an UpdateCheckException whose message starts with "Network
// error: ".
[[noreturn]] void networkError(const QString &description)
{
    throw UpdateCheckException(QStringLiteral("Network error: ") + description);
}

// A JSON value as text: strings as they are, everything else in its JSON form.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    // QJsonDocument only serialises arrays and objects, so the value is wrapped in a one-element
    // array and the brackets are cut off: the number 3 gives "[3]" and then "3".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool isRedirect(int status)
{
    // Only these statuses are followed; 300 or 304 are treated as ordinary answers and then fail
    // the 2xx test in _fetchOnce.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct DeleteLater {
    // The reply's deleter: the coroutine resumes from the reply's finished signal, so the reply is
    // handed to the event loop for deletion instead of being deleted while it may still be
    // emitting.
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QString UpdateManifest::key() const
{
    // For example, "1.5.0" with build 12 gives "1.5.0+12". dismissUpdate stores this key and
    // autoCheck compares against it, so a skipped release that comes back with a new build number
    // is announced again.
    return latestVersion + QLatin1Char('+') + QString::number(latestBuildNumber);
}

UpdateManifest UpdateManifest::fromJson(const QJsonObject &o)
{
    UpdateManifest m;
    m.latestVersion = json::requiredString(o, QStringLiteral("latestVersion"));
    // A missing build number becomes 0.
    m.latestBuildNumber = json::optionalInteger(o, QStringLiteral("latestBuildNumber")).value_or(0);
    json::optionalString(o, QStringLiteral("minSupportedVersion")); // type enforced, value unused
    m.releaseNotes = json::optionalString(o, QStringLiteral("releaseNotes"));
    // A date that does not parse is harmless: nothing uses it yet.
    if (auto published = json::optionalString(o, QStringLiteral("publishedAt")))
        if (!QDateTime::fromString(*published, Qt::ISODateWithMs).isValid())
            qCDebug(lcUpdate) << "manifest publishedAt is not a date:" << *published;

    // Each download entry is kept as text, so a non-string value shows up in its JSON form instead
    // of failing the manifest.
    const QJsonValue downloads = o.value(QStringLiteral("downloads"));
    if (downloads.isObject()) {
        const QJsonObject map = downloads.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            m.downloads.insert(it.key(), textForm(it.value()));
    } else if (!downloads.isUndefined() && !downloads.isNull()) {
        throw FormatError(QStringLiteral("member \"downloads\": expected object, got %1")
                              .arg(QLatin1String(json::typeName(downloads))));
    }
    return m;
}

QString UpdateStatus::current() const
{
    return currentVersion + QLatin1Char('+') + QString::number(currentBuild);
}

struct UpdateChecker::Hop {
    std::optional<QUrl> redirect;
    QByteArray body;
};

UpdateChecker::UpdateChecker(Preferences &preferences, Clock &clock, Options options, QObject *parent)
    : QObject(parent), _preferences(preferences), _clock(clock), _options(std::move(options)),
      _network(new QNetworkAccessManager(this))
{
    // Without extra authorities the default configuration stays untouched, so the system's
    // store is consulted the way the TLS backend prefers.
    if (!_options.extraCaCertificates.isEmpty()) {
        // Reading the system's store takes a noticeable fraction of a second; once is enough.
        static const QList<QSslCertificate> systemStore = QSslConfiguration::systemCaCertificates();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(systemStore + _options.extraCaCertificates);
        // _tls stays null without extra authorities, which _fetchOnce reads as "leave the
        // request's TLS configuration alone".
        _tls = std::make_unique<QSslConfiguration>(tls);
    }
}

UpdateChecker::~UpdateChecker() = default;

bool UpdateChecker::isConfigured() const
{
    // A case-insensitive text match on the whole URL, so the placeholder domain anywhere in it, in
    // the path or query too, counts as not configured.
    return !_options.manifestUrl.toString().contains(kUpdatePlaceholderDomain, Qt::CaseInsensitive);
}

QCoro::Task<UpdateStatus> UpdateChecker::check()
{
    if (!isConfigured())
        throw UpdateCheckException(kNotConfigured);

    // Redirects, timeouts and non-2xx answers already throw inside _fetch; only the final body
    // returns here.
    const QByteArray body = co_await _fetch(_options.manifestUrl);
    if (body.isEmpty())
        throw UpdateCheckException(kEmptyManifest);
    const std::optional<QJsonObject> document = json::parseObject(body);
    if (!document)
        throw UpdateCheckException(kInvalidManifest);

    UpdateStatus status;
    status.manifest = UpdateManifest::fromJson(*document);
    status.currentVersion = _options.currentVersion;
    // A current build text that is not a decimal integer, an empty one for instance, compares as
    // build 0.
    status.currentBuild = parseInteger(_options.currentBuild).value_or(0);
    status.hasUpdate = isNewerRelease(status.currentVersion, status.currentBuild,
                                status.manifest.latestVersion, status.manifest.latestBuildNumber);
    // Written only after parsing and comparison succeeded, so a failed or malformed check leaves
    // the last-check time as it was.
    _preferences.setInt(kLastUpdateCheckKey, _clock.nowMs());
    // Without an entry for this platform, downloadUrl stays empty and hasDownloadUrl is false.
    if (status.manifest.downloads.contains(kUpdateDownloadPlatform))
        status.downloadUrl = status.manifest.downloads.value(kUpdateDownloadPlatform);
    co_return status;
}

QCoro::Task<QByteArray> UpdateChecker::_fetch(QUrl url)
{
    // redirects counts the hops already followed. With maxRedirects 5, the fifth redirect is still
    // followed, and a sixth redirecting answer throws because redirects is then 5.
    for (int redirects = 0;; ++redirects) {
        Hop hop = co_await _fetchOnce(url);
        if (!hop.redirect)
            co_return hop.body;
        if (redirects >= _options.maxRedirects)
            networkError(QStringLiteral("Too many redirects (more than %1)").arg(_options.maxRedirects));
        // Only a step from https to something else is refused; an http start may redirect
        // anywhere, and https to https on another host is allowed.
        if (url.scheme() == QLatin1String("https") && hop.redirect->scheme() != QLatin1String("https"))
            networkError(QStringLiteral("Redirect to an insecure address refused (%1)")
                             .arg(hop.redirect->toString()));
        url = *hop.redirect;
    }
}

QCoro::Task<UpdateChecker::Hop> UpdateChecker::_fetchOnce(const QUrl &url)
{
    QNetworkRequest request(url);
    // With the manual policy, a 3xx reply finishes normally, and this code reads its target
    // through RedirectionTargetAttribute.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The connect limit hangs on requestSent, which the HTTP/1 path reports per request;
    // one small document gains nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (_tls)
        request.setSslConfiguration(*_tls);

    // The unique_ptr schedules deletion on every exit, including the throws below. r is the raw
    // pointer the lambdas capture.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(_network->get(request));
    QNetworkReply *r = reply.get();

    // Both timers live in this coroutine frame and serve as the context objects of the connections
    // below, so those lambdas are disconnected when the frame ends.
    QTimer connectTimer;
    connectTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(_options.connectTimeout);
    QTimer receiveTimer;
    receiveTimer.setTimerType(Qt::PreciseTimer);
    receiveTimer.setSingleShot(true);
    receiveTimer.setInterval(_options.receiveTimeout);
    // Set by the first limit that trips; later triggers are ignored, so the first reason is the
    // one reported.
    std::optional<QString> timedOut;

    // Aborting from inside the timer's signal would resume this coroutine there and
    // destroy the timer while it is emitting; let the reply finish on its own turn.
    auto giveUp = [r, &timedOut](QString why) {
        if (timedOut)
            return;
        timedOut = std::move(why);
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Any sign of life ends the connect phase and restarts the receive timer, so the timer
    // measures silence since the last event. For example, with receiveTimeout 10000, a body
    // arriving in pieces every 9 s never times out.
    auto heardFromServer = [&connectTimer, &receiveTimer, &timedOut] {
        if (timedOut)
            return;
        connectTimer.stop();
        receiveTimer.start();
    };
    QObject::connect(r, &QNetworkReply::requestSent, &receiveTimer, heardFromServer);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &receiveTimer, heardFromServer);
    QObject::connect(r, &QNetworkReply::readyRead, &receiveTimer, heardFromServer);
    // A manifest is a few hundred bytes; a server that sends without end is not waited for.
    QObject::connect(r, &QNetworkReply::downloadProgress, &receiveTimer, [giveUp](qint64 received, qint64) {
        if (received > kMaxManifestBytes)
            giveUp(QStringLiteral("Response too large (more than %1 bytes)").arg(kMaxManifestBytes));
    });
    QObject::connect(&connectTimer, &QTimer::timeout, &connectTimer, [this, giveUp, url] {
        giveUp(QStringLiteral("Connection timeout (no connection to %1 within %2 ms)")
                   .arg(url.host()).arg(_options.connectTimeout.count()));
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, &receiveTimer, [this, giveUp] {
        giveUp(QStringLiteral("Receive timeout (nothing received for %1 ms)").arg(_options.receiveTimeout.count()));
    });
    connectTimer.start();

    // The reply may already have finished, and awaiting finished then would wait for a signal that
    // was already sent.
    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    // Stopping both timers here keeps a late timeout from queuing an abort on a reply that has
    // already finished.
    connectTimer.stop();
    receiveTimer.stop();

    // A timeout or size abort is reported with its own reason instead of the cancellation error
    // the abort leaves on the reply.
    if (timedOut)
        networkError(*timedOut);

    // The status attribute is invalid when no HTTP answer arrived, for example after a name lookup
    // or TLS failure; then only the reply's error decides.
    const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid()) {
        const int status = statusAttribute.toInt();
        const QUrl target = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // The target is resolved against the reply's URL, so a relative Location such as "/m.json"
        // keeps the scheme and host.
        if (isRedirect(status) && target.isValid() && !target.isEmpty())
            co_return Hop{r->url().resolved(target), {}};
        // Any status outside 200..299 throws, for example "Bad response (HTTP 404 Not Found)", or
        // with no trailing text when no reason phrase came.
        if (status < 200 || status > 299) {
            const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            networkError(QStringLiteral("Bad response (HTTP %1%2)")
                             .arg(status)
                             .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        }
    }
    if (r->error() != QNetworkReply::NoError) {
        QString description = r->errorString();
        // Falls back to the enum name of the error code when the reply gives no description.
        if (description.isEmpty())
            description = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(r->error()));
        networkError(description);
    }
    co_return Hop{std::nullopt, r->readAll()};
}

QCoro::Task<std::optional<UpdateStatus>> UpdateChecker::autoCheck()
{
    // These gates return without touching either timestamp.
    if (!isConfigured() || !isAutoCheckEnabled())
        co_return std::nullopt;
    // For example, after an automatic check at time t, a call at t+5 h returns nothing, and one at
    // t+6 h checks again. Only successful automatic checks move this time, so after a failure the
    // next call tries again.
    if (const auto last = _preferences.getInt(kLastAutoCheckKey)) {
        // A time in the future gives a negative difference, which also waits.
        if (_clock.nowMs() - *last < kAutoCheckInterval.count())
            co_return std::nullopt;
    }

    std::optional<UpdateStatus> status;
    // Only failures inside check() are caught; the preference reads above and the write below can
    // throw to the caller.
    try {
        status = co_await check();
    } catch (const std::exception &e) {
        qCInfo(lcUpdate) << "automatic update check failed:" << errorText(e);
    } catch (...) {
        qCInfo(lcUpdate) << "automatic update check failed";
    }
    if (!status)
        co_return std::nullopt;

    _preferences.setInt(kLastAutoCheckKey, _clock.nowMs());
    // The interval restarts even when nothing is announced. A skipped key hides only that exact
    // release: with "1.5.0+12" skipped, "1.5.0+13" is still announced.
    if (!status->hasUpdate || dismissedUpdateKey() == status->manifest.key())
        co_return std::nullopt;
    co_return status;
}

std::optional<QDateTime> UpdateChecker::lastCheckedAt() const
{
    if (const auto ms = _preferences.getInt(kLastUpdateCheckKey))
        return QDateTime::fromMSecsSinceEpoch(*ms);
    return std::nullopt;
}

std::optional<QDateTime> UpdateChecker::lastAutoCheckedAt() const
{
    if (const auto ms = _preferences.getInt(kLastAutoCheckKey))
        return QDateTime::fromMSecsSinceEpoch(*ms);
    return std::nullopt;
}

bool UpdateChecker::isAutoCheckEnabled() const
{
    // Nothing stored means enabled.
    return _preferences.getBool(kAutoUpdateEnabledKey).value_or(true);
}

void UpdateChecker::setAutoCheckEnabled(bool enabled)
{
    _preferences.setBool(kAutoUpdateEnabledKey, enabled);
}

QString UpdateChecker::dismissedUpdateKey() const
{
    // Empty when nothing was skipped; a manifest key contains "+", so an empty key never matches
    // one.
    return _preferences.getString(kDismissedUpdateKey).value_or(QString());
}

void UpdateChecker::dismissUpdate(const UpdateManifest &manifest)
{
    _preferences.setString(kDismissedUpdateKey, manifest.key());
}

} // namespace lk
