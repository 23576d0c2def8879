#pragma once
// Peers the user reached by address, kept in the preferences until removed, so a peer
// that discovery cannot see (multicast blocked) stays one tap away. While the home page
// shows, each is asked for its device-info document every 10 seconds, all at once and
// each with a short limit, and marked unreachable when it does not answer as itself.
// When discovery finds the same device id, discovery's entry is the one shown and the
// remembered entry takes on its address.
#include "core/clock.h"
#include "core/preferences.h"
#include "core/protocol.h"
#include <QList>
#include <QObject>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <qcorotask.h>

namespace lk {

class RememberedDevices : public QObject {
    Q_OBJECT
    // One map per remembered device, in the order added: "device" (LkDevice),
    // "reachable" (false only after a check that failed).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
public:
    static inline const QString kKey = QStringLiteral("lk.remembered_devices");
    static constexpr std::chrono::milliseconds kCheckInterval{10'000};
    static constexpr std::chrono::milliseconds kCheckLimit{3'000};

    // Asks `endpoint` for its device: the info document's device, or throws.
    using Probe = std::function<QCoro::Task<LkDevice>(QString host, int port, std::chrono::milliseconds limit)>;

    // Reads the stored list; an entry that cannot be read is skipped.
    RememberedDevices(Preferences &preferences, Clock &clock, Probe probe, QObject *parent = nullptr);

    struct Entry {
        LkDevice device;
        bool reachable = true;
    };
    const QList<Entry> &list() const { return _entries; }
    QVariantList entries() const;

    // Adds or updates (same id) and stores.
    void remember(const LkDevice &device);
    Q_INVOKABLE void forget(const QString &id);
    // Checks now and then every kCheckInterval while on; off stops the checks.
    Q_INVOKABLE void setChecking(bool on);
    bool isChecking() const { return _checking; }
    // Discovery's current list: remembered devices it holds take on its address and port.
    void follow(const QList<LkDevice> &discovered);
    // `discovered` followed by every remembered device it does not hold, each as a map:
    // "device", "remembered" (bool), "reachable" (bool).
    Q_INVOKABLE QVariantList merged(const QVariantList &discovered) const;

    // One round of checks; completes when every answer or limit is in.
    QCoro::Task<void> checkAll();

Q_SIGNALS:
    void changed();

private:
    void _load();
    void _store();
    void _scheduleNext();
    QCoro::Task<void> _checkOne(LkDevice device, int round);

    Preferences &_preferences;
    Clock &_clock;
    Probe _probe;
    QList<Entry> _entries;
    ClockTimer _timer;
    bool _checking = false;
    int _round = 0;
};

} // namespace lk
