#include "widgets/SystemBrowser.h"

#include <QDebug>
#include <QDesktopServices>

namespace {

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> function;
    return function;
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
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void SystemBrowser::setOpenerForTesting(std::function<bool(const QUrl &)> function)
{
    opener() = std::move(function);
}
