#pragma once

#include <QString>

// Passwords of FTP profiles in the desktop's secret store (a Secret Service such as GNOME Keyring, through
// QtKeychain). Every call waits for its answer in a local event loop, bounded by a time-out, so callers on
// any thread with an event loop get a plain result. Secret values are never logged.
class FtpSecretStore
{
public:
    // Why a request failed: callers stop asking a store that did not answer, rather than wait again.
    enum class Failure { None, NoAnswer, Refused, NotFound };

    // True when a Secret Service answers on the session bus.
    static bool isAvailable();

    static bool write(const QString &key, const QString &secret, QString *errorText = nullptr,
                      Failure *failure = nullptr);
    // False when there is no such entry or the store cannot be asked.
    static bool read(const QString &key, QString *secret, QString *errorText = nullptr,
                     Failure *failure = nullptr);
    // True when the entry is gone afterwards (also when there was none).
    static bool remove(const QString &key, QString *errorText = nullptr, Failure *failure = nullptr);

    // The entry names used for a profile's secrets.
    static QString passwordKey(const QString &profileId);

    // How long one request may take (15 s).
    static void setTimeoutMs(int milliseconds);
};
