#include "app/info_options.h"
#include "core/build_info.h"
#include <QTextStream>
#include <string_view>

namespace lk {

std::optional<int> answerInfoOptions(int argc, char *argv[])
{
    QTextStream out(stdout);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "-v" || argument == "--version") {
            out << "larkspire-duzi " << appVersion() << '\n';
            return 0;
        }
        if (argument == "-h" || argument == "--help") {
            out << "Usage: larkspire-duzi [options]\n"
                   "Send files to nearby devices on the local network.\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help     Show this help and exit.\n"
                   "  -v, --version  Show the version and exit.\n"
                   "  --background   Start in the system tray, without a window, when\n"
                   "                 \"Keep running in the background\" is on.\n"
                   "\n"
                   "Qt's own options (-platform, -style, ...) are accepted as well.\n";
            return 0;
        }
    }
    return std::nullopt;
}

bool asksToStartInBackground(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--background")
            return true;
    }
    return false;
}

} // namespace lk
