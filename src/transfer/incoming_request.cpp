#include "transfer/incoming_request.h"

namespace lk {

IncomingRequest::IncomingRequest(LkDevice device, QList<FileEntry> files)
    : _device(std::move(device)), _files(std::move(files)),
      _completer(Completer<PrepareDecision>::create())
{
}

QVariantList IncomingRequest::filesVariant() const { return toVariantList(_files); }

qint64 IncomingRequest::totalBytes() const { return totalSize(_files); }

} // namespace lk
