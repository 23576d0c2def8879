#pragma once
// Everything `duzi` writes goes through here, so that a status line redrawn in place on a
// terminal (a progress bar) never mixes with the ordinary lines written around it: a line
// first clears the status line, then the status line is drawn again below it.
#include <QString>
#include <cstdio>

namespace lk::cli {

class Console {
public:
    Console(std::FILE *out = stdout, std::FILE *err = stderr);
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Standard output is a terminal: progress is redrawn in place instead of printed as lines.
    bool outIsTerminal() const { return _outTerminal; }
    // Standard input is a terminal: the user can be asked a question.
    bool inIsTerminal() const { return _inTerminal; }
    // Columns of the terminal on standard output; 80 when unknown.
    int columns() const;

    // One line on standard output.
    void print(const QString &line);
    // One line on standard error.
    void error(const QString &line);
    // A question on standard output, left open for the answer (no line break).
    void ask(const QString &question);
    // The answer to the question has been read (the terminal echoed its line break).
    void endQuestion();
    // Replaces the status line (terminal only; ignored otherwise). Cut to the width.
    void setStatus(const QString &text);
    // Removes the status line from the screen and forgets it.
    void clearStatus();

private:
    void _write(std::FILE *stream, const QByteArray &bytes);
    void _eraseStatus();
    void _drawStatus();

    std::FILE *_out;
    std::FILE *_err;
    bool _outTerminal;
    bool _inTerminal;
    bool _errSharesTerminal;
    QString _status;
    bool _statusShown = false;
    bool _asking = false;
};

} // namespace lk::cli
