#include "l10n/locale_notifier.h"
#include "core/detached.h"
#include "core/logging.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "l10n/app_localizations.h"


namespace lk {

namespace {

// A language code, or none for an empty or unusable locale name.
std::optional<QString> codeOf(const std::optional<QString> &locale)
{
    if (!locale)
        return std::nullopt;
    QString code = languageCodeOf(*locale);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

} // namespace

LocaleNotifier::LocaleNotifier(Preferences &preferences, QObject *parent)
    : StateNotifier(std::nullopt, parent), _preferences(preferences)
{
    // Not awaited: whoever creates the notifier gets it at once.
    runDetached(lcL10n(), _hydrate(), "reading the stored language");
}

QCoro::Task<void> LocaleNotifier::_hydrate()
{
    const std::optional<QString> code = codeOf(_preferences.getString(kLocaleKey));
    if (code)
        setState(code);
    co_return;
}

QCoro::Task<void> LocaleNotifier::setLocale(std::optional<QString> locale)
{
    const std::optional<QString> code = codeOf(locale);
    setState(code);
    if (code)
        _preferences.setString(kLocaleKey, *code);
    else
        _preferences.remove(kLocaleKey);
    co_return;
}

void LocaleNotifier::choose(const QString &languageCode)
{
    runDetached(lcL10n(), setLocale(languageCode.isEmpty() ? std::nullopt : std::optional(languageCode)),
                "storing the chosen language");
}

QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages)
{
    const QStringList candidates = chosen ? QStringList{*chosen} : systemLanguages;
    for (const QString &candidate : candidates) {
        if (isSupportedLanguage(candidate))
            return languageCodeOf(candidate);
    }
    return supportedLanguages().first();
}

} // namespace lk
