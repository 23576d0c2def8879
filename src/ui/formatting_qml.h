#pragma once
// Text formatting for QML: the same functions the core uses, so sizes read alike on every page
// and a peer's text is shown the same way wherever it appears.
// In QML: Format.bytes(file.size), Format.peer(device.displayName).
#include "core/transfer_session.h"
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

    // Only for sizes that are known to be small: a size that passes through a JavaScript
    // number loses its low bits above 2^53 and turns negative at 2^63.
    Q_INVOKABLE QString bytes(qint64 bytes) const;
    // "0:07", "1:02:03" for a time left.
    Q_INVOKABLE QString duration(qint64 seconds) const;
    // The total size of a transfer record, formatted before it reaches JavaScript.
    Q_INVOKABLE QString totalSize(const lk::TransferSession &session) const;
    // Text a peer chose, cleaned and isolated from the words around it.
    Q_INVOKABLE QString peer(const QString &text) const;
};

} // namespace lk
