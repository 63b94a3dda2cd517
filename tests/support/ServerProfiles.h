#pragma once

#include "TestFiles.h"
#include "TestServers.h"
#include "publish/FtpInfo.h"
#include "publish/FtpUtil.h"

#include <QJsonArray>
#include <QJsonObject>

namespace TestSupport {

// A profile that logs in to the test server with its account and publishes into its writable folder, over
// the server's own protocol (FTP, FTPS explicit or implicit, SFTP) with two connections.
inline FtpInfo profileFor(const TestServer &server)
{
    using Kind = TestServer::Kind;
    const Kind kind = server.kind();
    FtpInfo info;
    info.host = server.host();
    info.port = server.port();
    info.userName = server.userName();
    info.password = server.password();
    info.projectPath = server.remoteProjectPath();
    info.useSSL = kind == Kind::PyFtpExplicitTls || kind == Kind::VsftpdExplicitTls ||
                  kind == Kind::VsftpdImplicitTls || kind == Kind::PureFtpdExplicitTls ||
                  kind == Kind::ProftpdExplicitTls;
    info.explicitTLS = kind != Kind::VsftpdImplicitTls;
    info.useSFTP = kind == Kind::Sftp || kind == Kind::ParamikoSftp;
    info.threadCount = 2;
    return info;
}

// The profile `id` as the profile file holds it, or an empty object.
inline QJsonObject storedProfile(const QString &id)
{
    const QJsonArray array =
        QJsonDocument::fromJson(readFile(FtpUtil::settingsFilePath())).object().value("ftpInfos").toArray();
    for (const QJsonValue &value : array) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

} // namespace TestSupport
