#pragma once
// Two hosts on one machine for tests that need real multicast: two uniquely named
// network namespaces joined by a veth pair, multicast routed on both sides, deleted
// again when the object goes. Needs root; the test decides whether a missing
// capability means skip (a developer's machine) or fail (CI).
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace lk::test {

class NetnsPair {
public:
    // Namespaces "<prefix>t…", interfaces "<prefix>v…" (keep the prefix short: interface
    // names stop at 15 characters).
    explicit NetnsPair(const QString &prefix = QStringLiteral("lk"));
    ~NetnsPair();
    NetnsPair(const NetnsPair &) = delete;
    NetnsPair &operator=(const NetnsPair &) = delete;

    bool ok() const { return _ok; }
    QString error() const { return _error; }

    QString nsA, nsB;   // namespace names
    QString ifA, ifB;   // the veth ends inside them
    QString addressA = QStringLiteral("198.18.77.1");
    QString addressB = QStringLiteral("198.18.77.2");

    // The command line that runs `program` inside namespace `ns` with `env` set.
    static QStringList execIn(const QString &ns, const QStringList &env, const QString &program,
                              const QStringList &arguments);

private:
    bool run(const QStringList &arguments);
    bool _ok = false;
    QString _error;
};

// While it lives, the calling thread is inside namespace `ns` (sockets it opens stay
// there for good). Use it on the thread that runs the event loop.
class ScopedNetns {
public:
    explicit ScopedNetns(const QString &ns);
    ~ScopedNetns();
    ScopedNetns(const ScopedNetns &) = delete;
    ScopedNetns &operator=(const ScopedNetns &) = delete;
    bool ok() const { return _ok; }

private:
    int _original = -1;
    bool _ok = false;
};

// Empty when namespace tests may run; otherwise why not. `mustRun` says whether the
// caller must fail rather than skip (CI is set, or we are root and it still failed).
QString netnsUnavailable(const NetnsPair &pair, bool *mustRun);

} // namespace lk::test

// Skips or fails the current test when `pair` could not be set up.
#define LK_REQUIRE_NETNS(pair)                                                                     \
    do {                                                                                           \
        bool lkMustRun = false;                                                                    \
        const QString lkWhy = lk::test::netnsUnavailable(pair, &lkMustRun);                        \
        if (!lkWhy.isEmpty()) {                                                                    \
            if (lkMustRun)                                                                         \
                QFAIL(qPrintable(lkWhy));                                                          \
            QSKIP(qPrintable(lkWhy));                                                              \
        }                                                                                          \
    } while (false)
