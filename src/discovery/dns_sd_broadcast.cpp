#include "discovery/dns_sd_broadcast.h"
#include "discovery/dns_sd.h"
#include "discovery/dns_sd_rules.h"
#include "discovery/mdns/naming.h"
#include <qcorotimer.h>

namespace lk {

DnsSdBroadcast::DnsSdBroadcast(DnsSd &dnsSd, DnsSdService service) : _dnsSd(&dnsSd), _service(std::move(service))
{
    if (const auto type = normalizedServiceType(_service.type))
        _service.type = *type;
    else
        _typeError = QStringLiteral("Invalid service type: ") + _service.type;
    _service.attributes = cleanedAttributes(_service.attributes);
    _announcedName = mdns::labelText(mdns::instanceLabel(_service.name));
}

DnsSdBroadcast::~DnsSdBroadcast()
{
    _withdraw();
}

QCoro::Task<void> DnsSdBroadcast::prepare()
{
    DnsSd::_openFor(_dnsSd, _typeError);
    _prepared = true;
    co_return;
}

QCoro::Task<void> DnsSdBroadcast::start()
{
    if (_stopped)
        throw DnsSdError(QStringLiteral("This broadcast was stopped"));
    if (!_prepared)
        co_await prepare();
    if (_started)
        co_return;
    _started = true;
    if (const qint64 settle = _dnsSd->_settleDelay(); settle > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(settle));
        if (_stopped || !_dnsSd)
            co_return;
    }
    mdns::ServiceDefinition definition;
    definition.instanceName = _service.name;
    definition.type = serviceTypeName(_service.type);
    definition.port = quint16(_service.port);
    definition.txt = mdns::encodeTxt(_service.attributes);
    _announced = Completer<bool>::create();
    auto announced = _announced;
    _id = _dnsSd->_addService(this, definition);
    if (!_dnsSd->_hasInterfaces())
        announced->complete(true); // announced as soon as an interface comes up
    co_await announced->wait();
}

QCoro::Task<void> DnsSdBroadcast::stop()
{
    _withdraw();
    co_return;
}

void DnsSdBroadcast::_withdraw()
{
    if (_stopped)
        return;
    _stopped = true;
    if (_id && _dnsSd)
        _dnsSd->_removeService(_id);
    _id = 0;
    if (_announced)
        _announced->complete(false);
}

void DnsSdBroadcast::_registered()
{
    if (_announced)
        _announced->complete(true);
}

void DnsSdBroadcast::_renamed(const QString &name)
{
    _announcedName = name;
    QMetaObject::invokeMethod(this, [this, name] { Q_EMIT renamed(name); }, Qt::QueuedConnection);
}

} // namespace lk
