/*
 * Implements the lifecycle that every kind of provider shares: a computation starts lazily on
 * first read and gets its own ProviderContext, and results from any context that is no longer
 * current are ignored. Invalidation disposes the current context, clears the value, emits reset
 * and restarts only if the provider had been started. Every settle completes and replaces a
 * completer, waking the coroutines that wait in _settled. ProviderRef's dependency helpers connect
 * other providers' signals to this provider's invalidation through a weak context.
 */
#include "state/provider.h"
#include <QMetaObject>
#include <typeinfo>
#include <cxxabi.h>

namespace lk {

ProviderContext::~ProviderContext()
{
    for (auto &c : connections)
        QObject::disconnect(c);
}

void ProviderContext::dispose()
{
    // Idempotent. Connections are cut before the hooks run, so no dependency can invalidate the
    // owner while they run.
    if (disposed)
        return;
    disposed = true;
    for (auto &c : connections)
        QObject::disconnect(c);
    connections.clear();
    // The hook list is moved out and left empty; hooks registered after this point run at once in
    // onDispose.
    auto toRun = std::exchange(hooks, {});
    for (auto &hook : toRun) {
        try {
            hook();
        } catch (...) {
            // A dispose hook must not stop the others.
        }
    }
}

Provider::Provider(QString name, QObject *parent) : QObject(parent), _name(std::move(name))
{
    setObjectName(_name);
}

Provider::~Provider()
{
    dispose();
}

void Provider::ensure()
{
    // A disposed provider never starts, and a started one keeps its computation until invalidated.
    if (_started || _disposed)
        return;
    _started = true;
    _status = Status::Loading;
    _error = nullptr;
    _context = std::make_shared<ProviderContext>(this);
    if (_isAsync()) {
        // Started from the event loop, so a QML binding that first reads the value is
        // never re-entered by a computation that completes at once.
        auto context = _context;
        QTimer::singleShot(0, this, [this, context] {
            if (_isCurrent(context))
                _start(context);
        });
    } else {
        // A synchronous first computation notifies nobody: nobody has seen another state.
        _silent = true;
        _start(_context);
        _silent = false;
    }
}

Provider::Status Provider::status()
{
    ensure();
    return _status;
}

QString Provider::errorText()
{
    ensure();
    return lk::errorText(_error);
}

// For example, lk::DiscoveryPermissionDenied demangles to "lk::DiscoveryPermissionDenied", and
// cutting after the last "::" leaves "DiscoveryPermissionDenied". If demangling fails, the raw
// type name is used. A failure that is not a std::exception gives "unknown".
QString Provider::errorType()
{
    ensure();
    if (!_error)
        return {};
    try {
        std::rethrow_exception(_error);
    } catch (const std::exception &e) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(e).name());
        std::free(demangled);
        const int colon = name.lastIndexOf(QLatin1String("::"));
        return colon >= 0 ? name.mid(colon + 2) : name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QVariant Provider::value()
{
    ensure();
    return _variantValue();
}

void Provider::invalidate()
{
    if (_disposed)
        return;
    // Only a provider that had been used restarts; an unused one stays idle until read.
    const bool wasStarted = _started;
    // The context is cleared before it is disposed, so the old computation is already stale while
    // its hooks run.
    auto old = std::exchange(_context, nullptr);
    _started = false;
    if (old)
        old->dispose();
    _clearValue();
    _error = nullptr;
    _status = Status::Loading;
    // Dependents invalidate on reset before this provider restarts. For a synchronous kind, ensure
    // runs silently, so the single changed emitted next reports the new data.
    Q_EMIT reset();
    if (wasStarted)
        ensure();
    Q_EMIT changed();
}

void Provider::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (auto old = std::exchange(_context, nullptr))
        old->dispose();
    // Wakes every coroutine waiting in _settled.
    _settledSignal->complete(true);
}

void Provider::_setError(const std::shared_ptr<ProviderContext> &context, std::exception_ptr error)
{
    if (!_isCurrent(context))
        return;
    _status = Status::Error;
    _error = std::move(error);
    // The completer is swapped before the old one completes, so waiters woken now find the settled
    // state and later waits need a new settle.
    std::exchange(_settledSignal, Completer<bool>::create())->complete(true);
    if (!_silent)
        Q_EMIT changed();
}

void Provider::_setData(const std::shared_ptr<ProviderContext> &context)
{
    if (!_isCurrent(context))
        return;
    _status = Status::Data;
    _error = nullptr;
    std::exchange(_settledSignal, Completer<bool>::create())->complete(true);
    if (!_silent)
        Q_EMIT changed();
}

QCoro::Task<void> Provider::_settled()
{
    auto signal = _settledSignal;
    co_await signal->wait();
}

void ProviderRef::dependOnReset(Provider &other) const
{
    if (_context->disposed)
        return;
    Provider *owner = _context->owner;
    std::weak_ptr<ProviderContext> weak = _context;
    // The owner is the connection's context, so the slot disappears with the owner. The weak
    // pointer stops a stale or freed computation from invalidating it.
    _context->connections.push_back(QObject::connect(&other, &Provider::reset, owner, [owner, weak] {
        auto context = weak.lock();
        if (context && !context->disposed)
            owner->invalidate();
    }));
}

void ProviderRef::dependOnChange(Provider &other) const
{
    if (_context->disposed)
        return;
    Provider *owner = _context->owner;
    std::weak_ptr<ProviderContext> weak = _context;
    auto rebuild = [owner, weak] {
        auto context = weak.lock();
        if (context && !context->disposed)
            owner->invalidate();
    };
    // Either signal rebuilds the owner; the first rebuild disposes this context, which cuts both
    // connections.
    _context->connections.push_back(QObject::connect(&other, &Provider::changed, owner, rebuild));
    _context->connections.push_back(QObject::connect(&other, &Provider::reset, owner, rebuild));
}

} // namespace lk
