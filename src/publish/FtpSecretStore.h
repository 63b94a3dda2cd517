#pragma once

#include <QString>

// Passwords of FTP profiles in the desktop's secret store (a Secret Service such as GNOME Keyring, through
// QtKeychain). Every call waits for its answer in a local event loop, bounded by a time-out, so callers on
// any thread with an event loop get a plain result. Secret values are never logged.
class FtpSecretStore
{
public:
    // Why a request failed: callers stop asking a store that did not answer, rather than wait again.
    // Locked is a refusal: the keyring that holds the secrets is locked (whatever its answer was: an error,
    // no entry, or an unlock prompt nobody answered).
    enum class Failure { None, NoAnswer, Refused, NotFound, Locked };

    // True when a Secret Service answers on the session bus, or the bus can start one.
    static bool isAvailable();
    // True when no Secret Service ran when isAvailable() looked, only one the bus could start on demand.
    static bool wasStartedOnDemand();

    static bool write(const QString &key, const QString &secret, QString *errorText = nullptr,
                      Failure *failure = nullptr);
    // False when there is no such entry or the store cannot be asked.
    static bool read(const QString &key, QString *secret, QString *errorText = nullptr,
                     Failure *failure = nullptr);
    // True when the entry is gone afterwards (also when there was none).
    static bool remove(const QString &key, QString *errorText = nullptr, Failure *failure = nullptr);

    // A refusal or a silence of the store answers for the rest of the run: later requests fail at once
    // with it, so that a locked or stalled keyring costs one wait, and no request is left behind to raise
    // its own unlock prompt later. It is asked again once the user acts (retry()), once it answers a
    // request it kept waiting, or once it reports a change of its keyrings (unlocked, created).
    static void retry();
    // Why the store is not asked now (its failure and text); false while it is asked.
    static bool isHeldBack(Failure *failure = nullptr, QString *errorText = nullptr);
    // True when the store runs without a default keyring to keep secrets in, as GNOME Keyring does when
    // it was started on demand outside a desktop session: it can neither store them nor, without a
    // prompt to show, ask the user to make one.
    static bool hasNoDefaultKeyring();

    // The entry names used for a profile's secrets.
    static QString passwordKey(const QString &profileId);

    // How long one request may take (15 s).
    static void setTimeoutMs(int milliseconds);
};
