#include "widgets/HelpPage.h"

#include "widgets/SystemBrowser.h"

void openHelpPage()
{
    SystemBrowser::openHelp();
}
