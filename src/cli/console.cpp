#include "cli/console.h"
#include <sys/ioctl.h>
#include <unistd.h>

namespace lk::cli {

namespace {
const QByteArray kEraseLine = QByteArrayLiteral("\r\033[K");
}

Console::Console(std::FILE *out, std::FILE *err)
    : _out(out), _err(err), _outTerminal(::isatty(::fileno(out)) == 1), _inTerminal(::isatty(STDIN_FILENO) == 1),
      _errSharesTerminal(_outTerminal && ::isatty(::fileno(err)) == 1)
{
}

int Console::columns() const
{
    winsize size{};
    if (_outTerminal && ::ioctl(::fileno(_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void Console::_write(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Console::_eraseStatus()
{
    if (_statusShown) {
        _write(_out, kEraseLine);
        _statusShown = false;
    }
}

void Console::_drawStatus()
{
    if (!_outTerminal || _status.isEmpty() || _asking)
        return;
    // One column short of the width, so the cursor never wraps to a new line.
    const int width = qMax(10, columns() - 1);
    QString text = _status;
    if (text.size() > width)
        text.truncate(width);
    _write(_out, kEraseLine + text.toLocal8Bit());
    _statusShown = true;
}

void Console::print(const QString &line)
{
    _eraseStatus();
    _asking = false;
    _write(_out, (line + QLatin1Char('\n')).toLocal8Bit());
    _drawStatus();
}

void Console::error(const QString &line)
{
    if (_errSharesTerminal)
        _eraseStatus();
    _write(_err, (line + QLatin1Char('\n')).toLocal8Bit());
    if (_errSharesTerminal)
        _drawStatus();
}

void Console::ask(const QString &question)
{
    _eraseStatus();
    _asking = true;
    _write(_out, question.toLocal8Bit());
}

void Console::endQuestion()
{
    _asking = false;
    _drawStatus();
}

void Console::setStatus(const QString &text)
{
    if (!_outTerminal)
        return;
    _status = text;
    _drawStatus();
}

void Console::clearStatus()
{
    _status.clear();
    if (!_asking)
        _eraseStatus();
}

} // namespace lk::cli
