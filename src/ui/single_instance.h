#pragma once
// One running copy of the desktop application per user session. The first copy owns the
// application's id as a name on the session bus and answers the Freedesktop
// org.freedesktop.Application interface; a later copy asks it to come to the front
// (Activate) and ends before it starts a server or an advertiser of its own.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWindow;

namespace lk {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        first,   // this copy runs; activationRequested() tells of later launches
        another, // a copy already runs and was asked to come forward: end now
        noBus,   // no session bus to agree on: this copy runs on its own
    };

    SingleInstance(QString applicationId, QDBusConnection bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Registers the name or, when it is taken, activates its owner. Call once.
    Role claim();

    // The object path the Freedesktop interface lives at for `applicationId`.
    static QString objectPathFor(const QString &applicationId);
    // Shows `window` (restored when minimised), raises it and asks for the focus.
    static void bringToFront(QWindow &window);

Q_SIGNALS:
    // Another launch asked this copy to come to the front.
    void activationRequested();

private:
    QString _id;
    QDBusConnection _bus;
    bool _registered = false;
};

} // namespace lk
