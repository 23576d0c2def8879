#include "cli/receive_report.h"
#include "core/formatting.h"

namespace lk::cli {

namespace {
constexpr qint64 kRedrawMs = 100;
constexpr qint64 kPlainLineMs = 5000;

QString filesText(const TransferSession &session)
{
    const qsizetype count = session.files.size();
    return QStringLiteral("%1 %2 (%3)")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"), formatBytes(session.totalBytes()));
}
} // namespace

ReceiveReport::ReceiveReport(Console &console, TransfersNotifier &transfers) : _console(console), _transfers(transfers)
{
}

void ReceiveReport::onSession(const TransferSession &session)
{
    _transfers.upsert(session);
    const bool ended = session.status != TransferStatus::inProgress;
    if (ended) {
        _progress.forget(session.sessionId);
        _running.remove(session.sessionId);
        if (_shownSession == session.sessionId) {
            _console.clearStatus();
            _shownSession.clear();
        }
    }
    switch (session.status) {
    case TransferStatus::inProgress:
        _running.insert(session.sessionId, std::make_shared<Running>());
        _running.value(session.sessionId)->sincePlain.start();
        _console.print(QStringLiteral("receiving %1 from %2").arg(filesText(session), session.peerName));
        break;
    case TransferStatus::completed: {
        QString text = QStringLiteral("received %1 from %2").arg(filesText(session), session.peerName);
        // In the order of the offer, as the sender listed them.
        for (const FileEntry &file : session.files) {
            const auto path = session.savedPaths.constFind(file.id);
            if (path != session.savedPaths.constEnd()) {
                text += QStringLiteral("\n  ") + *path;
            }
        }
        _console.print(text);
        break;
    }
    case TransferStatus::cancelled:
        _console.print(QStringLiteral("cancelled by %1: %2").arg(session.peerName, filesText(session)));
        break;
    case TransferStatus::rejected:
        _console.print(QStringLiteral("declined %1 from %2").arg(filesText(session), session.peerName));
        break;
    default:
        break;
    }
}

void ReceiveReport::onProgress(const QString &sessionId, const QString &fileId, qint64 fileBytes, qint64)
{
    _transfers.updateProgress(sessionId, _progress.report(sessionId, fileId, fileBytes));
    const auto running = _running.value(sessionId);
    if (!running)
        return;
    if (_console.outIsTerminal()) {
        if (_sinceDraw.isValid() && _sinceDraw.elapsed() < kRedrawMs)
            return;
    } else if (running->sincePlain.elapsed() < kPlainLineMs) {
        return;
    }
    for (const TransferSession &session : _transfers.state()) {
        if (session.sessionId == sessionId) {
            _show(session, *running);
            break;
        }
    }
}

void ReceiveReport::_show(const TransferSession &session, Running &running)
{
    const qint64 done = session.transferredBytes, total = session.totalBytes();
    running.meter.record(done);
    const int percent = total > 0 ? int(qMin<qint64>(done, total) * 100 / total) : 100;
    QString text = QStringLiteral("receiving from %1: %2% %3 / %4")
                       .arg(session.peerName)
                       .arg(percent)
                       .arg(formatBytes(done), formatBytes(total));
    if (const QString speed = formatSpeed(running.meter.bytesPerSecond()); !speed.isEmpty())
        text += QStringLiteral("  ") + speed;
    if (const auto eta = running.meter.secondsLeft(qMax<qint64>(0, total - done)))
        text += QStringLiteral("  ETA ") + formatDuration(*eta);
    if (_console.outIsTerminal()) {
        _sinceDraw.start();
        _shownSession = session.sessionId;
        _console.setStatus(text);
    } else {
        running.sincePlain.start();
        _console.print(text);
    }
}

} // namespace lk::cli
