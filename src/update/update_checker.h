#pragma once
// Fetches the maker's update manifest over HTTPS, judges the release it announces against
// this build's version and build number, and owns the four persisted "lk." preferences of
// the update feature (last check, last automatic check, skipped release, automatic switch).
//
// HTTP client: QNetworkAccessManager with Qt's OpenSSL TLS backend, trusting the system's
// store (plus test-only extra authorities); any certificate problem fails the request.
// The access manager only offers an inactivity timer, so both limits are enforced here,
// afresh for every hop of a redirect chain:
//   connect limit  from issuing the request until it has been written to the server, i.e.
//                  name lookup, TCP connect and TLS handshake are done (requestSent);
//   receive limit  from then on, the longest silence of the server: before the response
//                  head and between two pieces of the body.
// Redirects are followed here rather than by the access manager so the count is exact
// (maxRedirects are followed, one more fails) and an https address never leads to http.
// A response body beyond 1 MiB is refused rather than buffered.
#include "core/build_info.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/preferences.h"
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

class QJsonObject;
class QNetworkAccessManager;
class QSslConfiguration;

namespace lk {

// The manifest address and the domain that marks it as never filled in; both come from
// the build (LK_UPDATE_MANIFEST_URL, LK_UPDATE_PLACEHOLDER_DOMAIN).
inline const QUrl kUpdateManifestUrl{QStringLiteral(LK_UPDATE_MANIFEST_URL)};
inline const QString kUpdatePlaceholderDomain = QStringLiteral(LK_UPDATE_PLACEHOLDER_DOMAIN);
// The platform whose entry of the manifest's downloads this build offers.
inline const QString kUpdateDownloadPlatform = QStringLiteral("windows");

// The parsed manifest: only the members the application uses.
struct UpdateManifest {
    QString latestVersion;
    qint64 latestBuildNumber = 0;
    std::optional<QString> releaseNotes;
    QMap<QString, QString> downloads;

    // latestVersion + "+" + latestBuildNumber, e.g. "1.5.0+12" (skip key, dialog text).
    QString key() const;
    // Strict reader; throws FormatError on a member of the wrong type or a missing
    // latestVersion.
    static UpdateManifest fromJson(const QJsonObject &object);
};

// The outcome of one successful check; an immutable value QML reads as a gadget.
struct UpdateStatus {
    Q_GADGET
    Q_PROPERTY(bool hasUpdate MEMBER hasUpdate CONSTANT)
    Q_PROPERTY(QString currentVersion MEMBER currentVersion CONSTANT)
    Q_PROPERTY(qint64 currentBuild MEMBER currentBuild CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
    Q_PROPERTY(qint64 latestBuildNumber READ latestBuildNumber CONSTANT)
    Q_PROPERTY(QString releaseNotes READ releaseNotesText CONSTANT)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes CONSTANT)
    Q_PROPERTY(QString downloadUrl READ downloadUrlText CONSTANT)
    Q_PROPERTY(bool hasDownloadUrl READ hasDownloadUrl CONSTANT)
    Q_PROPERTY(QString current READ current CONSTANT)
    Q_PROPERTY(QString latest READ latest CONSTANT)
public:
    bool hasUpdate = false;
    QString currentVersion;
    qint64 currentBuild = 0;
    UpdateManifest manifest;
    std::optional<QString> downloadUrl;

    QString latestVersion() const { return manifest.latestVersion; }
    qint64 latestBuildNumber() const { return manifest.latestBuildNumber; }
    QString releaseNotesText() const { return manifest.releaseNotes.value_or(QString()); }
    // Notes that are present and not empty (an empty text shows no heading either).
    bool hasReleaseNotes() const { return !releaseNotesText().isEmpty(); }
    QString downloadUrlText() const { return downloadUrl.value_or(QString()); }
    bool hasDownloadUrl() const { return downloadUrl.has_value(); }
    // "1.4.2+9"
    QString current() const;
    // "1.5.0+12"
    QString latest() const { return manifest.key(); }
};

// A failure of a check that the checker recognised itself; screens show message() alone.
class UpdateCheckException : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("UpdateCheckException: ") + message(); }
};

// Kept outside the class so its member defaults can serve as a default argument.
struct UpdateCheckerOptions {
    QUrl manifestUrl = kUpdateManifestUrl;
    QString currentVersion = appVersion();
    QString currentBuild = appBuildNumber();
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds receiveTimeout{10000};
    int maxRedirects = 5;
    // Authorities trusted in addition to the system's store (tests only).
    QList<QSslCertificate> extraCaCertificates;
};

class UpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool configured READ isConfigured CONSTANT)
public:
    using Options = UpdateCheckerOptions;

    static inline const QString kLastUpdateCheckKey = QStringLiteral("lk.last_update_check");
    static inline const QString kLastAutoCheckKey = QStringLiteral("lk.last_auto_check");
    static inline const QString kDismissedUpdateKey = QStringLiteral("lk.dismissed_update");
    static inline const QString kAutoUpdateEnabledKey = QStringLiteral("lk.auto_update_enabled");
    static constexpr std::chrono::milliseconds kAutoCheckInterval = std::chrono::hours(6);

    UpdateChecker(Preferences &preferences, Clock &clock, Options options = {}, QObject *parent = nullptr);
    ~UpdateChecker() override;

    const Options &options() const { return _options; }

    // False while the manifest address contains the placeholder domain.
    bool isConfigured() const;

    // Fetches and judges the manifest; writes "lk.last_update_check" only on success.
    // Throws UpdateCheckException, or FormatError for a manifest member of the wrong type.
    QCoro::Task<UpdateStatus> check();

    // The automatic check: a status only for a newer release the user has not skipped,
    // at most once per kAutoCheckInterval of successful automatic checks. Failures of
    // the check itself are dropped; only preference-store failures escape.
    QCoro::Task<std::optional<UpdateStatus>> autoCheck();

    // The persisted preferences. The store completes reads and writes before returning
    // (and throws when it fails), so these need no waiting.
    std::optional<QDateTime> lastCheckedAt() const;
    std::optional<QDateTime> lastAutoCheckedAt() const;
    bool isAutoCheckEnabled() const;
    void setAutoCheckEnabled(bool enabled);
    QString dismissedUpdateKey() const;
    void dismissUpdate(const UpdateManifest &manifest);


private:
    struct Hop;
    QCoro::Task<QByteArray> _fetch(QUrl url);
    QCoro::Task<Hop> _fetchOnce(const QUrl &url);

    Preferences &_preferences;
    Clock &_clock;
    Options _options;
    QNetworkAccessManager *_network;
    std::unique_ptr<QSslConfiguration> _tls;
};

} // namespace lk

Q_DECLARE_METATYPE(lk::UpdateStatus)
