#include "cli/receive_report.h"
#include "cli/file_count.h"
#include "core/formatting.h"

namespace lk::cli {

namespace {
QString filesText(const TransferSession &session)
{
    return QStringLiteral("%1 (%2)").arg(fileCount(session.files.size()), formatBytes(session.totalBytes()));
}

// Where each saved file of the session is, one indented line each, in the order of the offer.
QString savedLines(const TransferSession &session)
{
    QString text;
    for (const FileEntry &file : session.files) {
        const auto path = session.savedPaths.constFind(file.id);
        if (path != session.savedPaths.constEnd())
            text += QStringLiteral("\n  ") + visibleControls(*path);
    }
    return text;
}
} // namespace

ReceiveReport::ReceiveReport(Console &console, TransfersNotifier &transfers, const Clock &clock, QObject *parent)
    : QObject(parent), _console(console), _transfers(transfers), _clock(clock),
      _statusLine(clock, RedrawThrottle::kStatusLineMs)
{
    connect(&_transfers, &Notifier::stateChanged, this, &ReceiveReport::_onChanged);
}

void ReceiveReport::_onChanged()
{
    _transfers.forEachChange([this](const TransferSession &s) { _onStatus(s); },
                             [this](const TransferSession &s) { _onProgress(s); });
}

void ReceiveReport::_onStatus(const TransferSession &session)
{
    if (session.status != TransferStatus::inProgress) {
        _running.remove(session.sessionId);
        if (_shownSession == session.sessionId) {
            _console.clearStatus();
            _shownSession.clear();
        }
    }
    switch (session.status) {
    case TransferStatus::inProgress: {
        auto running = std::make_shared<Running>(_clock);
        running->plainLine.drawn();
        _running.insert(session.sessionId, running);
        _console.print(QStringLiteral("receiving %1 from %2").arg(filesText(session), visibleControls(session.peerName)));
        break;
    }
    case TransferStatus::completed: {
        _console.print(QStringLiteral("received %1 from %2").arg(filesText(session), visibleControls(session.peerName))
                       + savedLines(session));
        break;
    }
    case TransferStatus::failed:
        // What arrived whole before the failure stays, and is said.
        _console.print(QStringLiteral("failed: %1 from %2").arg(filesText(session), visibleControls(session.peerName))
                       + savedLines(session));
        break;
    case TransferStatus::cancelled:
        _console.print(QStringLiteral("cancelled by %1: %2").arg(visibleControls(session.peerName), filesText(session)));
        break;
    case TransferStatus::rejected:
        _console.print(QStringLiteral("declined %1 from %2").arg(filesText(session), visibleControls(session.peerName)));
        break;
    default:
        break;
    }
}

void ReceiveReport::_onProgress(const TransferSession &session)
{
    const auto running = _running.value(session.sessionId);
    if (!running)
        return;
    if (_console.outIsTerminal()) {
        if (!_statusLine.due())
            return;
    } else if (!running->plainLine.due()) {
        return;
    }
    const qint64 done = session.transferredBytes, total = session.totalBytes();
    running->meter.record(done);
    const int percent = total > 0 ? int(qMin<qint64>(done, total) * 100 / total) : 100;
    QString text = QStringLiteral("receiving from %1: %2% %3 / %4")
                       .arg(visibleControls(session.peerName))
                       .arg(percent)
                       .arg(formatBytes(done), formatBytes(total));
    if (const QString speed = formatSpeed(running->meter.bytesPerSecond()); !speed.isEmpty())
        text += QStringLiteral("  ") + speed;
    if (const auto eta = running->meter.secondsLeft(qMax<qint64>(0, total - done)))
        text += QStringLiteral("  ETA ") + formatDuration(*eta);
    if (_console.outIsTerminal()) {
        _statusLine.drawn();
        _shownSession = session.sessionId;
        _console.setStatus(text);
    } else {
        running->plainLine.drawn();
        _console.print(text);
    }
}

} // namespace lk::cli
