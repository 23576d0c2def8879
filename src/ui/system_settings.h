#pragma once
// The system's settings page of this application, for screens that ask the user to grant
// something there. Desktop systems guard discovery with no runtime permission and have no
// such page, so opening it reports false and does nothing.
#include <QObject>
#include <QtQml/qqml.h>

namespace lk {

class SystemSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // True when the settings page was opened.
    Q_INVOKABLE bool openAppSettings();
};

} // namespace lk
