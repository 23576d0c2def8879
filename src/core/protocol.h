#pragma once
// Everything that crosses the wire between two copies: the peer record, the offered
// file entry, and the prepare request and answer, with strict readers (a missing
// required member or one of the wrong type throws FormatError) and writers that keep
// the protocol's member order.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <utility>

namespace lk {

inline constexpr int kProtocolVersion = 1;
inline constexpr int kDefaultPort = 53317;
inline const QString kInfoPath = QStringLiteral("/api/lk/v1/info");
inline const QString kPreparePath = QStringLiteral("/api/lk/v1/prepare");
inline const QString kUploadPath = QStringLiteral("/api/lk/v1/upload");
inline const QString kCancelPath = QStringLiteral("/api/lk/v1/cancel");

enum class DeviceKind { mobile = 0, desktop = 1, unknown = 2 };
// "mobile", "desktop", "unknown" (the last is never written to the wire).
QString deviceKindText(DeviceKind kind);
// Exact, case-sensitive: anything but "mobile" / "desktop" is unknown.
DeviceKind deviceKindFromText(const QString &text);

// A fresh version 4 UUID in lower-case 36-character form, from the system's secure source.
QString newUuid();
// `count` of them from one read of that source: a large offer needs one token per file.
QList<QString> newUuids(qsizetype count);

// A peer. Equal by id alone.
struct LkDevice {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString kindName READ kindName CONSTANT)
    Q_PROPERTY(QString address MEMBER address CONSTANT)
    Q_PROPERTY(int port MEMBER port CONSTANT)
    Q_PROPERTY(QString platform READ platformText CONSTANT)
    Q_PROPERTY(bool hasPlatform READ hasPlatform CONSTANT)
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
public:
    QString id;
    QString displayName;
    DeviceKind kind = DeviceKind::unknown;
    QString address;
    int port = 0;
    std::optional<QString> platform;
    int protocolVersion = kProtocolVersion;

    QString kindName() const { return deviceKindText(kind); }
    QString platformText() const { return platform.value_or(QString()); }
    bool hasPlatform() const { return platform.has_value(); }
    // "http://" + address + ":" + port; an IPv6 address is not bracketed.
    QString baseUrl() const;
    bool operator==(const LkDevice &other) const { return id == other.id; }

    // Reads a device-info document; throws FormatError.
    static LkDevice fromInfoJson(const QJsonObject &document, const QString &address);
};
inline size_t qHash(const LkDevice &device, size_t seed = 0) { return qHash(device.id, seed); }

// One offered file.
struct FileEntry {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(qint64 size MEMBER size CONSTANT)
public:
    QString id;
    QString name;
    qint64 size = 0;
    std::optional<QString> mime;
    std::optional<QString> localPath; // sender side only, never written

    bool operator==(const FileEntry &o) const
    {
        return id == o.id && name == o.name && size == o.size && mime == o.mime && localPath == o.localPath;
    }
    void writeJson(class JsonWriter &writer) const;
    QByteArray toJson() const;
    static FileEntry fromJson(const QJsonObject &object);
};

} // namespace lk
// Nothing in an entry points into itself, so a list of a hundred thousand of them grows by
// moving its memory rather than each entry.
Q_DECLARE_TYPEINFO(lk::FileEntry, Q_RELOCATABLE_TYPE);
namespace lk {

// The sum of the files' sizes. Sizes come from the peer: the sum stops at the ends of
// qint64 instead of wrapping round.
qint64 totalSize(const QList<FileEntry> &files);
// The entries as a list of gadgets, the form the screens read.
QVariantList toVariantList(const QList<FileEntry> &files);

struct PrepareRequest {
    QJsonObject sender;
    QList<FileEntry> files;

    QByteArray toJson() const;
    // Throws FormatError.
    static PrepareRequest fromJson(const QJsonObject &object);
    // From the document's UTF-8 text: nullopt when it is not a JSON object, else as
    // fromJson. The same as json::parseObject and fromJson, several times faster on the
    // plain text senders write, which matters for offers of many thousand files.
    static std::optional<PrepareRequest> fromJsonText(const QByteArray &utf8);
};

struct PrepareResponse {
    QString sessionId;
    // file id -> token, in offer order.
    QList<std::pair<QString, QString>> fileTokens;

    std::optional<QString> tokenFor(const QString &fileId) const;
    QByteArray toJson() const;
    static PrepareResponse fromJson(const QJsonObject &object);
};

enum class PrepareDecision { accept, reject };

// Member readers shared by every strict document reader of the system. Each throws
// FormatError naming the member when it is missing (required) or of another type.
namespace json {
// The kind of a JSON value as error messages name it ("missing" for undefined).
const char *typeName(const QJsonValue &v);
QString requiredString(const QJsonObject &o, const QString &key);
std::optional<QString> optionalString(const QJsonObject &o, const QString &key);
qint64 requiredInteger(const QJsonObject &o, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &key);
// A JSON number as a 64-bit integer, fractions truncated toward zero.
qint64 toInteger(const QJsonValue &v);
// Parses bytes as a JSON object; nullopt when unparsable or not an object.
std::optional<QJsonObject> parseObject(const QByteArray &bytes);
} // namespace json

} // namespace lk

Q_DECLARE_METATYPE(lk::LkDevice)
Q_DECLARE_METATYPE(lk::FileEntry)
