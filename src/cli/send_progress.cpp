#include "cli/send_progress.h"
#include "core/formatting.h"

namespace lk::cli {

namespace {
constexpr int kBarWidth = 20;

QString percent(qint64 done, qint64 total)
{
    const int value = total > 0 ? int(done * 100 / total) : 100;
    return QStringLiteral("%1%").arg(value, 3);
}
} // namespace

SendProgress::SendProgress(Console &console, QList<File> files, const Clock &clock)
    : _console(console), _files(std::move(files)), _done(_files.size(), false), _meter(clock),
      _statusLine(clock, RedrawThrottle::kStatusLineMs), _plainLine(clock, RedrawThrottle::kPlainLineMs)
{
    for (const File &file : _files)
        _totalBytes += file.size;
}

void SendProgress::_startFile(qint64 length)
{
    int next = _current + 1;
    for (int i = next; i < _files.size(); ++i) {
        if (_files.at(i).size == length) {
            next = i;
            break;
        }
    }
    // Files stepped over sent no progress: empty ones are done; any other got no token.
    for (int i = _current + 1; i < next && i < _files.size(); ++i) {
        if (_files.at(i).size == 0)
            _fileDone(i);
    }
    if (_current >= 0 && _current < _files.size())
        _bytesBefore += _files.at(_current).size;
    _current = next;
    _sent = 0;
    _length = length;
    _plainLine.drawn();
}

void SendProgress::_fileDone(int index)
{
    if (index < 0 || index >= _files.size() || _done.at(index))
        return;
    _done[index] = true;
    const File &file = _files.at(index);
    _console.print(QStringLiteral("sent %1 (%2)").arg(file.name, formatBytes(file.size)));
}

void SendProgress::report(const QString &fileId, qint64 sent, qint64 length)
{
    if (fileId != _currentId) {
        _currentId = fileId;
        _startFile(length);
    }
    _sent = sent;
    _length = length;
    const bool complete = sent >= length;
    if (_console.outIsTerminal()) {
        if (complete || _statusLine.due())
            _draw();
    } else if (!complete && _plainLine.due()) {
        _meter.record(_bytesBefore + _sent);
        _printPlain();
        _plainLine.drawn();
    }
    if (complete) {
        _meter.record(_bytesBefore + _sent);
        _fileDone(_current);
    }
}

void SendProgress::_draw()
{
    _statusLine.drawn();
    const qint64 doneBytes = _bytesBefore + _sent;
    _meter.record(doneBytes);
    const QString name = _current < _files.size() ? _files.at(_current).name : QString();
    const auto eta = _meter.secondsLeft(qMax<qint64>(0, _totalBytes - doneBytes));

    QString rest = QStringLiteral("  %1 / %2").arg(formatBytes(_sent), formatBytes(_length));
    if (const QString speed = formatSpeed(_meter.bytesPerSecond()); !speed.isEmpty())
        rest += QStringLiteral("  ") + speed;
    rest += QStringLiteral("  ETA ") + (eta ? formatDuration(*eta) : QStringLiteral("--:--"));

    QString prefix;
    if (_files.size() > 1)
        prefix = QStringLiteral("[%1/%2] ").arg(_current + 1).arg(_files.size());
    const QString pct = QLatin1Char(' ') + percent(_sent, _length);
    const int columns = _console.columns() - 1;
    // The bar goes first when the line gets too narrow for the name.
    const int barRoom = kBarWidth + 3;
    if (columns - int(prefix.size() + name.size() + pct.size() + rest.size()) >= barRoom) {
        const int filled = _length > 0 ? int(_sent * kBarWidth / _length) : kBarWidth;
        rest = pct + QStringLiteral(" [%1%2]").arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-'))) + rest;
    } else {
        rest = pct + rest;
    }
    const int room = qMax(8, columns - int(rest.size()) - int(prefix.size()));
    QString shown = name;
    if (shown.size() > room)
        shown = shown.left(room - 1) + QChar(0x2026);
    _console.setStatus(prefix + shown + rest);
}

void SendProgress::_printPlain()
{
    const QString name = _current < _files.size() ? _files.at(_current).name : QString();
    QString line = QStringLiteral("sending %1: %2 of %3").arg(name, percent(_sent, _length).trimmed(), formatBytes(_length));
    if (const QString speed = formatSpeed(_meter.bytesPerSecond()); !speed.isEmpty())
        line += QStringLiteral(", ") + speed;
    if (const auto eta = _meter.secondsLeft(qMax<qint64>(0, _totalBytes - _bytesBefore - _sent)))
        line += QStringLiteral(", %1 left").arg(formatDuration(*eta));
    _console.print(line);
}

void SendProgress::finish(bool success)
{
    _console.clearStatus();
    if (!success)
        return;
    for (int i = 0; i < _files.size(); ++i) {
        if (_files.at(i).size == 0)
            _fileDone(i);
    }
}

} // namespace lk::cli
