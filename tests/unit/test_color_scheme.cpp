// The generated scheme against the reference implementation's output for our seed colour
// (tests/fixtures/material_colors, written by generate.mjs there).
#include "ui/hct.h"
#include "ui/material_color.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using lk::ColorRole;
using lk::MaterialColorScheme;
using lk::PaletteRole;

namespace {

// Reads the fixture from the source tree. A missing file ends the whole test process through
// qFatal; unparsable JSON yields an empty object.
QJsonObject loadFixture()
{
    QFile file(QStringLiteral(LK_SOURCE_DIR "/tests/fixtures/material_colors/scheme_3B82F6.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString hex(quint32 argb)
{
    // Eight upper-case hex digits including alpha, zero-padded, e.g. 0xFF000000 gives "#FF000000".
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestColorScheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRoleMatchesReference_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject fixture = loadFixture();
        const quint32 ours = MaterialColorScheme::kDefaultSeed;
        // The default seed gets one row for the light scheme and one for the dark.
        QTest::newRow("our seed, light") << ours << false << fixture.value("light").toObject();
        QTest::newRow("our seed, dark") << ours << true << fixture.value("dark").toObject();
        const QJsonObject others = fixture.value("otherSeeds").toObject();
        QVERIFY(!others.isEmpty());
        for (auto it = others.begin(); it != others.end(); ++it) {
            // Skips the key's first character and reads the rest as hex.
            const quint32 seed = it.key().mid(1).toUInt(nullptr, 16);
            for (const bool dark : {false, true}) {
                // Row names are the key plus ", light" or ", dark".
                const QByteArray row = (it.key() + (dark ? ", dark" : ", light")).toUtf8();
                QTest::newRow(row.constData())
                    << seed << dark << it.value().toObject().value(dark ? "dark" : "light").toObject();
            }
        }
    }

    void everyRoleMatchesReference()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, dark);
        QFETCH(QJsonObject, expected);
        const auto scheme = MaterialColorScheme::tonalSpot(seed, dark);

        QStringList mismatches;
        QStringList ours;
        // Covers every role index from 0 to kRoleCount − 1.
        for (int i = 0; i < MaterialColorScheme::kRoleCount; ++i) {
            const QString name = QString::fromLatin1(MaterialColorScheme::roleName(ColorRole(i)));
            ours << name;
            const QString want = expected.value(name).toString();
            const QString got = hex(scheme.argb(ColorRole(i)));
            // Mismatches are collected instead of failing at once, so one run reports every wrong
            // role.
            if (got != want)
                mismatches << QStringLiteral("%1: got %2, want %3").arg(name, got, want);
        }
        // A role missing from the reference reads as an empty string and therefore shows up as a
        // mismatch.
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
        // Every role the reference lists is one we compute, and no name is misspelt on our side.
        QStringList theirs = expected.keys();
        ours.sort();
        theirs.sort();
        // Sorting both lists makes the comparison a check that the two sets of role names are
        // equal.
        QCOMPARE(ours, theirs);
    }

    // Palette tones run the solver across the gamut, including the clipping path where the
    // requested chroma does not exist (the error palette's chroma 84 near black and white).
    void paletteTonesMatchReference()
    {
        const QJsonObject fixture = loadFixture().value("paletteTones").toObject();
        const auto scheme = MaterialColorScheme::tonalSpot(MaterialColorScheme::kDefaultSeed, false);
        const char *names[] = {"primary", "secondary", "tertiary", "neutral", "neutralVariant", "error"};
        QStringList mismatches;
        int compared = 0;
        // The names array must follow PaletteRole's order, because index p selects both the role
        // and its fixture key.
        for (int p = 0; p < int(PaletteRole::Count); ++p) {
            const QJsonObject tones = fixture.value(names[p]).toObject();
            QVERIFY(!tones.isEmpty());
            for (auto it = tones.begin(); it != tones.end(); ++it, ++compared) {
                // The fixture keys are tones written as strings and converted to doubles here.
                const QString got = hex(scheme.palette(PaletteRole(p)).tone(it.key().toDouble()));
                if (got != it.value().toString())
                    mismatches << QStringLiteral("%1 %2: got %3, want %4")
                                      .arg(names[p], it.key(), got, it.value().toString());
            }
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
        // More than 100 comparisons guards against a fixture that parses but is nearly empty.
        QVERIFY(compared > 100);
    }

    void seedConvertsToReferenceHct()
    {
        const QJsonObject want = loadFixture().value("seedHct").toObject();
        const auto hct = lk::Hct::fromArgb(MaterialColorScheme::kDefaultSeed);
        // Each component must agree with the reference to within 1e-9.
        QVERIFY(qAbs(hct.hue() - want.value("hue").toDouble()) < 1e-9);
        QVERIFY(qAbs(hct.chroma() - want.value("chroma").toDouble()) < 1e-9);
        QVERIFY(qAbs(hct.tone() - want.value("tone").toDouble()) < 1e-9);
    }

    // Out-of-range tones give black and white rather than garbage, and grey has no hue to keep.
    void extremesAreBlackWhiteAndGrey()
    {
        // Tone 0 gives opaque black and tone 100 opaque white, whatever the hue and chroma.
        QCOMPARE(hex(lk::Hct::solveToArgb(266, 36, 0)), QStringLiteral("#FF000000"));
        QCOMPARE(hex(lk::Hct::solveToArgb(266, 36, 100)), QStringLiteral("#FFFFFFFF"));
        // Chroma 0 gives a grey, and the negative hue changes nothing.
        QCOMPARE(hex(lk::Hct::solveToArgb(-94, 0, 50)), QStringLiteral("#FF777777"));
        // Hue −94 equals 266 after wrapping by 360.
        QCOMPARE(lk::Hct::from(266 - 360, 36, 40).argb(), lk::Hct::from(266, 36, 40).argb());
    }
};

QTEST_GUILESS_MAIN(TestColorScheme)
#include "test_color_scheme.moc"
