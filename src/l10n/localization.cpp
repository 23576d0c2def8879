#include "l10n/localization.h"
#include "core/logging.h"
#include "l10n/locale_notifier.h"
#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>


namespace lk {

namespace {

// Qt's catalogues that hold the texts of the components the screens use: standard dialog
// buttons and the like (qtbase), Qt Quick and its controls (qtdeclarative).
const char *const kQtCatalogues[] = {"qtbase", "qtdeclarative"};

} // namespace

Localization::Localization(LocaleNotifier *notifier, SystemLanguages systemLanguages, QObject *parent)
    : QObject(parent),
      _notifier(notifier),
      _systemLanguages(systemLanguages ? std::move(systemLanguages)
                                       : SystemLanguages([] { return QLocale::system().uiLanguages(); })),
      _english(lookupAppLocalizations(QStringLiteral("en")).release()),
      _chinese(lookupAppLocalizations(QStringLiteral("zh")).release())
{
    _english->setParent(this);
    _chinese->setParent(this);
    if (_notifier)
        connect(_notifier, &Notifier::stateChanged, this, &Localization::refresh);
    // The platform reports a change of the system's languages to the application object.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    _apply();
}

Localization::~Localization()
{
    _removeQtTranslations();
}

void Localization::refresh()
{
    const AppLocalizations *before = _current;
    _apply();
    if (_current != before)
        Q_EMIT changed();
}

bool Localization::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        refresh();
    return QObject::eventFilter(watched, event);
}

void Localization::_apply()
{
    const std::optional<QString> chosen = _notifier ? _notifier->state() : std::nullopt;
    const QString language = resolveLanguage(chosen, _systemLanguages());
    AppLocalizations *next = language == QLatin1String("zh") ? _chinese : _english;
    if (next == _current)
        return;
    _current = next;
    _installQtTranslations(language);
}

void Localization::_installQtTranslations(const QString &language)
{
    _removeQtTranslations();
    // Qt's texts are written in English: English needs no translator.
    if (language != QLatin1String("zh"))
        return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : kQtCatalogues) {
        auto translator = std::make_unique<QTranslator>();
        const QString file = QLatin1String(catalogue) + QLatin1String("_zh_CN");
        if (!translator->load(file, folder)) {
            qCWarning(lcL10n) << "Qt's translation" << file << "not found in" << folder;
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        _qtTranslators.push_back(std::move(translator));
    }
}

void Localization::_removeQtTranslations()
{
    for (const auto &translator : _qtTranslators)
        QCoreApplication::removeTranslator(translator.get());
    _qtTranslators.clear();
}

} // namespace lk
