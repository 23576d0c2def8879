#pragma once
// The exit statuses of `duzi`, shared by every command so scripts can rely on them.
namespace lk::cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,   // any failure without a status of its own
    kExitUsage = 2,     // the command line could not be understood
    kExitDeclined = 3,  // the peer's user declined the offer
    kExitCancelled = 4, // stopped by the user (Ctrl-C) before it was done
};

} // namespace lk::cli
