#pragma once
// The network choices of the settings page: which interfaces discovery uses ("All", or a
// set of the machine's), and whether this device announces itself. Both are kept in the
// preferences and applied at once to the running discovery and announcement. A
// LARKSPIRE_INTERFACES setting in the environment overrides the stored choice.
#include "core/preferences.h"
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace lk {

class Advertiser;
class DnsSd;

class NetworkSettings : public QObject {
    Q_OBJECT
    // Empty: all interfaces.
    Q_PROPERTY(QStringList interfaces READ interfaces NOTIFY interfacesChanged)
    // The environment decides the interfaces; the choice is shown but cannot change.
    Q_PROPERTY(bool interfacesFromEnvironment READ interfacesFromEnvironment CONSTANT)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    static inline const QString kInterfacesKey = QStringLiteral("lk.discovery_interfaces");
    static inline const QString kVisibleKey = QStringLiteral("lk.visible_to_others");

    // `environment`: the interfaces LARKSPIRE_INTERFACES names (empty when unset).
    NetworkSettings(Preferences &preferences, QStringList environment, std::function<DnsSd &()> dnsSd,
                    QObject *parent = nullptr);

    QStringList interfaces() const { return _interfaces; }
    bool interfacesFromEnvironment() const { return !_environment.isEmpty(); }
    // What discovery is to use: the environment's names, else the stored choice.
    QStringList effectiveInterfaces() const { return _environment.isEmpty() ? _interfaces : _environment; }
    bool visible() const { return _visible; }

    // Stores the choice and applies it (unless the environment decides).
    Q_INVOKABLE void setInterfaces(const QStringList &names);
    // Stores the switch and starts or stops the announcement at once.
    Q_INVOKABLE void setVisible(bool visible);

    // Every IPv4 address of this machine but loopback: maps with "interface" and "address".
    Q_INVOKABLE QVariantList addresses() const;
    // The names of this machine's interfaces that can carry discovery, sorted.
    Q_INVOKABLE QStringList availableInterfaces() const;

    // The running announcement, while the server runs (null otherwise).
    void setAdvertiser(std::shared_ptr<Advertiser> advertiser);

Q_SIGNALS:
    void interfacesChanged();
    void visibleChanged();

private:
    QCoro::Task<void> _applyVisible();

    Preferences &_preferences;
    QStringList _environment;
    std::function<DnsSd &()> _dnsSd;
    QStringList _interfaces;
    bool _visible = true;
    std::shared_ptr<Advertiser> _advertiser;
    bool _applying = false;
    bool _applyAgain = false;
};

} // namespace lk
