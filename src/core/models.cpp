/*
 * Builds the QML-facing forms of transfer records and pending offers, and implements the two
 * stores, where each change copies the current list, edits the copy and hands it to setState. An
 * offer is enqueued with a fresh completer. Answering it, withdrawing it or resolving it from QML
 * completes it and drops it from the queue. SessionProgress keeps running per-file counts, so each
 * report yields the session total at once.
 */
#include "core/models.h"
#include <QtNumeric>
#include <limits>

namespace lk {

// Sizes come from the peer: their sum stops at the ends of qint64 instead of wrapping round.
static qint64 sumOfSizes(const QList<FileEntry> &files)
{
    qint64 total = 0;
    for (const FileEntry &f : files) {
        // qAddOverflow leaves the wrapped sum in total; on overflow it is pinned to the end that
        // the sign of f.size points at, e.g. a total of max-10 plus a size of 20 becomes max.
        if (qAddOverflow(total, f.size, &total))
            total = f.size < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return total;
}

qint64 TransferSession::totalBytes() const { return sumOfSizes(files); }

static QVariantList entriesVariant(const QList<FileEntry> &files)
{
    QVariantList list;
    list.reserve(files.size());
    for (const FileEntry &f : files)
        list.append(QVariant::fromValue(f));
    return list;
}

QVariantList TransferSession::filesVariant() const { return entriesVariant(files); }

QVariantMap TransferSession::savedPathsVariant() const
{
    QVariantMap map;
    for (auto it = savedPaths.begin(); it != savedPaths.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariant toQmlValue(const QList<TransferSession> &sessions)
{
    QVariantList list;
    list.reserve(sessions.size());
    for (const TransferSession &s : sessions)
        list.append(QVariant::fromValue(s));
    return list;
}

QVariant toQmlValue(const QList<LkDevice> &devices)
{
    QVariantList list;
    list.reserve(devices.size());
    for (const LkDevice &d : devices)
        list.append(QVariant::fromValue(d));
    return list;
}

IncomingRequest::IncomingRequest(LkDevice device, QList<FileEntry> files)
    : _device(std::move(device)), _files(std::move(files)),
      _completer(Completer<PrepareDecision>::create())
{
}

QVariantList IncomingRequest::filesVariant() const { return entriesVariant(_files); }

qint64 IncomingRequest::totalBytes() const { return sumOfSizes(_files); }

QVariant toQmlValue(const QList<IncomingRequestPtr> &requests)
{
    QVariantList list;
    list.reserve(requests.size());
    for (const IncomingRequestPtr &r : requests)
        list.append(QVariant::fromValue(static_cast<QObject *>(r.get())));
    return list;
}

void TransfersNotifier::upsert(const TransferSession &session)
{
    QList<TransferSession> next = state();
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].sessionId == session.sessionId) {
            next[i] = session;
            setState(std::move(next));
            return;
        }
    }
    // An unseen session goes to the front, so the newest transfer is listed first.
    next.prepend(session);
    setState(std::move(next));
}

void TransfersNotifier::updateProgress(const QString &sessionId, qint64 transferredBytes)
{
    const QList<TransferSession> &current = state();
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].sessionId == sessionId) {
            // The list is copied only once the id is found; an unknown id leads to no setState
            // call.
            QList<TransferSession> next = current;
            next[i] = current[i].copyWith(transferredBytes);
            setState(std::move(next));
            return;
        }
    }
}

IncomingRequestPtr IncomingRequestsNotifier::enqueue(const LkDevice &device, const QList<FileEntry> &files)
{
    auto request = std::make_shared<IncomingRequest>(device, files);
    QList<IncomingRequestPtr> next = state();
    next.append(request);
    setState(std::move(next));
    return request;
}

void IncomingRequestsNotifier::resolve(const IncomingRequestPtr &request, PrepareDecision decision)
{
    // Only an answer that actually completes the request announces a change; the request leaves
    // the queue either way.
    if (request->_completer->complete(decision))
        Q_EMIT request->answeredChanged();
    _remove(request);
}

void IncomingRequestsNotifier::withdraw(const IncomingRequestPtr &request)
{
    if (request->isAnswered())
        return;
    request->_withdrawn = true;
    request->_completer->complete(PrepareDecision::reject);
    Q_EMIT request->withdrawnChanged();
    Q_EMIT request->answeredChanged();
    _remove(request);
}

void IncomingRequestsNotifier::_remove(const IncomingRequestPtr &request)
{
    // Requests are matched by pointer, so only this very request is removed.
    QList<IncomingRequestPtr> next;
    next.reserve(state().size());
    for (const IncomingRequestPtr &r : state())
        if (r != request)
            next.append(r);
    setState(std::move(next));
}

void IncomingRequestsNotifier::resolve(QObject *request, int decision)
{
    for (const IncomingRequestPtr &r : state()) {
        if (r.get() == request) {
            // Only 0 accepts; every other number rejects.
            resolve(r, decision == 0 ? PrepareDecision::accept : PrepareDecision::reject);
            return;
        }
    }
    // No longer queued: still complete it if unanswered; the list stays as it was.
    if (auto *r = qobject_cast<IncomingRequest *>(request))
        if (r->_completer->complete(decision == 0 ? PrepareDecision::accept : PrepareDecision::reject))
            Q_EMIT r->answeredChanged();
    setState(state());
}

qint64 SessionProgress::report(const QString &sessionId, const QString &fileId, qint64 fileBytes)
{
    // operator[] creates an empty count for a new session or file. Example: reports of 100 and
    // then 250 for one file add 100 and then 150, leaving a total of 250; a lower report lowers
    // the total.
    Counts &counts = _counts[sessionId];
    qint64 &file = counts.perFile[fileId];
    counts.total += fileBytes - file;
    file = fileBytes;
    return counts.total;
}

} // namespace lk
