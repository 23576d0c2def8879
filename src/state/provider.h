#pragma once
// The state container's providers. A provider is a QObject whose state is a property
// with a change signal, so QML binds to it and C++ connects to it. Four kinds:
//   FutureProvider<T>   an asynchronous value (loading / error / data)
//   StreamProvider<T>   an asynchronous value that takes each item a computation emits
//   NotifierProvider<N> a notifier object whose state is replaced wholesale
//   PlainProvider<T>    a value computed synchronously from other providers
// A computation receives a ProviderRef through which it watches other providers (and is
// rebuilt when they change) and registers dispose hooks. Providers are never dropped for
// lack of watchers: a value lives until invalidate() or the container's teardown.
#include "core/completer.h"
#include "core/errors.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <vector>

namespace lk {

class Provider;

// One computation's link to the container: its dependencies and dispose hooks. Once
// disposed (the provider was invalidated or torn down), hooks registered later run at
// once and the computation's results are dropped.
class ProviderContext {
public:
    explicit ProviderContext(Provider *owner) : owner(owner) {}
    ~ProviderContext();
    Provider *owner;
    bool disposed = false;
    std::vector<std::function<void()>> hooks;
    std::vector<QMetaObject::Connection> connections;
    void dispose();
};

// How a provider's value appears in its `value` property: a shared QObject as a plain
// object pointer, a list of gadgets or of shared QObjects as a list of its elements, an
// empty optional as no value, anything else as itself.
template<typename T>
QVariant toVariant(const T &value) { return QVariant::fromValue(value); }
template<typename T>
QVariant toVariant(const std::shared_ptr<T> &value)
{
    if constexpr (std::is_base_of_v<QObject, T>)
        return QVariant::fromValue(static_cast<QObject *>(value.get()));
    else
        return QVariant::fromValue(value);
}
template<typename T>
QVariant toVariant(const std::optional<T> &value) { return value ? toVariant(*value) : QVariant(); }
namespace detail {
template<typename T> constexpr bool isSharedObject = false;
template<typename T> constexpr bool isSharedObject<std::shared_ptr<T>> = std::is_base_of_v<QObject, T>;
template<typename T> constexpr bool isGadget = requires { T::staticMetaObject; } && !std::is_base_of_v<QObject, T>;
} // namespace detail
template<typename T>
QVariant toVariant(const QList<T> &values)
{
    if constexpr (detail::isSharedObject<T> || detail::isGadget<T>) {
        QVariantList list;
        list.reserve(values.size());
        for (const T &v : values)
            list.append(toVariant(v));
        return list;
    } else {
        return QVariant::fromValue(values);
    }
}

class Provider : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString errorType READ errorType NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
public:
    enum class Status { Loading, Error, Data };

    explicit Provider(QString name, QObject *parent = nullptr);
    ~Provider() override;
    QString name() const { return _name; }

    // Starts the computation if it has not run since creation or invalidation.
    void ensure();
    Status status();
    bool loading() { return status() == Status::Loading; }
    bool hasError() { return status() == Status::Error; }
    bool hasValue() { return status() == Status::Data; }
    std::exception_ptr error() { ensure(); return _error; }
    QString errorText();
    // The failure's class name without namespace (e.g. "DiscoveryPermissionDenied"),
    // so screens can branch on the type, never on the text.
    QString errorType();
    QVariant value();

    // Discards the value and runs the dispose hooks (without waiting for their
    // asynchronous part); the value is computed again at once if it had been used.
    Q_INVOKABLE void invalidate();
    // Tears down for good: dispose hooks run, nothing is rebuilt.
    void dispose();

Q_SIGNALS:
    // Every replacement of the state (loading, error, data).
    void changed();
    // The value was discarded (invalidated); dependents rebuild on this.
    void reset();

protected:
    virtual void _start(const std::shared_ptr<ProviderContext> &context) = 0;
    virtual void _clearValue() = 0;
    virtual QVariant _variantValue() const = 0;
    // True for kinds whose computation is asynchronous (started on the next loop turn).
    virtual bool _isAsync() const { return true; }

    // Called by computations; ignored when `context` is stale.
    void _setError(const std::shared_ptr<ProviderContext> &context, std::exception_ptr error);
    void _setData(const std::shared_ptr<ProviderContext> &context);
    bool _isCurrent(const std::shared_ptr<ProviderContext> &context) const
    {
        return context == _context && !context->disposed;
    }
    // Waits until the state is not loading (or the provider has been destroyed).
    QCoro::Task<void> _settled();

