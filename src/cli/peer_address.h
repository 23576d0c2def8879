#pragma once
// A peer given on the command line as HOST:PORT ("192.168.1.20:53317", "[fe80::1]:53317",
// "nas.local:53317"), made into the peer record the send client and the info request use.
#include "core/protocol.h"
#include <QString>
#include <optional>

namespace lk::cli {

// nullopt unless `text` is a non-empty host, a colon, and a port from 1 to 65535.
std::optional<LkDevice> parsePeerAddress(const QString &text);

} // namespace lk::cli
