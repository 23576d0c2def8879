#include "l10n/app_localizations.h"
#include "core/errors.h"
#include "core/transfer_session.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"

namespace lk {

QString AppLocalizations::statusLabel(int index) const
{
    switch (index) {
    case TransferStatus::pending: return statusPending();
    case TransferStatus::awaitingApproval: return statusAwaitingApproval();
    case TransferStatus::inProgress: return statusInProgress();
    case TransferStatus::completed: return statusCompleted();
    case TransferStatus::failed: return statusFailed();
    case TransferStatus::cancelled: return statusCancelled();
    case TransferStatus::rejected: return statusRejected();
    default: return {};
    }
}

QString AppLocalizations::recordTime(const QDateTime &when, const QDateTime &now) const
{
    const QDateTime local = when.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return _today(local.toString(QStringLiteral("HH:mm")));
    return _date(local.date());
}

QStringList supportedLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh")};
}

QString languageCodeOf(const QString &localeName)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName.at(end).isLetter())
        ++end;
    return localeName.left(end).toLower();
}

bool isSupportedLanguage(const QString &localeName)
{
    return supportedLanguages().contains(languageCodeOf(localeName));
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName)
{
    const QString code = languageCodeOf(localeName);
    if (code == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (code == QLatin1String("zh"))
        return std::make_unique<AppLocalizationsZh>();
    throw Error(QStringLiteral("The message catalogue cannot be loaded for the unsupported locale \"%1\"; "
                               "it exists only for %2.")
                    .arg(localeName, supportedLanguages().join(QStringLiteral(", "))));
}

} // namespace lk
