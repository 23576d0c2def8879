#pragma once
// Names for the numbers QML receives from the state: a transfer's status and the answer to
// an offer. QML enum values must begin with a capital letter, so the screens get their own
// spelling of the C++ enums, value for value.
#include "core/transfer_session.h"
#include "core/protocol.h"
#include <QtQml/qqml.h>

namespace lk {

namespace QmlTransferStatus {
Q_NAMESPACE
QML_NAMED_ELEMENT(TransferStatus)
enum Value {
    Pending = TransferStatus::pending,
    AwaitingApproval = TransferStatus::awaitingApproval,
    InProgress = TransferStatus::inProgress,
    Completed = TransferStatus::completed,
    Failed = TransferStatus::failed,
    Cancelled = TransferStatus::cancelled,
    Rejected = TransferStatus::rejected,
};
Q_ENUM_NS(Value)
} // namespace QmlTransferStatus

namespace QmlTransferDirection {
Q_NAMESPACE
QML_NAMED_ELEMENT(TransferDirection)
enum Value {
    Incoming = int(TransferDirection::receive),
    Outgoing = int(TransferDirection::send),
};
Q_ENUM_NS(Value)
} // namespace QmlTransferDirection

namespace QmlDecision {
Q_NAMESPACE
QML_NAMED_ELEMENT(Decision)
enum Value {
    Accept = int(PrepareDecision::accept),
    Reject = int(PrepareDecision::reject),
};
Q_ENUM_NS(Value)
} // namespace QmlDecision

} // namespace lk
