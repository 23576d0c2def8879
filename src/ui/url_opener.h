#pragma once
// Opens an address in the application the system associates with it (a web address in the
// default browser). One per QML engine; tests give it a handler in place of the system.
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>
#include <functional>

namespace lk {

class UrlOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A function(address) returning whether the address was opened; when set, it is asked
    // instead of the system. A handler that throws counts as the opener failing.
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    enum Result {
        Opened,  // the system (or handler) took the address
        Refused, // the system answered that it could not open it
        Invalid, // the address is not a URL, or the opener itself failed
    };
    Q_ENUM(Result)

    using SystemOpener = std::function<bool(const QUrl &)>;
    // By default the desktop's own opener.
    explicit UrlOpener(QObject *parent = nullptr);
    explicit UrlOpener(SystemOpener system, QObject *parent = nullptr);

    QJSValue handler() const { return _handler; }
    void setHandler(const QJSValue &handler);

    Q_INVOKABLE lk::UrlOpener::Result open(const QString &address);
    // The address as the opener receives it (scheme and host in their normal form); empty
    // when it is not a URL.
    Q_INVOKABLE QString normalized(const QString &address) const;

Q_SIGNALS:
    void handlerChanged();

private:
    static QUrl _parse(const QString &address);

    SystemOpener _system;
    QJSValue _handler;
};

} // namespace lk
