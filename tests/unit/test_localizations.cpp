#include "core/errors.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"
#include <QMetaMethod>
#include <algorithm>
#include <QMetaProperty>
#include <QtTest>

using lk::AppLocalizations;

namespace {

// Calls an invokable message with placeholder values for its parameters (a count of 2,
// the text "X"), so every composed message can be asked without knowing it by name.
QString callWithPlaceholders(const AppLocalizations &catalogue, const QMetaMethod &method)
{
    int count = 2;
    QString text = QStringLiteral("X");
    const QDateTime when(QDate(2026, 12, 17), QTime(14, 3));
    QGenericArgument args[3];
    for (int i = 0; i < method.parameterCount(); ++i) {
        const int type = method.parameterType(i);
        if (type == QMetaType::Int)
            args[i] = QGenericArgument("int", &count);
        else if (type == QMetaType::QString)
            args[i] = QGenericArgument("QString", &text);
        else if (type == QMetaType::QDateTime)
            args[i] = QGenericArgument("QDateTime", &when);
        else
            qFatal("message %s has a parameter type the test does not know", method.methodSignature().constData());
    }
    QString result;
    const bool ok = method.invoke(const_cast<AppLocalizations *>(&catalogue), Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, result), args[0], args[1], args[2]);
    if (!ok)
        qFatal("could not call %s", method.methodSignature().constData());
    return result;
}

// Every message of the catalogue as (name, text), read through the meta-object.
QList<QPair<QString, QString>> allMessages(const AppLocalizations &catalogue)
{
    QList<QPair<QString, QString>> messages;
    const QMetaObject &meta = AppLocalizations::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        messages.append({QString::fromLatin1(property.name()), property.read(&catalogue).toString()});
    }
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Method)
            messages.append({QString::fromLatin1(method.methodSignature()), callWithPlaceholders(catalogue, method)});
    }
    return messages;
}

bool hasChineseCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x3000)
            return true;
    }
    return false;
}

} // namespace

