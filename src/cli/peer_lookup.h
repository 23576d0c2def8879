#pragma once
// Finding peers on the local network for a while: the list of `duzi devices`, and the
// peer that `duzi send --to NAME|ID` means.
#include "cli/command_line.h"
#include "core/protocol.h"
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
                                         std::chrono::milliseconds settle = {});

struct PeerMatch {
    QList<LkDevice> devices; // exactly one when the query names one peer
};
// The peers `query` names: the one with that id, else those with exactly that name,
// else those whose name matches it ignoring letter case.
PeerMatch matchPeers(const QList<LkDevice> &devices, const QString &query);

// Browses until `query` names exactly one peer (an id ends it at once; a name after a
// short wait for namesakes) and gives that peer. An empty query means the only peer
// found. Throws lk::Error with a message naming the cause when none or several match.
QCoro::Task<LkDevice> lookUpPeer(QString ownId, QString query, std::chrono::milliseconds timeout, Context context);

} // namespace lk::cli