    Status _status = Status::Loading;
    std::exception_ptr _error;

private:
    QString _name;
    bool _started = false;
    bool _disposed = false;
    bool _silent = false;
    std::shared_ptr<ProviderContext> _context;
    std::shared_ptr<Completer<bool>> _settledSignal = Completer<bool>::create();
};

template<typename T> class FutureProvider;
template<typename T> class PlainProvider;
template<typename N> class NotifierProvider;

// The handle a computation receives.
class ProviderRef {
public:
    explicit ProviderRef(std::shared_ptr<ProviderContext> context) : _context(std::move(context)) {}

    bool isDisposed() const { return _context->disposed; }
    // Runs when the provider is invalidated or torn down; at once if that already happened.
    void onDispose(std::function<void()> hook) const
    {
        if (_context->disposed)
            hook();
        else
            _context->hooks.push_back(std::move(hook));
    }

    // Rebuild this provider whenever `other` is invalidated (its future is replaced).
    void dependOnReset(Provider &other) const;
    // Rebuild this provider on every change of `other`'s state.
    void dependOnChange(Provider &other) const;

    // Waits for a future provider's data (rethrows its error); rebuilt when it is reset.
    template<typename T>
    QCoro::Task<T> watchFuture(FutureProvider<T> &other) const
    {
        dependOnReset(other);
        co_return co_await other.future();
    }
    // The current value of a plain provider (throws its error); rebuilt when it changes.
    template<typename T>
    T watch(PlainProvider<T> &other) const
    {
        dependOnChange(other);
        return other.read();
    }
    // The status of any provider; rebuilt on each change.
    Provider::Status watchStatus(Provider &other) const
    {
        dependOnChange(other);
        return other.status();
    }

private:
    std::shared_ptr<ProviderContext> _context;
};

template<typename T>
class FutureProvider : public Provider {
public:
    using ValueType = T;
    using Compute = std::function<QCoro::Task<T>(ProviderRef)>;
    FutureProvider(QString name, Compute compute, QObject *parent = nullptr)
        : Provider(std::move(name), parent), _compute(std::move(compute)) {}
    // Replaces the computation (tests and alternative front ends), then rebuilds.
    void overrideWith(Compute compute) { _compute = std::move(compute); invalidate(); }

    // The value when the provider holds data.
    std::optional<T> valueOrNull() { ensure(); return _value; }
    // Waits for data; rethrows the provider's error.
    QCoro::Task<T> future()
    {
        ensure();
        QPointer<Provider> guard(this);
        for (;;) {
            if (!guard)
                throw StateError(QStringLiteral("provider was destroyed"));
            if (_status == Status::Data)
                co_return T(*_value); // a copy: co_return of an lvalue would move from it
            if (_status == Status::Error)
                std::rethrow_exception(_error);
            co_await _settled();
        }
    }

protected:
    void _start(const std::shared_ptr<ProviderContext> &context) override
    {
        _run(this, context, _compute);
    }
    void _clearValue() override { _value.reset(); }
    QVariant _variantValue() const override { return _value ? toVariant(*_value) : QVariant(); }

private:
    static QCoro::Task<void> _run(FutureProvider *self, std::shared_ptr<ProviderContext> context, Compute compute)
    {
        try {
            T value = co_await compute(ProviderRef(context));
            if (!context->disposed && context->owner == self) {
                self->_value = std::move(value);
                self->_setData(context);
            }
        } catch (...) {
            if (!context->disposed)
                self->_setError(context, std::current_exception());
        }
    }
    Compute _compute;
    std::optional<T> _value;
};

template<typename T>
class StreamProvider : public Provider {
public:
    using ValueType = T;
    using Emit = std::function<void(T)>;
    using Compute = std::function<QCoro::Task<void>(ProviderRef, Emit)>;
    StreamProvider(QString name, Compute compute, QObject *parent = nullptr)
        : Provider(std::move(name), parent), _compute(std::move(compute)) {}
    void overrideWith(Compute compute) { _compute = std::move(compute); invalidate(); }

