#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>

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
    // A "." or ".." segment could lead above the log-in folder, and servers resolve it each their own way:
    // such a project path is refused wherever one is taken, never resolved.
    static bool hasDotSegment(const QString &path)
    {
        const QStringList segments = path.trimmed().split(QLatin1Char('/'));
        return std::any_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
            return segment == QLatin1String(".") || segment == QLatin1String("..");
        });
    }
    // Why a project path cannot be used, or empty.
    static QString projectPathProblem(const QString &projectPath)
    {
        if (!hasDotSegment(projectPath))
            return QString();
        return QCoreApplication::translate("FtpInfo",
                                           "The project folder \"%1\" holds \".\" or \"..\". Choose a "
                                           "folder below the log-in folder in the FTP profile.")
            .arg(folderBelowLogin(projectPath));
    }
};

using FtpInfoHash = QHash<QString, FtpInfo>;
