#pragma once
// Finding peers on the local network for a while: the list of `duzi devices`, and the
// peer that `duzi send --to NAME|ID` means.
#include "cli/command_line.h"
#include "core/protocol.h"
#include "discovery/dns_sd.h"
#include <QList>
#include <chrono>
#include <functional>
#include <qcorotask.h>

namespace lk::cli {

// Browses for `timeout` and gives the peers found, this device (`ownId`) left out. When
// `enough` is given and says yes to a published list, browsing ends `settle` later.
// Throws Interrupted on Ctrl-C, and the discovery's failure when it cannot start.
QCoro::Task<QList<LkDevice>> browsePeers(QString ownId, std::chrono::milliseconds timeout, Context context,
                                         std::function<bool(const QList<LkDevice> &)> enough = {},
                                         std::chrono::milliseconds settle = {}, QStringList interfaces = {});

// The --interface option (repeatable) of the commands that use the network.
QCommandLineOption interfaceOption();
// The names given with --interface, checked against the machine's interfaces: throws
// lk::Error naming the first unknown one. Empty when none was given.
QStringList chosenInterfaces(const QCommandLineParser &parser, const QCommandLineOption &option);
// The discovery settings of a command: the environment's, with `interfaces` (when any)
// in place of LARKSPIRE_INTERFACES.
DnsSd::Options discoveryOptions(const QStringList &interfaces);

struct PeerMatch {
    QList<LkDevice> devices; // exactly one when the query names one peer
};
// The peers `query` names: the one with that id, else those with exactly that name,
// else those whose name matches it ignoring letter case.
PeerMatch matchPeers(const QList<LkDevice> &devices, const QString &query);

// Browses until `query` names exactly one peer (an id ends it at once; a name after a
// short wait for namesakes) and gives that peer. An empty query means the only peer
// found. Throws lk::Error with a message naming the cause when none or several match.
QCoro::Task<LkDevice> lookUpPeer(QString ownId, QString query, std::chrono::milliseconds timeout, Context context,
                                 QStringList interfaces = {});

} // namespace lk::cli
