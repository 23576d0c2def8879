#include "l10n/localization.h"
#include "l10n/locale_notifier.h"
#include "test_support.h"
#include <QSignalSpy>
#include <QtTest>

using lk::LocaleNotifier;
using Choice = std::optional<QString>;
Q_DECLARE_METATYPE(Choice)

class TestLocaleState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolution_data()
    {
        QTest::addColumn<Choice>("chosen");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        const Choice none;
        QTest::newRow("system Simplified Chinese") << none << QStringList{"zh-Hans-CN", "zh-CN", "zh"} << "zh";
        QTest::newRow("system Traditional Chinese") << none << QStringList{"zh-Hant-TW"} << "zh";
        QTest::newRow("system Chinese, POSIX form") << none << QStringList{"zh_HK.UTF-8"} << "zh";
        QTest::newRow("system French") << none << QStringList{"fr-FR", "fr"} << "en";
        QTest::newRow("system nothing") << none << QStringList{} << "en";
        QTest::newRow("first supported in system order") << none << QStringList{"fr-FR", "zh-CN", "en-US"} << "zh";
        QTest::newRow("English before Chinese") << none << QStringList{"de", "en-GB", "zh"} << "en";
        QTest::newRow("stored fr on a Chinese system") << Choice("fr") << QStringList{"zh-CN"} << "en";
        QTest::newRow("stored en on a Chinese system") << Choice("en") << QStringList{"zh-CN"} << "en";
        QTest::newRow("stored zh on an English system") << Choice("zh") << QStringList{"en-US"} << "zh";
    }
    void resolution()
    {
        QFETCH(Choice, chosen);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        QCOMPARE(lk::resolveLanguage(chosen, system), expected);
    }

    void hydrateReadsTheStoredChoice_data()
    {
        QTest::addColumn<Choice>("stored");
        QTest::addColumn<Choice>("state");
        QTest::newRow("absent") << Choice() << Choice();
        QTest::newRow("empty") << Choice("") << Choice();
        QTest::newRow("zh") << Choice("zh") << Choice("zh");
        QTest::newRow("unsupported fr kept") << Choice("fr") << Choice("fr");
    }
    void hydrateReadsTheStoredChoice()
    {
        QFETCH(Choice, stored);
        QFETCH(Choice, state);
        lk::test::TempPreferences prefs;
        if (stored)
            prefs->setString(LocaleNotifier::kLocaleKey, *stored);
        LocaleNotifier notifier(*prefs);
        QCOMPARE(notifier.state(), state);
        // Reading never rewrites the store.
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), stored);
    }

    void setLocaleSwitchesStateBeforeStoring()
    {
        lk::test::TempPreferences prefs;
        LocaleNotifier notifier(*prefs);
        QList<Choice> storedWhenSwitched;
        connect(&notifier, &lk::Notifier::stateChanged, this,
                [&] { storedWhenSwitched.append(prefs->getString(LocaleNotifier::kLocaleKey)); });

        lk::test::await(notifier.setLocale(QStringLiteral("zh-Hant-TW")));
        QCOMPARE(notifier.state(), Choice("zh"));
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), Choice("zh")); // code only

        lk::test::await(notifier.setLocale(QStringLiteral("en")));
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), Choice("en"));

        // "Follow system" removes the key.
        lk::test::await(notifier.setLocale(std::nullopt));
        QCOMPARE(notifier.state(), Choice());
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), Choice());

        // Each switch was visible while the store still held the previous choice.
        QCOMPARE(storedWhenSwitched, (QList<Choice>{Choice(), Choice("zh"), Choice("en")}));
    }

    void chooseFromQml()
    {
        lk::test::TempPreferences prefs;
        LocaleNotifier notifier(*prefs);
        QVERIFY(QMetaObject::invokeMethod(&notifier, "choose", Q_ARG(QString, QStringLiteral("zh"))));
        QCOMPARE(notifier.state(), Choice("zh"));
        QVERIFY(QMetaObject::invokeMethod(&notifier, "choose", Q_ARG(QString, QString())));
        QCOMPARE(notifier.state(), Choice());
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), Choice());
    }

    // The catalogue follows every change of the choice at once, signalled once per switch,
    // and Qt's own texts follow with it.
    void localizationSwitchesCatalogue()
    {
        lk::test::TempPreferences prefs;
        LocaleNotifier notifier(*prefs);
        lk::Localization localization(&notifier, [] { return QStringList{"zh-CN"}; });
        QSignalSpy changed(&localization, &lk::Localization::changed);
        QCOMPARE(localization.language(), QStringLiteral("zh"));
        QCOMPARE(localization.current()->sendButton("1 B"), QStringLiteral("发送（1 B）"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));

        lk::test::await(notifier.setLocale(QStringLiteral("en")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(localization.current()->localeName(), QStringLiteral("en"));
        QCOMPARE(localization.property("l").value<lk::AppLocalizations *>(), localization.current());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));

        // A choice that resolves to the language already in effect is not a switch.
        lk::test::await(notifier.setLocale(QStringLiteral("fr")));
        QCOMPARE(changed.count(), 1);

        lk::test::await(notifier.setLocale(std::nullopt));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(localization.language(), QStringLiteral("zh"));
    }

    // Choosing English on a Chinese system survives a restart.
    void choiceSurvivesRestart()
    {
        lk::test::TempPreferences prefs;
        const auto chinese = [] { return QStringList{"zh-Hans-CN"}; };
        {
            LocaleNotifier notifier(*prefs);
            lk::test::await(notifier.setLocale(QStringLiteral("en")));
        }
        LocaleNotifier notifier(*prefs);
        lk::Localization localization(&notifier, chinese);
        QCOMPARE(localization.language(), QStringLiteral("en"));
        QCOMPARE(prefs->getString(LocaleNotifier::kLocaleKey), Choice("en"));
    }

    void followsSystemChangeWhenNothingIsChosen()
    {
        lk::test::TempPreferences prefs;
        LocaleNotifier notifier(*prefs);
        QStringList system{"fr-FR"};
        lk::Localization localization(&notifier, [&] { return system; });
        QSignalSpy changed(&localization, &lk::Localization::changed);
        QCOMPARE(localization.language(), QStringLiteral("en"));

        system = {"zh-TW"};
        QEvent localeChange(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(localization.language(), QStringLiteral("zh"));

        // With a language fixed, the system's languages no longer matter.
        lk::test::await(notifier.setLocale(QStringLiteral("en")));
        system = {"zh-CN"};
        QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
        QCOMPARE(localization.language(), QStringLiteral("en"));
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLocaleState)
#include "test_locale_state.moc"
