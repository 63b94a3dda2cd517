#include "widgets/SystemBrowser.h"

#include "model/FileHelpers.h"
#include "model/StoreFile.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> function;
    return function;
}

const QString kHelpResource = QStringLiteral(":/help/index.html");

// Section anchors are the help page's own ids: plain names, safe in a file name and in markup.
bool isPlainAnchor(const QString &section)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$"));
    return plain.match(section).hasMatch();
}

// A small page beside the help page that moves on to the section. Some desktop openers hand a file to
// the browser as a plain path and drop "#section" on the way; this page's own address has none to drop.
QByteArray sectionRedirectPage(const QString &section)
{
    const QByteArray target = "index.html#" + section.toLatin1();
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           target + "\">\n<title>Quillet Help</title>\n</head>\n<body>\n<p><a href=\"" + target +
           "\">Quillet Help</a></p>\n</body>\n</html>\n";
}

bool writeWhenDifferent(const QString &path, const QByteArray &bytes)
{
    // Written again whenever it differs, so an update of the program brings its own help.
    QString error;
    if (readTextFile(path).toUtf8() != bytes &&
        !(makePath(QFileInfo(path).absolutePath()) && writeWholeFile(path, bytes, &error))) {
        qWarning() << "The help page could not be written:" << error;
        return false;
    }
    return true;
}

bool openInBrowser(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

bool SystemBrowser::open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto")) {
        qWarning() << "Refusing to open an address of scheme" << scheme;
        return false;
    }
    return openInBrowser(url);
}

QString SystemBrowser::helpPagePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        return QString();
    return QDir::cleanPath(data + QStringLiteral("/help/index.html"));
}

bool SystemBrowser::openHelp(const QString &section)
{
    const QString path = helpPagePath();
    const QByteArray page = readResourceFile(kHelpResource);
    if (path.isEmpty() || page.isEmpty()) {
        qWarning() << "The help page is not available";
        return false;
    }
    if (!writeWhenDifferent(path, page))
        return false;
    if (section.isEmpty() || !isPlainAnchor(section))
        return openInBrowser(QUrl::fromLocalFile(path));
    const QString redirect =
        QFileInfo(path).absolutePath() + QStringLiteral("/section-") + section + QStringLiteral(".html");
    if (!writeWhenDifferent(redirect, sectionRedirectPage(section)))
        return false;
    return openInBrowser(QUrl::fromLocalFile(redirect));
}

void SystemBrowser::setOpenerForTesting(std::function<bool(const QUrl &)> function)
{
    opener() = std::move(function);
}
