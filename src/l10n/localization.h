#pragma once
// The catalogue in effect, for QML: one property that changes when the language does, so
// every binding to a text re-evaluates at once. It resolves the language from the user's
// choice (LocaleNotifier) and the system's preferred languages, and swaps Qt's own
// translations along with it so the toolkit's built-in texts speak the same language.
#include "l10n/app_localizations.h"
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTranslator;

namespace lk {

class LocaleNotifier;

class Localization : public QObject {
    Q_OBJECT
    Q_PROPERTY(lk::AppLocalizations *l READ current NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
public:
    using SystemLanguages = std::function<QStringList()>;

    // `systemLanguages` gives the system's preferred languages, best first; by default
    // QLocale::system().uiLanguages(). The notifier must outlive this object or be
    // destroyed with it.
    explicit Localization(LocaleNotifier *notifier, SystemLanguages systemLanguages = {},
                          QObject *parent = nullptr);
    ~Localization() override;

    AppLocalizations *current() const { return _current; }
    // "en" or "zh".
    QString language() const { return _current->localeName(); }

    // Resolves the language again, e.g. after the system's preferred languages changed.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    // After every switch of the language in effect.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _apply();
    void _installQtTranslations(const QString &language);
    void _removeQtTranslations();

    QPointer<LocaleNotifier> _notifier;
    SystemLanguages _systemLanguages;
    // Both catalogues live as long as this object (children), so QML never sees one
    // deleted under a binding.
    AppLocalizations *_english;
    AppLocalizations *_chinese;
    AppLocalizations *_current = nullptr;
    std::vector<std::unique_ptr<QTranslator>> _qtTranslators;
};

} // namespace lk
