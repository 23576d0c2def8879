/*
 * Defines the categories the header declares; lk.http.client starts with its debug messages off.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcHttp, "lk.http")
Q_LOGGING_CATEGORY(lcHttpClient, "lk.http.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMdns, "lk.mdns")
Q_LOGGING_CATEGORY(lcUpdate, "lk.update")
Q_LOGGING_CATEGORY(lcL10n, "lk.l10n")
Q_LOGGING_CATEGORY(lcState, "lk.state")
Q_LOGGING_CATEGORY(lcUi, "lk.ui")
