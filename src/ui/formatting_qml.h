#pragma once
// Text formatting for QML: the same functions the core uses, so sizes read alike on every page.
// In QML: Format.bytes(file.size).
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lk {

class FormattingQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Format)
    QML_SINGLETON

public:
    explicit FormattingQml(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString bytes(qint64 bytes) const;
};

} // namespace lk
