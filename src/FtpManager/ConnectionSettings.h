#pragma once

#include "netkit/NetKit.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Everything a connection to one server needs, handed around as one value: the library keeps one, each
// connection and worker gets its own copy, so no setting is ever shared between threads.
struct ConnectionSettings
{
    enum class Protocol { Ftp, Sftp };
    enum class Tls { None, Explicit, Implicit };

    QUrl url; // user name, password, host and port; the port may be left out (21, 990 or 22)
    Protocol protocol = Protocol::Ftp;
    Tls tls = Tls::None; // FTP only
    bool passive = true;
    int threadCount = 1; // parallel connections of an upload job
    QString proxyHost;   // HTTP CONNECT proxy; empty for a direct connection
    int proxyPort = 8080;
    QSslCertificate trustedCertificate;  // FTPS: a certificate the user chose to trust; null when none
    QByteArray trustedCertificateSha256; // FTPS: the same pin by the certificate's SHA-256 digest
    QString trustedHostKey;              // SFTP: "SHA256:<base64>" the user chose to trust; empty when none
    bool recordTrustedHostKey = true;    // SFTP: add the trusted key to the known-hosts file
    // Files the server refuses to rename into place are written over their live copies instead: the
    // user's choice for one publication.
    bool replaceInPlace = false;

    bool useSftp() const { return protocol == Protocol::Sftp; }
    bool useTls() const { return protocol == Protocol::Ftp && tls != Tls::None; }
    // The URL's port, else the protocol's own.
    int port() const { return url.port(useSftp() ? 22 : (tls == Tls::Implicit ? 990 : 21)); }
    // Who the server's records are kept for (netkit::serverKey()).
    QString serverKey() const { return netkit::serverKey(url.userName(), url.host(), port()); }

    // The settings in the form of the library's older flag arguments.
    static ConnectionSettings fromFlags(const QUrl &url, bool useSSL, bool passive, bool explicitTLS,
                                        int threadCount, bool useSFTP,
                                        const QSslCertificate &trustedCertificate = QSslCertificate())
    {
        ConnectionSettings settings;
        settings.url = url;
        settings.protocol = useSFTP ? Protocol::Sftp : Protocol::Ftp;
        settings.tls = !useSSL ? Tls::None : (explicitTLS ? Tls::Explicit : Tls::Implicit);
        settings.passive = passive;
        settings.threadCount = threadCount;
        settings.trustedCertificate = trustedCertificate;
        return settings;
    }

    // Settings that need a new log-in when they change (the thread count does not).
    bool sameServerAs(const ConnectionSettings &other) const
    {
        return url == other.url && protocol == other.protocol && tls == other.tls &&
               passive == other.passive && proxyHost == other.proxyHost && proxyPort == other.proxyPort &&
               trustedCertificate == other.trustedCertificate &&
               trustedCertificateSha256 == other.trustedCertificateSha256 &&
               trustedHostKey == other.trustedHostKey && recordTrustedHostKey == other.recordTrustedHostKey;
    }
};
