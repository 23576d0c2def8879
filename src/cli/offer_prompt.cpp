#include "cli/offer_prompt.h"
#include "cli/file_count.h"
#include "core/formatting.h"

namespace lk::cli {

OfferPrompt::OfferPrompt(IncomingRequestsNotifier &requests, Console &console, Policy policy, QObject *parent)
    : QObject(parent), _requests(requests), _console(console), _policy(policy)
{
    if (_policy == Policy::ask) {
        _reader = std::make_unique<LineReader>();
        connect(_reader.get(), &LineReader::lineRead, this, &OfferPrompt::_onLine);
        connect(_reader.get(), &LineReader::ended, this, &OfferPrompt::_onInputEnded);
    }
    connect(&_requests, &Notifier::stateChanged, this, &OfferPrompt::_onChanged);
}

QString OfferPrompt::describe(const IncomingRequest &request)
{
    const LkDevice &sender = request.device();
    const qsizetype count = request.files().size();
    QString text = QStringLiteral("offer from %1 (%2) at %3: %4, %5")
                       .arg(visibleControls(sender.displayName), visibleControls(sender.id), sender.address,
                            fileCount(count), formatBytes(request.totalBytes()));
    // A terminal shows a few screens of it at most, and a slow one would hold the event loop
    // (and every other request) for seconds while an offer of many thousand files scrolls by.
    const qsizetype listed = qMin(count, kListedFiles);
    for (qsizetype i = 0; i < listed; ++i) {
        const FileEntry &file = request.files().at(i);
        text += QStringLiteral("\n  %1 (%2)").arg(visibleControls(file.name), formatBytes(file.size));
    }
    if (count > listed)
        text += QStringLiteral("\n  and %1 more").arg(count - listed);
    return text;
}

void OfferPrompt::_answer(const IncomingRequestPtr &request, PrepareDecision decision, const QString &note)
{
    _console.print(note);
    _requests.resolve(request, decision);
}

void OfferPrompt::_onChanged()
{
    // Resolving replaces the state again; the loop below picks that up instead.
    if (_busy)
        return;
    _busy = true;
    if (_asking && _asking->isWithdrawn()) {
        // The sender stopped waiting: the question is moot.
        _console.print(QString());
        _console.print(QStringLiteral("%1 withdrew the offer").arg(visibleControls(_asking->device().displayName)));
        _asking = nullptr;
    }
    bool again = true;
    while (again) {
        again = false;
        const QList<IncomingRequestPtr> waiting = _requests.state();
        for (const IncomingRequestPtr &request : waiting) {
            if (request->isAnswered() || request == _asking)
                continue;
            if (_policy == Policy::ask) {
                if (_asking)
                    break; // one question at a time, oldest first
                _asking = request;
                _console.print(describe(*request));
                _console.ask(QStringLiteral("Accept? [y/N] "));
                break;
            }
            if (_printed.contains(request.get()))
                continue;
            _printed.insert(request.get());
            _console.print(describe(*request));
            switch (_policy) {
            case Policy::acceptAll:
                _answer(request, PrepareDecision::accept, QStringLiteral("accepted"));
                break;
            case Policy::declineAll:
                _answer(request, PrepareDecision::reject, QStringLiteral("declined"));
                break;
            default:
                _answer(request, PrepareDecision::reject,
                        QStringLiteral("declined: no terminal to ask on (--accept-all accepts every offer)"));
                break;
            }
            again = true;
            break;
        }
    }
    // Remembered only while listed, so the set does not grow with every offer.
    QSet<const IncomingRequest *> listed;
    for (const IncomingRequestPtr &request : _requests.state())
        listed.insert(request.get());
    _printed.intersect(listed);
    _busy = false;
}

void OfferPrompt::_onLine(const QString &line)
{
    if (!_asking)
        return;
    _console.endQuestion();
    const QString answer = line.toLower();
    const bool yes = answer == QLatin1String("y") || answer == QLatin1String("yes");
    const IncomingRequestPtr request = std::exchange(_asking, nullptr);
    _answer(request, yes ? PrepareDecision::accept : PrepareDecision::reject,
            yes ? QStringLiteral("accepted") : QStringLiteral("declined"));
    _onChanged();
}

void OfferPrompt::_onInputEnded()
{
    // Nobody is left to ask: this offer and every later one are declined.
    _policy = Policy::declineUnasked;
    if (const IncomingRequestPtr request = std::exchange(_asking, nullptr)) {
        _console.print(QString());
        _printed.insert(request.get());
        _answer(request, PrepareDecision::reject, QStringLiteral("declined: standard input was closed"));
    }
    _onChanged();
}

} // namespace lk::cli
