// The walk that finds this machine's LAN address, and the desktop permission gate.
#include "core/permissions.h"
#include "discovery/lan_address.h"
#include "test_support.h"
#include <QtTest>

using namespace lk;

Q_DECLARE_METATYPE(QList<lk::InterfaceAddresses>)

namespace {
QHostAddress ip(const char *text)
{
    return QHostAddress(QString::fromLatin1(text));
}
} // namespace

class TestLanAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void walk_data()
    {
        QTest::addColumn<QList<InterfaceAddresses>>("listing");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("loopback and link-local only")
            << QList<InterfaceAddresses>{{"lo", {ip("127.0.0.1")}}, {"eth0", {ip("169.254.3.4")}}} << "";
        QTest::newRow("first qualifying address of the first interface that has one")
            << QList<InterfaceAddresses>{{"lo", {ip("127.0.0.1")}},
                                         {"eth0", {ip("fe80::1"), ip("169.254.1.1"), ip("192.168.1.20"), ip("192.168.1.21")}},
                                         {"wlan0", {ip("10.0.0.5")}}}
            << "192.168.1.20";
        QTest::newRow("IPv6 only") << QList<InterfaceAddresses>{{"eth0", {ip("2001:db8::1"), ip("fe80::2")}}} << "";
        QTest::newRow("nothing") << QList<InterfaceAddresses>{} << "";
    }
    void walk()
    {
        QFETCH(QList<InterfaceAddresses>, listing);
        QFETCH(QString, expected);
        QCOMPARE(firstNonLoopbackIPv4(listing).value_or(QString()), expected);
    }

    void systemListingGivesAnAddressOrNone()
    {
        const auto address = test::await(firstNonLoopbackIPv4());
        if (address)
            QCOMPARE(QHostAddress(*address).protocol(), QAbstractSocket::IPv4Protocol);
    }

    void desktopNeedsNoPermission()
    {
        QVERIFY(test::await(ensureDiscoveryPermissions()));
        QCOMPARE(DiscoveryPermissionDenied().text(), QStringLiteral("Nearby device permission denied"));
    }
};

QTEST_GUILESS_MAIN(TestLanAddress)
#include "test_lan_address.moc"