class TestLocalizations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A message that one language lacks (or answers with nothing) fails here by name.
    void everyMessageExistsInBothLanguages()
    {
        lk::AppLocalizationsEn en;
        lk::AppLocalizationsZh zh;
        const auto english = allMessages(en);
        const auto chinese = allMessages(zh);
        QCOMPARE(english.size(), chinese.size());
        // Both kinds of message are reached: fixed texts and composed ones.
        const auto named = [&](const QString &name) {
            return std::any_of(english.begin(), english.end(), [&](const auto &m) { return m.first == name; });
        };
        QVERIFY(named(QStringLiteral("emptyStateTitle")));
        QVERIFY(named(QStringLiteral("receiveSummary(int,QString)")));
        int differing = 0;
        for (qsizetype i = 0; i < english.size(); ++i) {
            const QString &name = english[i].first;
            QVERIFY2(!english[i].second.isEmpty(), qPrintable(QStringLiteral("en lacks ") + name));
            QVERIFY2(!chinese[i].second.isEmpty(), qPrintable(QStringLiteral("zh lacks ") + name));
            // Only the Chinese language label may carry Chinese characters in English.
            if (name != QLatin1String("languageChinese"))
                QVERIFY2(!hasChineseCharacters(english[i].second),
                         qPrintable(QStringLiteral("en has Chinese text in ") + name));
            differing += english[i].second != chinese[i].second;
        }
        // Catches a catalogue that answers in the other language across the board.
        QVERIFY(differing > english.size() * 3 / 4);
    }

    void exactTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        static lk::AppLocalizationsEn en;
        static lk::AppLocalizationsZh zh;
        const QString ann = QStringLiteral("Ann");

        QTest::newRow("en localeName") << en.localeName() << "en";
        QTest::newRow("zh localeName") << zh.localeName() << "zh";

        QTest::newRow("en receive title") << en.receiveDialogTitle(ann) << QStringLiteral(u"\u2068Ann\u2069 wants to send you files");
        QTest::newRow("zh receive title") << zh.receiveDialogTitle(ann) << QStringLiteral(u"\u2068Ann\u2069 想给你发送文件");
        QTest::newRow("en withdrawn, name isolated") << en.receiveWithdrawn(ann) << "\u2068Ann\u2069 withdrew the offer";
        QTest::newRow("zh withdrawn, name isolated") << zh.receiveWithdrawn(ann) << "\u2068Ann\u2069撤回了发送请求";
        QTest::newRow("en summary 0 files") << en.receiveSummary(0, "0 B") << "0 files · 0 B";
        QTest::newRow("en summary 1 file") << en.receiveSummary(1, "1.0 KB") << "1 file · 1.0 KB";
        QTest::newRow("en summary 2 files") << en.receiveSummary(2, "3.5 MB") << "2 files · 3.5 MB";
        QTest::newRow("en summary 11 files") << en.receiveSummary(11, "10 KB") << "11 files · 10 KB";
        QTest::newRow("zh summary 0 files") << zh.receiveSummary(0, "0 B") << "0 个文件 · 0 B";
        QTest::newRow("zh summary 1 file") << zh.receiveSummary(1, "1.0 KB") << "1 个文件 · 1.0 KB";
        QTest::newRow("zh summary 2 files") << zh.receiveSummary(2, "3.5 MB") << "2 个文件 · 3.5 MB";
        QTest::newRow("en multi 0 files") << en.transferSummaryMulti(0, "0 B") << "0 files · 0 B";
        QTest::newRow("en multi 1 file stays plural") << en.transferSummaryMulti(1, "5 B") << "1 files · 5 B";
        QTest::newRow("zh multi 3 files") << zh.transferSummaryMulti(3, "1.5 GB") << "3 个文件 · 1.5 GB";

        QTest::newRow("en self starting") << en.selfBannerStarting() << "Starting…";
        QTest::newRow("zh empty hint") << zh.emptyStateHint()
                                       << "请确认对方设备连接同一 Wi-Fi 网络，并已打开 Larkspire Duzi。";
        QTest::newRow("en device subtitle") << en.deviceSubtitle("192.168.1.5", "unknown") << QStringLiteral(u"192.168.1.5 · \u2068unknown\u2069");

        QTest::newRow("en send to") << en.sendTo(ann) << QStringLiteral(u"Send to \u2068Ann\u2069");
        QTest::newRow("zh send to") << zh.sendTo(ann) << QStringLiteral(u"发送到 \u2068Ann\u2069");
        QTest::newRow("en send button") << en.sendButton("1.0 KB") << "Send (1.0 KB)";
        QTest::newRow("zh send button full-width") << zh.sendButton("1.0 KB") << "发送（1.0 KB）";

        QTest::newRow("en error prefix") << en.genericError("timeout") << QStringLiteral(u"Error: \u2068timeout\u2069");
        QTest::newRow("zh error prefix") << zh.genericError("timeout") << QStringLiteral(u"出错了：\u2068timeout\u2069");
        QTest::newRow("en identity prefix") << en.identityLoadFailed("x") << "Identity load failed: x";
        QTest::newRow("zh identity prefix") << zh.identityLoadFailed("x") << "身份信息加载失败：x";
        QTest::newRow("en discovery prefix") << en.discoveryError("x") << "Discovery error: x";
        QTest::newRow("zh discovery prefix") << zh.discoveryError("x") << "发现服务出错：x";
        QTest::newRow("en update prefix") << en.updateCheckFailed("x") << "Update check failed: x";
        QTest::newRow("zh update prefix") << zh.updateCheckFailed("x") << "检查更新失败：x";

        QTest::newRow("en status in progress") << en.transferSubtitle(ann, en.statusLabel(2)) << QStringLiteral(u"From \u2068Ann\u2069 · In progress");
        QTest::newRow("zh status rejected") << zh.transferSubtitle(ann, zh.statusLabel(6)) << QStringLiteral(u"来自 \u2068Ann\u2069 · 被拒绝");
        QTest::newRow("en status pending") << en.statusLabel(0) << "Pending";
        QTest::newRow("en status done") << en.statusLabel(3) << "Done";
        QTest::newRow("en status out of range") << en.statusLabel(7) << "";
        QTest::newRow("en status negative") << en.statusLabel(-1) << "";

        QTest::newRow("en just now") << en.lastChecked(en.relativeJustNow()) << "Last checked just now";
        QTest::newRow("zh just now") << zh.lastChecked(zh.relativeJustNow()) << "上次检查：刚刚";
        QTest::newRow("en minutes") << en.relativeMinutes(1) << "1 min ago";
        QTest::newRow("en hours") << en.relativeHours(23) << "23 h ago";
        QTest::newRow("en days no grouping") << en.relativeDays(1234) << "1234 d ago";
        QTest::newRow("zh minutes") << zh.relativeMinutes(5) << "5 分钟前";
        QTest::newRow("zh hours") << zh.relativeHours(1) << "1 小时前";
        QTest::newRow("zh days") << zh.relativeDays(2) << "2 天前";
        QTest::newRow("missing value") << zh.settingsValueMissing() << "—";
        QTest::newRow("zh device id") << zh.settingsDeviceId() << "设备 ID";

        QTest::newRow("en banner title") << en.updateBannerTitle("1.5.0") << "Version 1.5.0 is available";
        QTest::newRow("zh banner title") << zh.updateBannerTitle("1.5.0") << "有新版本 1.5.0";
        QTest::newRow("en banner subtitle") << en.updateBannerSubtitle() << "Tap to see what's new.";
        QTest::newRow("en dialog title") << en.updateDialogTitle("1.5.0") << "Update available · 1.5.0";
        QTest::newRow("en update body") << en.updateBody("1.4.2+9", "1.5.0+12")
                                        << "You're on 1.4.2+9. Latest is 1.5.0+12.";
        QTest::newRow("zh update body") << zh.updateBody("1.4.2+9", "1.5.0+12")
                                        << "当前版本 1.4.2+9，最新版本 1.5.0+12。";
        QTest::newRow("en up-to-date body") << en.upToDateBody("1.4.2+9", "1.4.2+9")
                                            << "Running 1.4.2+9.\nLatest released: 1.4.2+9.";
        QTest::newRow("zh up-to-date body") << zh.upToDateBody("1.4.2+9", "1.4.2+9")
                                            << "当前版本 1.4.2+9。\n最新发布版本：1.4.2+9。";
        QTest::newRow("en could not open") << en.couldNotOpen("https://x/y") << "Could not open https://x/y";
        QTest::newRow("zh could not open") << zh.couldNotOpen("https://x/y") << "无法打开 https://x/y";
    }
    void exactTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // A peer's name, file name or platform comes through with its own marks removed and
    // isolated, so it cannot turn the words of either language around it.
    void peerTextCannotReorderOurWords_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        static lk::AppLocalizationsEn en;
        static lk::AppLocalizationsZh zh;
        // Shown raw, "From Evil\u202Edetcejer · Done" reads "From EvilenoD · rejected".
        const QString evil = QStringLiteral(u"Evil\u202Edetcejer");
        const QString clean = QStringLiteral(u"\u2068Evildetcejer\u2069");

        QTest::newRow("en receive title") << en.receiveDialogTitle(evil) << clean + " wants to send you files";
        QTest::newRow("zh receive title") << zh.receiveDialogTitle(evil) << clean + QStringLiteral(u" 想给你发送文件");
        QTest::newRow("en send to") << en.sendTo(evil) << "Send to " + clean;
        QTest::newRow("zh send to") << zh.sendTo(evil) << QStringLiteral(u"发送到 ") + clean;
        QTest::newRow("en transfer from") << en.transferSubtitle(evil, en.statusCompleted()) << "From " + clean + " · Done";
        QTest::newRow("zh transfer from") << zh.transferSubtitle(evil, zh.statusCompleted())
                                          << QStringLiteral(u"来自 ") + clean + QStringLiteral(u" · 已完成");
        QTest::newRow("en transfer to") << en.transferSubtitleTo(evil, en.statusRejected()) << "To " + clean + " · Rejected";
        QTest::newRow("zh transfer to") << zh.transferSubtitleTo(evil, zh.statusCompleted())
                                        << QStringLiteral(u"发送到 ") + clean + QStringLiteral(u" · 已完成");
        QTest::newRow("en waiting") << en.sendWaiting(evil) << "Waiting for " + clean + " to accept…";
        QTest::newRow("zh waiting") << zh.sendWaiting(evil) << QStringLiteral(u"正在等待 ") + clean + QStringLiteral(u" 接受…");
        QTest::newRow("en announced platform") << en.deviceSubtitle("10.0.0.2", evil) << "10.0.0.2 · " + clean;
        QTest::newRow("zh announced platform") << zh.deviceSubtitle("10.0.0.2", evil) << "10.0.0.2 · " + clean;
        QTest::newRow("en error quoting a peer") << en.genericError(QStringLiteral(u"HTTP 500: \u202Edab"))
                                                 << QStringLiteral(u"Error: \u2068HTTP 500: dab\u2069");
        // Every kind of mark, and the ways out of an isolate: a closing mark of its own, a
        // line or paragraph break, a control character.
        QTest::newRow("every mark removed")
            << en.sendTo(QStringLiteral(u"\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u200Eh\u200Fi\u061Cj"))
            << QStringLiteral(u"Send to \u2068abcdefghij\u2069");
        QTest::newRow("early close removed") << en.sendTo(QStringLiteral(u"a\u2069\u202Eb")) << QStringLiteral(u"Send to \u2068ab\u2069");
        QTest::newRow("breaks and controls removed") << en.sendTo(QStringLiteral(u"a\u2029b\u2028c\nd\te\u0085f\u0000g"))
                                                     << QStringLiteral(u"Send to \u2068abcdefg\u2069");
        QTest::newRow("right-to-left name kept") << en.sendTo(QStringLiteral(u"\u05D3\u05E0\u05D4"))
                                                 << QStringLiteral(u"Send to \u2068\u05D3\u05E0\u05D4\u2069");
        QTest::newRow("already isolated stays single") << en.sendTo(clean) << "Send to " + clean;
    }
    void peerTextCannotReorderOurWords()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // By language code alone; anything else is refused with the locale in the message.
    void lookupByLanguageCode_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("en-US") << "en-US" << "en";
        QTest::newRow("zh") << "zh" << "zh";
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh";
        QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << "zh";
        QTest::newRow("ZH upper case") << "ZH" << "zh";
        QTest::newRow("fr") << "fr" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("enx is not en") << "enx" << "";
    }
    void lookupByLanguageCode()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(lk::isSupportedLanguage(locale), !expected.isEmpty());
        if (expected.isEmpty()) {
            try {
                lk::lookupAppLocalizations(locale);
                QFAIL("an unsupported locale must be refused");
            } catch (const lk::Error &error) {
                QVERIFY2(error.text().contains(QLatin1Char('"') + locale + QLatin1Char('"')), qPrintable(error.text()));
            }
        } else {
            QCOMPARE(lk::lookupAppLocalizations(locale)->localeName(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalizations)
#include "test_localizations.moc"
