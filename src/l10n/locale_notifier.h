#pragma once
// The user's choice of interface language: a language code, or none to follow the system's
// preferred languages. Kept in the preferences store under "lk.locale" so it survives
// restarts; the state changes before the store is written, so a switch is immediate.
#include "state/provider.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

namespace lk {

class Preferences;

class LocaleNotifier : public StateNotifier<std::optional<QString>> {
    Q_OBJECT
public:
    static inline const QString kLocaleKey = QStringLiteral("lk.locale");

    // Starts with no choice and reads the stored one at once; the notifier is usable
    // immediately either way.
    explicit LocaleNotifier(Preferences &preferences, QObject *parent = nullptr);

    // Sets the state, then stores the language code (script and region dropped) or, for
    // none, removes the key. A store failure propagates after the state has switched.
    QCoro::Task<void> setLocale(std::optional<QString> locale);

    // For QML, which cannot await: an empty code means "follow the system". A store
    // failure is logged.
    Q_INVOKABLE void choose(const QString &languageCode);

private:
    QCoro::Task<void> _hydrate();

    Preferences &_preferences;
};

// The language in effect, "en" or "zh": the chosen language is the only candidate when
// there is one, else the system's preferred languages in order; the first candidate whose
// language code is supported decides (any script or region of Chinese gives "zh"); when
// none is, English.
QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages);

} // namespace lk
