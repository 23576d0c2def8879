#include "discovery_peer.h"
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace lk::test {

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray listJson(const QList<LkDevice> &devices)
{
    QJsonArray list;
    for (const auto &d : devices) {
        list.append(QJsonObject{{QStringLiteral("id"), d.id},
                                {QStringLiteral("displayName"), d.displayName},
                                {QStringLiteral("kind"), d.kindName()},
                                {QStringLiteral("address"), d.address},
                                {QStringLiteral("port"), d.port},
                                {QStringLiteral("platform"), d.platformText()},
                                {QStringLiteral("version"), d.protocolVersion}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

struct Peer {
    DnsSd dnsSd;
    std::shared_ptr<Identity> identity;
    std::unique_ptr<Advertiser> advertiser;
    std::unique_ptr<Browser> browser;
    QByteArray pending;

    QCoro::Task<void> handle(QByteArray line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        const QByteArray command = words.value(0);
        try {
            if (command == "advertise" && words.size() >= 4) {
                if (advertiser)
                    co_await advertiser->stop();
                const QString name = QString::fromUtf8(line.trimmed().split(' ').mid(3).join(' '));
                identity = std::make_shared<Identity>(QString::fromUtf8(words[1]), name, nullptr);
                advertiser = std::make_unique<Advertiser>(identity, words[2].toInt(), dnsSd);
                co_await advertiser->start();
                const auto *running = advertiser->runningAnnouncement();
                say("announced " + (running ? running->announcedName().toUtf8() : QByteArray()));
            } else if (command == "stop") {
                if (advertiser)
                    co_await advertiser->stop();
                say("stopped");
            } else if (command == "browse" && words.size() >= 2) {
                browser = std::make_unique<Browser>(QString::fromUtf8(words[1]), dnsSd);
                QObject::connect(browser.get(), &Browser::listPublished,
                                 [](const QList<LkDevice> &devices) { say("list " + listJson(devices)); });
                co_await browser->start();
            } else if (command == "quit") {
                if (browser)
                    co_await browser->dispose();
                if (advertiser)
                    co_await advertiser->stop();
                QCoreApplication::exit(0);
            }
        } catch (const std::exception &e) {
            say(QByteArray("error ") + e.what());
        }
    }
};

} // namespace

int runDiscoveryPeer()
{
    Peer peer;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The test went away: leave without a goodbye, as a crash would.
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        peer.pending.append(buffer, int(n));
        qsizetype end;
        while ((end = peer.pending.indexOf('\n')) >= 0) {
            const QByteArray line = peer.pending.left(end);
            peer.pending.remove(0, end + 1);
            peer.handle(line);
        }
    });
    say("ready");
    return QCoreApplication::exec();
}

} // namespace lk::test
