#include "ui/url_opener.h"
#include "core/logging.h"
#include <QDesktopServices>


namespace lk {

UrlOpener::UrlOpener(QObject *parent)
    : UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); }, parent)
{
}

UrlOpener::UrlOpener(SystemOpener system, QObject *parent) : QObject(parent), _system(std::move(system)) {}

void UrlOpener::setHandler(const QJSValue &handler)
{
    _handler = handler;
    Q_EMIT handlerChanged();
}

QUrl UrlOpener::_parse(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !url.isValid())
        return QUrl();
    return url;
}

QString UrlOpener::normalized(const QString &address) const
{
    return _parse(address).toString();
}

UrlOpener::Result UrlOpener::open(const QString &address)
{
    const QUrl url = _parse(address);
    if (url.isEmpty())
        return Invalid;
    if (_handler.isCallable()) {
        const QJSValue answer = _handler.call({QJSValue(url.toString())});
        if (answer.isError()) {
            qCWarning(lcUi) << "URL handler failed:" << answer.toString();
            return Invalid;
        }
        return answer.toBool() ? Opened : Refused;
    }
    if (!_system)
        return Invalid;
    return _system(url) ? Opened : Refused;
}

} // namespace lk
