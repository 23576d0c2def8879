#pragma once
// Reads standard input line by line without blocking the event loop, so transfers keep
// running while `duzi receive` waits for the user's answer to an offer.
#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace lk::cli {

class LineReader : public QObject {
    Q_OBJECT
public:
    explicit LineReader(int fd = 0, QObject *parent = nullptr);

Q_SIGNALS:
    void lineRead(const QString &line);
    // Standard input was closed (or failed); no more lines come.
    void ended();

private:
    void _read();

    int _fd;
    std::unique_ptr<QSocketNotifier> _notifier;
    QByteArray _buffer;
};

} // namespace lk::cli
