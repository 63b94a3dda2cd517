#pragma once

#include <QString>
#include <QStringList>

// The address arithmetic of the FTP profile wizard, kept apart from its pages so it can be read and
// tested as plain functions.
namespace FtpAddress {

// "ftp://host/some/folder" or "host/some/folder" -> host "host", folder "/some/folder". The folder is
// empty when the address names none. A leading ftp://, ftps:// or sftp:// (any case) is dropped.
void splitServerAddress(const QString &address, QString *host, QString *folder);

// The public address the wizard proposes for a project folder (relative to the login folder): the host
// with "ftp." turned into "www.", then the folder without a leading web-root folder such as public_html.
// A numeric IPv4 host proposes only the scheme, since its web name cannot be guessed.
QString proposeWebAddress(const QString &host, bool https, const QString &projectPath);

// The folder part of proposeWebAddress: the project path without its leading web-root folder.
QString webPathOf(const QString &projectPath);

// The web root stored with a profile, from the http address the user confirmed: scheme and host kept,
// a leading web-root folder of the path and trailing "/" dropped. False when the text is not an http or
// https address with a host (an address without a scheme is taken as http).
bool deriveWebRoot(const QString &httpAddress, QString *webRoot);

// "dirTest<n>" with the smallest n from 0 whose name is not in `names` (exact case).
QString writeTestFolderName(const QStringList &names);

// "new_folder", else "new_folder_<n>" with the smallest n from 2 whose name is not in `names`.
QString newFolderSuggestion(const QStringList &names);

} // namespace FtpAddress
