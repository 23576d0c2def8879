#pragma once
// The "Send to address" dialog's work: checks what the user typed, fetches the device
// there, and on success remembers it and hands it to the page. One attempt at a time; a
// new attempt or close() makes the one running change nothing when it ends.
#include "app_state/app_state.h"
#include "core/protocol.h"
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <chrono>
#include <qcorotask.h>

namespace lk {

class AddressReachController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The app state that remembers the device; the QML singleton when not set.
    Q_PROPERTY(lk::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Empty, or why the last attempt failed: "invalidAddress", "notFound", "timedOut",
    // "refused", "notOurs".
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // How long resolving and the device-info request may take together.
    Q_PROPERTY(int limitMs MEMBER _limitMs NOTIFY limitMsChanged)
public:

    explicit AddressReachController(QObject *parent = nullptr);

    AppState *appState() const;
    void setAppState(AppState *state);
    bool busy() const { return _busy; }
    QString failure() const { return _failure; }

    Q_INVOKABLE void reach(const QString &text);
    // Forgets the attempt running and the last failure.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void appStateChanged();
    void busyChanged();
    void failureChanged();
    void limitMsChanged();
    void reached(const lk::LkDevice &device);

private:
    QCoro::Task<void> _run(QString text, int attempt);
    void _setBusy(bool busy);
    void _setFailure(const QString &failure);

    AppState *_state = nullptr;
    bool _busy = false;
    QString _failure;
    int _attempt = 0;
    int _limitMs = 5000;
};

} // namespace lk
