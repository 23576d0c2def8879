#include "ui/offer_model.h"
#include "core/formatting.h"

namespace lk {

OfferModel::OfferModel(QObject *parent) : QAbstractListModel(parent) {}

void OfferModel::setRequest(QObject *request)
{
    auto *offer = qobject_cast<IncomingRequest *>(request);
    if (offer == _request)
        return;
    beginResetModel();
    _request = offer;
    // A shared copy of the offer's list: no entry is copied, and the rows stay valid if the
    // offer is answered and freed while the prompt closes.
    _files = offer ? offer->files() : QList<FileEntry>();
    _totalBytes = offer ? offer->totalBytes() : 0;
    _sender.clear();
    if (offer) {
        // A name that is blank once its invisible characters are gone would leave the prompt
        // saying " wants to send you files"; the address at least tells who it is.
        const LkDevice &device = offer->device();
        _sender = withoutControls(device.displayName).trimmed().isEmpty() ? device.address : device.displayName;
    }
    endResetModel();
    Q_EMIT requestChanged();
}

QString OfferModel::totalSize() const { return formatBytes(_totalBytes); }

int OfferModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_files.size());
}

QVariant OfferModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileEntry &file = _files.at(index.row());
    switch (role) {
    case NameRole: return isolatePeerText(file.name);
    case SizeRole: return formatBytes(file.size);
    default: return {};
    }
}

QHash<int, QByteArray> OfferModel::roleNames() const
{
    return {{NameRole, QByteArrayLiteral("name")}, {SizeRole, QByteArrayLiteral("size")}};
}

} // namespace lk