    std::optional<T> valueOrNull() { ensure(); return _value; }

protected:
    void _start(const std::shared_ptr<ProviderContext> &context) override
    {
        _run(this, context, _compute);
    }
    void _clearValue() override { _value.reset(); }
    QVariant _variantValue() const override { return _value ? toVariant(*_value) : QVariant(); }

private:
    static QCoro::Task<void> _run(StreamProvider *self, std::shared_ptr<ProviderContext> context, Compute compute)
    {
        Emit sink = [self, context](T item) {
            if (context->disposed)
                return;
            self->_value = std::move(item);
            self->_setData(context);
        };
        try {
            co_await compute(ProviderRef(context), sink);
        } catch (...) {
            if (!context->disposed)
                self->_setError(context, std::current_exception());
        }
    }
    Compute _compute;
    std::optional<T> _value;
};

template<typename T>
class PlainProvider : public Provider {
public:
    using ValueType = T;
    using Compute = std::function<T(ProviderRef)>;
    PlainProvider(QString name, Compute compute, QObject *parent = nullptr)
        : Provider(std::move(name), parent), _compute(std::move(compute)) {}
    void overrideWith(Compute compute) { _compute = std::move(compute); invalidate(); }

    // The value; throws the computation's failure.
    T read()
    {
        ensure();
        if (_status == Status::Error)
            std::rethrow_exception(_error);
        return *_value;
    }

protected:
    bool _isAsync() const override { return false; }
    void _start(const std::shared_ptr<ProviderContext> &context) override
    {
        try {
            _value = _compute(ProviderRef(context));
            _setData(context);
        } catch (...) {
            _setError(context, std::current_exception());
        }
    }
    void _clearValue() override { _value.reset(); }
    QVariant _variantValue() const override { return _value ? toVariant(*_value) : QVariant(); }

private:
    Compute _compute;
    std::optional<T> _value;
};

// Base of every state holder: its state is replaced wholesale, never changed in place,
// and every replacement emits stateChanged (also when the new state equals the old).
class Notifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant state READ stateVariant NOTIFY stateChanged)
public:
    using QObject::QObject;
    virtual QVariant stateVariant() const = 0;
Q_SIGNALS:
    void stateChanged();
};

template<typename S>
class StateNotifier : public Notifier {
public:
    explicit StateNotifier(S initial, QObject *parent = nullptr)
        : Notifier(parent), _state(initial), _previous(std::move(initial)) {}
    const S &state() const { return _state; }
    // The state before the latest replacement, for listeners that compare while they are
    // being told of it; afterwards the current state again.
    const S &previousState() const { return _previous; }
    QVariant stateVariant() const override { return toVariant(_state); }

protected:
    void setState(S next)
    {
        _previous = std::exchange(_state, std::move(next));
        Q_EMIT stateChanged();
        // Keeping the replaced state would keep alive whatever only it refers to (an
        // answered offer with all its files) until the next change.
        _previous = _state;
    }

private:
    S _state;
    S _previous;
};

class NotifierProviderBase : public Provider {
    Q_OBJECT
    Q_PROPERTY(QObject *notifier READ notifierObject NOTIFY changed)
public:
    using Provider::Provider;
    virtual QObject *notifierObject() = 0;
};

template<typename N>
class NotifierProvider : public NotifierProviderBase {
public:
    using Create = std::function<std::unique_ptr<N>(ProviderRef)>;
    NotifierProvider(QString name, Create create, QObject *parent = nullptr)
        : NotifierProviderBase(std::move(name), parent), _create(std::move(create)) {}
    void overrideWith(Create create) { _create = std::move(create); invalidate(); }

    N *notifier() { ensure(); return _notifier.get(); }
    QObject *notifierObject() override { return notifier(); }
    auto state() { return notifier()->state(); }

protected:
    bool _isAsync() const override { return false; }
    void _start(const std::shared_ptr<ProviderContext> &context) override
    {
        _notifier = _create(ProviderRef(context));
        QObject::connect(_notifier.get(), &Notifier::stateChanged, this, &Provider::changed);
        _setData(context);
    }
    void _clearValue() override
    {
        // Deleted later: a caller may still be inside one of its operations.
        if (_notifier)
            _notifier.release()->deleteLater();
    }
    QVariant _variantValue() const override { return _notifier ? _notifier->stateVariant() : QVariant(); }

private:
    Create _create;
    std::unique_ptr<N> _notifier;
};

// Calls `callback(previous, next)` on every replacement of a notifier provider's state.
template<typename N, typename F>
QMetaObject::Connection listen(NotifierProvider<N> &provider, QObject *receiver, F callback)
{
    N *n = provider.notifier();
    return QObject::connect(n, &Notifier::stateChanged, receiver,
                            [n, callback] { callback(n->previousState(), n->state()); });
}

} // namespace lk
