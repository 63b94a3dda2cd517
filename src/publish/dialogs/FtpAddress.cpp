/*
 * Plain string functions behind the FTP profile wizard: splitting a typed server address,
 * proposing and normalising the public web address of a project folder, and picking unused folder
 * names. None keeps state; the proposal and the stored web root share the same web-root list and
 * path splitting, so both drop the same leading folder.
 */
#include "publish/dialogs/FtpAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace FtpAddress {

namespace {

bool isWebRootFolder(const QString &name)
{
    static const QStringList folders = {
        QStringLiteral("public_html"), QStringLiteral("public-html"), QStringLiteral("publichtml"),
        QStringLiteral("wwwroot"),     QStringLiteral("www-root"),    QStringLiteral("www_root"),
        QStringLiteral("www"),         QStringLiteral("html"),        QStringLiteral("webroot"),
        QStringLiteral("public"),      QStringLiteral("htdocs")};
    // Compared without case, so "Public_HTML" counts too; only a whole part matches.
    return folders.contains(name, Qt::CaseInsensitive);
}

QStringList pathParts(const QString &path)
{
    // Empty pieces are skipped, so leading, trailing and doubled slashes vanish: "/a//b/" gives
    // "a" and "b".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

void splitServerAddress(const QString &address, QString *host, QString *folder)
{
    QString rest = address.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^(s?ftps?)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    rest.remove(scheme);
    const int slash = rest.indexOf(QLatin1Char('/'));
    *host = slash < 0 ? rest : rest.left(slash);
    *folder = slash < 0 ? QString() : rest.mid(slash);
}

QString webPathOf(const QString &projectPath)
{
    QStringList parts = pathParts(projectPath);
    // Only the first part is checked: "public_html/site/www" gives "site/www".
    if (!parts.isEmpty() && isWebRootFolder(parts.first()))
        parts.removeFirst();
    return parts.join(QLatin1Char('/'));
}

QString proposeWebAddress(const QString &host, bool https, const QString &projectPath)
{
    const QString scheme = https ? QStringLiteral("https://") : QStringLiteral("http://");
    static const QRegularExpression ipv4(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (ipv4.match(host).hasMatch())
        return scheme;
    QString address = host;
    if (address.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
        address = QStringLiteral("www.") + address.mid(4);
    address = scheme + address;
    const QString webPath = webPathOf(projectPath);
    return webPath.isEmpty() ? address : address + QLatin1Char('/') + webPath;
}

bool deriveWebRoot(const QString &httpAddress, QString *webRoot)
{
    QString text = httpAddress.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("http://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.query().isEmpty() || !url.fragment().isEmpty() ||
        !url.userInfo().isEmpty())
        return false;
    url.setScheme(scheme);
    url.setPath(QStringLiteral("/") + webPathOf(url.path()));
    QString result = url.toString(QUrl::FullyEncoded);
    while (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    *webRoot = result;
    return true;
}

QString writeTestFolderName(const QStringList &names)
{
    // Stops at the first number not in the list, which a finite list always leaves.
    for (int number = 0;; ++number) {
        const QString name = QStringLiteral("dirTest%1").arg(number);
        if (!names.contains(name))
            return name;
    }
}

QString newFolderSuggestion(const QStringList &names)
{
    QString name = QStringLiteral("new_folder");
    // Numbering skips 1: with "new_folder" taken, the next try is "new_folder_2".
    for (int number = 2; names.contains(name); ++number)
        name = QStringLiteral("new_folder_%1").arg(number);
    return name;
}

} // namespace FtpAddress
