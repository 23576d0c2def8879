#pragma once
// One logging category per area, so a user can turn each on or off with QT_LOGGING_RULES
// (e.g. "lk.http.debug=true").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)       // lk.http: the receive side's server and its routes
Q_DECLARE_LOGGING_CATEGORY(lcHttpClient) // lk.http.client: our outgoing requests
Q_DECLARE_LOGGING_CATEGORY(lcMdns)       // lk.mdns: multicast DNS and service discovery
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)     // lk.update: the update check
Q_DECLARE_LOGGING_CATEGORY(lcL10n)       // lk.l10n: languages and translations
Q_DECLARE_LOGGING_CATEGORY(lcState)      // lk.state: the application's state and its wiring
Q_DECLARE_LOGGING_CATEGORY(lcUi)         // lk.ui: the screens and their desktop services
