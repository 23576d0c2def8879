// Arbitrary bytes into every JSON document reader of the transfer protocol: each must
// either read the document or throw FormatError, never crash; the two readers of a
// prepare request must agree.
#include "core/errors.h"
#include "core/protocol.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The quick reader of prepare documents must read what the full one reads, or fail as it does.
void compareReaders(const QByteArray &bytes)
{
    std::optional<lk::PrepareRequest> quick, full;
    QString quickError, fullError;
    try {
        quick = lk::PrepareRequest::fromJsonText(bytes);
    } catch (const lk::FormatError &error) {
        quickError = error.message();
    }
    try {
        if (const std::optional<QJsonObject> object = lk::json::parseObject(bytes))
            full = lk::PrepareRequest::fromJson(*object);
    } catch (const lk::FormatError &error) {
        fullError = error.message();
    }
    if (quickError != fullError || quick.has_value() != full.has_value()
        || (quick && (quick->sender != full->sender || quick->files != full->files)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    compareReaders(bytes);
    const std::optional<QJsonObject> object = lk::json::parseObject(bytes);
    if (!object)
        return 0;
    try {
        const lk::PrepareRequest r = lk::PrepareRequest::fromJson(*object);
        lk::LkDevice::fromInfoJson(r.sender, QStringLiteral("10.0.0.1"));
        (void)lk::PrepareRequest::fromJson(*lk::json::parseObject(r.toJson()));
    } catch (const lk::FormatError &) {
    }
    try {
        const lk::PrepareResponse r = lk::PrepareResponse::fromJson(*object);
        (void)lk::PrepareResponse::fromJson(*lk::json::parseObject(r.toJson()));
    } catch (const lk::FormatError &) {
    }
    try {
        (void)lk::LkDevice::fromInfoJson(*object, QString());
    } catch (const lk::FormatError &) {
    }
    try {
        (void)lk::FileEntry::fromJson(*object);
    } catch (const lk::FormatError &) {
    }
    return 0;
}
