#pragma once
// A discovery peer driven over stdin/stdout, so a test can run it as a child process
// in another network namespace (a test executable re-runs itself with "--peer").
// Commands, one per line:
//   advertise <id> <port> <name...>  starts an advertiser (replacing the running one)
//                                    and prints "announced <wire name>"
//   stop                             stops it (goodbye) and prints "stopped"
//   browse <own id>                  starts a browser; prints "list <json>" per list
//   quit                             leaves
// The facility reads LARKSPIRE_INTERFACES and the TTL settings from the environment.
#include <QStringList>

namespace lk::test {

int runDiscoveryPeer();

} // namespace lk::test
