#pragma once
// The command-line front end's own identity: its own device id and name, kept in a store
// of its own (not the desktop application's), so both can run on one machine and see each
// other as two devices. A name given for one run is used for that run and not stored.
#include "core/identity.h"
#include "core/preferences.h"
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace lk::cli {

class CliIdentity {
public:
    // The store: "identity.ini" in the per-user configuration folder of `duzi`.
    static QString storePath();
    // The history of finished transfers, beside the store: "history.json".
    static QString historyPath();
    // The name used while none is stored: the computer's name with a suffix telling it
    // apart from the desktop application on the same computer.
    static QString defaultName();

    // Loads (creating the id on first use); `nameForRun` replaces the name for this run.
    // Throws lk::Error when the store cannot be used.
    static QCoro::Task<std::unique_ptr<CliIdentity>> load(std::optional<QString> nameForRun = std::nullopt);

    const std::shared_ptr<Identity> &identity() const { return _identity; }
    Preferences &preferences() const { return *_preferences; }

private:
    std::unique_ptr<Preferences> _preferences;
    std::shared_ptr<Identity> _identity;
};

} // namespace lk::cli
