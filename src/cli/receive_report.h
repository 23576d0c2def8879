#pragma once
// What `duzi receive` tells about transfers: the receive server's session and progress
// reports go into the transfers store (the per-file counts summed per session), and every
// new state of a transfer is printed: a line when it starts, completes (with the saved
// paths), is cancelled or is declined, and its progress in between (redrawn in place on a
// terminal, a plain line every few seconds otherwise).
#include "cli/console.h"
#include "cli/rate_meter.h"
#include "core/models.h"
#include <QElapsedTimer>
#include <QHash>
#include <memory>

namespace lk::cli {

class ReceiveReport {
public:
    ReceiveReport(Console &console, TransfersNotifier &transfers);

    // The receive server's session callback.
    void onSession(const TransferSession &session);
    // The receive server's progress callback.
    void onProgress(const QString &sessionId, const QString &fileId, qint64 fileBytes, qint64 fileSize);

private:
    struct Running {
        RateMeter meter;
        QElapsedTimer sincePlain;
    };
    void _show(const TransferSession &session, Running &running);

    Console &_console;
    TransfersNotifier &_transfers;
    SessionProgress _progress;
    QHash<QString, std::shared_ptr<Running>> _running;
    QElapsedTimer _sinceDraw;
    QString _shownSession;
};

} // namespace lk::cli
