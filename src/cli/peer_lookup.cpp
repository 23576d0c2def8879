#include "cli/peer_lookup.h"
#include "core/completer.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include <QNetworkInterface>
#include <QTimer>
#include <QUuid>

namespace lk::cli {

namespace {
constexpr std::chrono::milliseconds kNameSettle{1000};

QString listing(const QList<LkDevice> &devices)
{
    QStringList lines;
    for (const LkDevice &device : devices)
        lines.append(QStringLiteral("  %1  %2  %3:%4").arg(device.displayName, device.id, device.address).arg(device.port));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

QCoro::Task<QList<LkDevice>> browsePeers(QString ownId, std::chrono::milliseconds timeout, Context context,
                                         std::function<bool(const QList<LkDevice> &)> enough,
                                         std::chrono::milliseconds settle, QStringList interfaces)
{
    DnsSd dnsSd(discoveryOptions(interfaces));
    Browser browser(ownId, dnsSd);
    co_await browser.start();

    // true: browsing is over; false: interrupted.
    auto over = Completer<bool>::create();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [over] { over->complete(true); });
    deadline.start(timeout);
    QObject::connect(&context.interrupts, &InterruptNotifier::interrupted, &deadline, [over] { over->complete(false); });
    bool settling = false;
    const auto check = [&](const QList<LkDevice> &devices) {
        if (!enough || settling || !enough(devices))
            return;
        settling = true;
        if (settle.count() <= 0)
            over->complete(true);
        else if (deadline.remainingTime() > settle.count())
            deadline.start(settle);
    };
    QObject::connect(&browser, &Browser::listPublished, &deadline, check);
    check(browser.current());

    const bool finished = co_await over->wait();
    const QList<LkDevice> devices = browser.current();
    co_await browser.dispose();
    if (!finished)
        throw Interrupted();
    co_return devices;
}

PeerMatch matchPeers(const QList<LkDevice> &devices, const QString &query)
{
    for (const LkDevice &device : devices) {
        if (device.id.compare(query, Qt::CaseInsensitive) == 0)
            return {{device}};
    }
    for (const auto sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        PeerMatch match;
        for (const LkDevice &device : devices) {
            if (device.displayName.compare(query, sensitivity) == 0)
                match.devices.append(device);
        }
        if (!match.devices.isEmpty())
            return match;
    }
    return {};
}

QCommandLineOption interfaceOption()
{
    return QCommandLineOption(QStringLiteral("interface"),
                              QStringLiteral("Use only this network interface for discovery (repeatable; "
                                             "default: every one but loopback)."),
                              QStringLiteral("NAME"));
}

QStringList chosenInterfaces(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : parser.values(option)) {
        if (!QNetworkInterface::interfaceFromName(name).isValid())
            throw Error(QStringLiteral("no network interface named \"%1\"").arg(name));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

DnsSd::Options discoveryOptions(const QStringList &interfaces)
{
    DnsSd::Options options = DnsSd::Options::fromEnvironment();
    if (!interfaces.isEmpty())
        options.interfaces = interfaces;
    return options;
}

QCoro::Task<LkDevice> lookUpPeer(QString ownId, QString query, std::chrono::milliseconds timeout, Context context,
                                 QStringList interfaces)
{
    const auto seconds = QString::number(double(timeout.count()) / 1000.0);
    if (query.isEmpty()) {
        auto browsing = browsePeers(ownId, timeout, context, {}, {}, interfaces);
        const QList<LkDevice> devices = co_await std::move(browsing);
        if (devices.isEmpty())
            throw Error(QStringLiteral("no device found on the network within %1 s").arg(seconds));
        if (devices.size() > 1)
            throw Error(QStringLiteral("%1 devices found; choose one with --to:\n%2").arg(devices.size()).arg(listing(devices)));
        co_return devices.first();
    }
    // An id names one peer: done as soon as it shows. A name may be shared: wait a little
    // for namesakes, so the choice does not depend on who answered first.
    const bool byId = !QUuid::fromString(query).isNull();
    const std::function<bool(const QList<LkDevice> &)> named = [&](const QList<LkDevice> &list) {
        return !matchPeers(list, query).devices.isEmpty();
    };
    auto browsing = browsePeers(ownId, timeout, context, named, byId ? std::chrono::milliseconds(0) : kNameSettle,
                                interfaces);
    const QList<LkDevice> devices = co_await std::move(browsing);
    const PeerMatch match = matchPeers(devices, query);
    if (match.devices.isEmpty()) {
        if (devices.isEmpty())
            throw Error(QStringLiteral("no device named \"%1\" found: no device answered within %2 s").arg(query, seconds));
        throw Error(QStringLiteral("no device named \"%1\" found; found:\n%2").arg(query, listing(devices)));
    }
    if (match.devices.size() > 1)
        throw Error(QStringLiteral("%1 devices are named \"%2\"; choose one by its id with --to:\n%3")
                        .arg(match.devices.size())
                        .arg(query, listing(match.devices)));
    co_return match.devices.first();
}

} // namespace lk::cli
