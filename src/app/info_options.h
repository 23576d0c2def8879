#pragma once
// --help and --version, answered before any GUI object exists so that they work without a
// display (over ssh, in a package check). Every other argument, Qt's own options included,
// is left to QGuiApplication.
#include <optional>

namespace lk {

// The exit status when an argument asked for information and it was printed; nothing when
// the application should start.
std::optional<int> answerInfoOptions(int argc, char *argv[]);

// --background (as the login entry starts it): no window at start when the user keeps the
// application running in the background.
bool asksToStartInBackground(int argc, char *argv[]);

} // namespace lk
