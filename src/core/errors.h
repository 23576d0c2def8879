#pragma once
// The typed failures the system expects, and the way any failure becomes the text a
// screen shows. Everything else is passed on unchanged as whatever it was thrown as.
#include <QString>
#include <exception>
#include <stdexcept>

namespace lk {

// Base of every failure this code throws on purpose; `text()` is what screens append
// to their localized prefix.
class Error : public std::exception {
public:
    explicit Error(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString &message() const { return _message; }
    virtual QString text() const { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// A programming or lifecycle error (a value asked for before it exists).
class StateError : public Error {
public:
    using Error::Error;
};

// A document that does not have the members or types a reader requires.
class FormatError : public Error {
public:
    using Error::Error;
};

// The file system refused something (open, stat, read, write).
class FileSystemError : public Error {
public:
    using Error::Error;
};

// The text of any failure, for display: an lk::Error by its text, a standard exception
// by what(), anything else by a generic description.
QString errorText(std::exception_ptr error);
QString errorText(const std::exception &error);

} // namespace lk
