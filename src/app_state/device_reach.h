#pragma once
// Reaching a peer that discovery cannot see (multicast blocked, another subnet): the
// user types where it is, and its device-info document says who it is. A ".local" name
// is asked of the network with our own multicast DNS engine; any other name goes to
// the system's resolver.
#include "core/errors.h"
#include "core/protocol.h"
#include <QString>
#include <chrono>
#include <optional>
#include <qcorotask.h>

namespace lk {

class DnsSd;
class InterruptNotifier;

struct PeerEndpoint {
    QString host; // a dotted IPv4 address or a host name, as typed
    int port = kDefaultPort;

    bool isLocalName() const;
};

// "198.18.0.2", "nas", "nas.local" or "nas.example.org", each with an optional ":PORT"
// (1 to 65535; `defaultPort` without one). Surrounding blanks are ignored. nullopt for
// anything else, IPv6 included.
std::optional<PeerEndpoint> parsePeerEndpoint(const QString &text, int defaultPort = kDefaultPort);

// Why a peer could not be reached, as the user is told.
enum class ReachFailure {
    invalidAddress, // not an address or host name
    notFound,       // the name did not resolve
    timedOut,       // no answer within the limit
    refused,        // nothing listening, or a firewall said no
    notOurs,        // something answers there, but not with our device-info document
};

class ReachError : public Error {
public:
    ReachError(ReachFailure failure, QString message) : Error(std::move(message)), _failure(failure) {}
    ReachFailure failure() const { return _failure; }
    // "invalidAddress", "notFound", ... for the screens.
    QString failureName() const;

private:
    ReachFailure _failure;
};

// Fetches the device-info document at `endpoint` (an address or a name the system
// resolves) within `limit`, as the peer sent it; only its HTTP answer is checked. A body
// over 64 KiB is refused as not ours. `interrupts`, when given, abort it at once (the
// caller tells that apart by their count). Throws ReachError.
QCoro::Task<QByteArray> fetchInfoDocument(PeerEndpoint endpoint, std::chrono::milliseconds limit,
                                          InterruptNotifier *interrupts = nullptr);

// Resolves `endpoint` (a ".local" name through `dnsSd`, which may be null: then through
// the system) and fetches its device-info document, all within `limit`. The device
// gets the address actually used and the port asked. Throws ReachError.
QCoro::Task<LkDevice> reachDevice(PeerEndpoint endpoint, DnsSd *dnsSd, std::chrono::milliseconds limit);

} // namespace lk
