#pragma once
// The answering half of the engine: owns this process's service instances and its host
// name, probes for them on every interface, announces them, answers queries for them
// (with the delays, additional records and suppressions multicast DNS asks for),
// defends them, renames an instance that loses a conflict, and says goodbye on removal.
// Sans-I/O: it only talks to a Link.
#include "discovery/mdns/known_answers.h"
#include "discovery/mdns/link.h"
#include "discovery/mdns/message.h"
#include <QHash>
#include <QSet>
#include <functional>

namespace lk::mdns {

struct ServiceDefinition {
    QString instanceName; // the wanted name, as text; the label is derived from it
    Name type;            // e.g. _larkspire._tcp.local
    quint16 port = 0;
    QList<QByteArray> txt;
};

struct RecordTtls {
    quint32 host = 120;   // SRV and A
    quint32 other = 4500; // PTR and TXT
};

class Responder {
public:
    struct Hooks {
        std::function<void(int id)> registered;                     // first announcement sent
        std::function<void(int id, const QByteArray &label)> renamed; // after a lost conflict
    };
    Responder(Link &link, RecordTtls ttls, Hooks hooks);

    int addService(const ServiceDefinition &definition);
    void removeService(int id);
    QList<int> serviceIds() const;
    QByteArray instanceLabel(int id) const;
    Name instanceName(int id) const;
    Name hostName() const;
    // True once the service has been announced on at least one interface.
    bool isAnnounced(int id) const;

    void interfaceAdded(int ifIndex);
    // `old` is the interface as it was; `goodbye` withdraws its addresses (it still exists).
    void interfaceRemoved(const Interface &old, bool goodbye);

    void handleQuery(const Message &message, const KnownAnswers &known, const Incoming &in);
    void handleResponse(const Message &message, const Incoming &in);
    void onTimer();
    qint64 nextDeadline() const;

private:
    enum class Phase { probing, announcing, running };
    struct Presence {
        Phase phase = Phase::probing;
        int probesSent = 0;
        int announcementsSent = 0;
        qint64 nextAt = 0;
    };
    struct Service {
        int id = 0;
        ServiceDefinition definition;
        int nameNumber = 1;
        QByteArray label;
        Name instance;
        QHash<int, Presence> presences; // by interface index
        bool registered = false;
    };
    struct PendingReply {
        QList<Record> answers;
        QList<Record> additionals;
        qint64 dueAt = 0;
        bool defence = false;
    };
    // A query with more known answers to come (TC), gathering its continuation packets.
    struct PendingQuery {
        int ifIndex = 0;
        QHostAddress source;
        QList<Question> questions;
        QSet<QByteArray> questionKeys;
        KnownAnswers known;
        qint64 bytes = 0;
        qint64 dueAt = 0;
    };
    enum class UnicastGate { send, tooSoon, full };

    Service *find(int id);
    QList<Record> hostRecords(const Interface &iface, bool unique) const;
    QList<Record> serviceRecords(const Service &s, const Interface &iface) const;
    QList<Record> answerable(int ifIndex, QList<QByteArray> *ids = nullptr) const;
    bool ownsRecord(const Service &s, const Record &r) const;
    void merge(PendingQuery &pending, const Message &message, const KnownAnswers &known, const Incoming &in);
    void answer(const QList<Question> &questions, const KnownAnswers &known, const Incoming &in, bool defence);
    void answerLegacy(const Message &message, const Incoming &in);
    UnicastGate unicastGate(const Incoming &in, const Record &r);
    QList<Record> additionalsFor(const QList<Record> &answers, const QList<Record> &available,
                                 const QList<QByteArray> &availableIds) const;
    void sendProbe(Service &s, int ifIndex);
    void sendAnnouncement(Service &s, int ifIndex);
    void sendGoodbye(const Service &s, int ifIndex);
    void breakTie(const Message &message, const Incoming &in);
    void rename(Service &s);
    void newHostName();
    void restartProbing(Service &s, qint64 delay, int onlyIfIndex = -1);
    qint64 conflictDelay();
    void noteMulticast(int ifIndex, const QList<Record> &records);
    bool announcedOn(const Service &s, int ifIndex) const;

    Link &_link;
    RecordTtls _ttls;
    Hooks _hooks;
    QByteArray _hostLabel;
    QSet<int> _hostConfirmed;
    QList<Service> _services;
    int _nextId = 1;
    QHash<int, PendingReply> _pendingReplies;
    QList<PendingQuery> _pendingQueries;
    QHash<QByteArray, qint64> _lastMulticast;
    QHash<QByteArray, qint64> _lastUnicast; // by querier address and record
    QList<qint64> _conflicts;
};

} // namespace lk::mdns
