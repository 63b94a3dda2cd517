#pragma once

#include <QHash>
#include <QString>

// One FTP profile: how to reach a server, how to log in, where published demos go on it and under which
// public address that folder is served. A plain value; profiles travel as a hash keyed by profile id.
struct FtpInfo
{
    bool useProxy = false;
    QString proxyHost;
    int proxyPort = 8080;
    bool useLogin = true;
    QString userName;
    QString password;
    QString host;
    QString rootFolder; // in memory only: the folder the server reports after log-in
    QString webRoot;
    QString initialFolder;
    int port = 21;
    bool passive = true;
    QString projectPath;
    bool useSSL = false;
    bool explicitTLS = true;
    int threadCount = 1;
    bool useSFTP = false;
    // FTPS: SHA-256 of a server certificate the user chose always to trust, lower-case hex; empty for none.
    QString trustedCertificateSha256;
    // In memory only: the password is kept in the desktop's secret store, which could not be read when the
    // profile was loaded (locked, or not answering). A save keeps that secret unless a new password is set.
    bool passwordUnread = false;

    // The project path as every command uses it: a folder below the log-in folder, without leading or
    // trailing "/" (a hand-edited "/demos" is the same "demos" the wizard writes), empty for the log-in
    // folder itself.
    QString projectFolder() const { return folderBelowLogin(projectPath); }
    // "demos/", "/demos" and "demos" name one folder below the log-in folder: "demos".
    static QString folderBelowLogin(const QString &path)
    {
        QString folder = path.trimmed();
        while (folder.startsWith(QLatin1Char('/')))
            folder.remove(0, 1);
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return folder;
    }
};

using FtpInfoHash = QHash<QString, FtpInfo>;
