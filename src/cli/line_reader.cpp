#include "cli/line_reader.h"
#include <cerrno>
#include <unistd.h>

namespace lk::cli {

LineReader::LineReader(int fd, QObject *parent) : QObject(parent), _fd(fd)
{
    _notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &LineReader::_read);
}

void LineReader::_read()
{
    char bytes[4096];
    const ssize_t got = ::read(_fd, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        _notifier->setEnabled(false);
        Q_EMIT ended();
        return;
    }
    _buffer.append(bytes, got);
    qsizetype end;
    while ((end = _buffer.indexOf('\n')) >= 0) {
        const QByteArray line = _buffer.left(end);
        _buffer.remove(0, end + 1);
        Q_EMIT lineRead(QString::fromLocal8Bit(line).trimmed());
    }
}

} // namespace lk::cli
