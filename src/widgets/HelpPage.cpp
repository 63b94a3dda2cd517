#include "widgets/HelpPage.h"

#include "widgets/SystemBrowser.h"

#include <QUrl>

namespace {

const char kHelpPageAddress[] = "https://quillet.app/help";

} // namespace

void openHelpPage()
{
    SystemBrowser::open(QUrl(QString::fromLatin1(kHelpPageAddress)));
}
