#pragma once
// Answers the offers that wait in the incoming-requests store, oldest first: at once when
// the run accepts or declines everything, else by asking "Accept? [y/N]" on the terminal,
// one offer at a time. Without a terminal to ask on, an offer is declined.
#include "cli/console.h"
#include "cli/line_reader.h"
#include "transfer/incoming_requests_notifier.h"
#include <QObject>
#include <QSet>
#include <memory>

namespace lk::cli {

class OfferPrompt : public QObject {
    Q_OBJECT
public:
    enum class Policy { ask, acceptAll, declineAll, declineUnasked };

    OfferPrompt(IncomingRequestsNotifier &requests, Console &console, Policy policy, QObject *parent = nullptr);

    // The text printed for an offer: the sender, then one line per file for the first
    // kListedFiles files and a count of the others.
    static QString describe(const IncomingRequest &request);
    static constexpr qsizetype kListedFiles = 100;

private:
    void _onChanged();
    void _answer(const IncomingRequestPtr &request, PrepareDecision decision, const QString &note);
    void _onLine(const QString &line);
    void _onInputEnded();

    IncomingRequestsNotifier &_requests;
    Console &_console;
    Policy _policy;
    std::unique_ptr<LineReader> _reader;
    IncomingRequestPtr _asking;
    QSet<const IncomingRequest *> _printed;
    bool _busy = false;
};

} // namespace lk::cli
