#pragma once

#include "publish/FtpInfo.h"

#include <QCoreApplication>
#include <QString>

// The FTP profile file: "ftpsettings.json" in the library root, written atomically and owner-only, with
// the passwords in the desktop's secret store when one runs.
//
// Threads: a store may be used from any thread that runs an event loop (the secret store answers through
// it). Each call reads or writes the file anew; a store keeps nothing but the file's path. What the run
// learnt of the keyring (passwords it did not take, values it holds) is shared by all stores, locked.
class FtpProfileStore
{
    Q_DECLARE_TR_FUNCTIONS(FtpProfileStore)
public:
    explicit FtpProfileStore(const QString &filePath = defaultFilePath());

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    // Reads every profile into `infos` (cleared first); false, with `infos` untouched, when the file is
    // missing, unreadable (moved aside; only then errorText says where) or holds no profile.
    bool load(FtpInfoHash &infos, QString *errorText = nullptr) const;
    // Writes the whole set; passwords go to the secret store when one runs. A password that store refuses
    // or does not take in time is held for this run and never written to the file. `noticeText` receives
    // what the user should hear of where passwords went (empty when nothing): passwords held, the file
    // that keeps them where no keyring runs (said once a run), and passwords the keyring did not give.
    bool save(const FtpInfoHash &infos, QString *errorText = nullptr, QString *noticeText = nullptr) const;
    // The profile stored under `id`; false (record unchanged) when there is none.
    bool find(const QString &id, FtpInfo &info) const;
    // Loads every profile into `profiles`, with the certificate pinned to the profile `id`, but only while
    // that profile still names `host` and `port`; false when there is nothing to pin. The caller saves them.
    bool pinCertificate(const QString &id, const QString &host, int port, const QString &sha256,
                        FtpInfoHash *profiles) const;

    // For the user: which profiles' passwords the keyring did not give when they were loaded (a save keeps
    // those secrets as they are); empty when there are none.
    static QString unreadPasswordsText(const FtpInfoHash &infos);
    // Why the keyring gave no password when profiles were last loaded, as the end of a sentence.
    static QString unreadPasswordReason();
    // A password the user typed in place of one the keyring did not give: every load of this run gives
    // it, no save stores it (the keyring keeps what it holds).
    static void usePasswordForThisRun(const QString &id, const QString &password);

private:
    QString m_filePath;
};
