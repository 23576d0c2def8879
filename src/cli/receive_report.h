#pragma once
// What `duzi receive` tells about transfers, read from the transfers store as the
// transfers page reads it: a line when a transfer starts, completes (with the saved
// paths), is cancelled or is declined, and its progress in between (redrawn in place on a
// terminal, a plain line every few seconds otherwise).
#include "cli/console.h"
#include "cli/rate_meter.h"
#include "transfer/transfers_notifier.h"
#include "cli/redraw_throttle.h"
#include <QHash>
#include <QObject>
#include <memory>

namespace lk::cli {

class ReceiveReport : public QObject {
    Q_OBJECT
public:
    ReceiveReport(Console &console, TransfersNotifier &transfers, const Clock &clock, QObject *parent = nullptr);

private:
    struct Running {
        explicit Running(const Clock &clock) : meter(clock), plainLine(clock, RedrawThrottle::kPlainLineMs) {}
        RateMeter meter;
        RedrawThrottle plainLine;
    };
    void _onChanged();
    void _onStatus(const TransferSession &session);
    void _onProgress(const TransferSession &session);

    Console &_console;
    TransfersNotifier &_transfers;
    QHash<QString, std::shared_ptr<Running>> _running;
    const Clock &_clock;
    RedrawThrottle _statusLine;
    QString _shownSession;
};

} // namespace lk::cli
