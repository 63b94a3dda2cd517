#include "widgets/SystemBrowser.h"

#include "model/FileHelpers.h"
#include "model/StoreFile.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> function;
    return function;
}

const QString kHelpResource = QStringLiteral(":/help/index.html");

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
    // Written again whenever it differs, so an update of the program brings its own help.
    QString error;
    if (readTextFile(path).toUtf8() != page &&
        !(makePath(QFileInfo(path).absolutePath()) && writeWholeFile(path, page, &error))) {
        qWarning() << "The help page could not be written:" << error;
        return false;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!section.isEmpty())
        url.setFragment(section);
    return openInBrowser(url);
}

void SystemBrowser::setOpenerForTesting(std::function<bool(const QUrl &)> function)
{
    opener() = std::move(function);
}
