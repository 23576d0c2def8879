#include "ui/single_instance.h"
#include "core/logging.h"
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QWindow>

namespace lk {

namespace {

constexpr int kActivateTimeoutMs = 5000;

// The org.freedesktop.Application interface of the running copy.
class ApplicationInterface : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationInterface(SingleInstance *owner) : QObject(owner), _owner(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData)
        qCInfo(lcUi) << "another launch asked this window to come forward";
        Q_EMIT _owner->activationRequested();
    }
    // Opening files is not something the application does from a launch: coming forward is.
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(uris)
        Activate(platformData);
    }
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData)
    {
        Q_UNUSED(name)
        Q_UNUSED(parameter)
        Activate(platformData);
    }

private:
    SingleInstance *_owner;
};

} // namespace

SingleInstance::SingleInstance(QString applicationId, QDBusConnection bus, QObject *parent)
    : QObject(parent), _id(std::move(applicationId)), _bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    if (_registered) {
        _bus.unregisterObject(objectPathFor(_id));
        _bus.unregisterService(_id);
    }
}

QString SingleInstance::objectPathFor(const QString &applicationId)
{
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

SingleInstance::Role SingleInstance::claim()
{
    if (!_bus.isConnected() || !_bus.interface())
        return Role::noBus;
    const auto reply = _bus.interface()->registerService(_id, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        _registered = true;
        _bus.registerObject(objectPathFor(_id), new ApplicationInterface(this), QDBusConnection::ExportAllSlots);
        return Role::first;
    }
    if (!reply.isValid()) {
        // The bus refused to say: better two windows than none.
        qCWarning(lcUi) << "could not register" << _id << "on the session bus:" << reply.error().message();
        return Role::noBus;
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(_id, objectPathFor(_id),
                                                           QStringLiteral("org.freedesktop.Application"),
                                                           QStringLiteral("Activate"));
    QVariantMap platformData;
    // The launcher's startup token lets the running window take the focus.
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!token.isEmpty()) {
        platformData.insert(QStringLiteral("activation-token"), token);
        platformData.insert(QStringLiteral("desktop-startup-id"), token);
    }
    activate << platformData;
    const QDBusMessage answer = _bus.call(activate, QDBus::BlockWithGui, kActivateTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcUi) << "the running copy did not answer:" << answer.errorMessage();
    return Role::another;
}

void SingleInstance::bringToFront(QWindow &window)
{
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
    // Window managers that refuse the focus still show the user where to look.
    window.alert(0);
}

} // namespace lk

#include "single_instance.moc"
