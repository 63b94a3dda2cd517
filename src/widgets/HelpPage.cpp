#include "widgets/HelpPage.h"

#include "widgets/SystemBrowser.h"

// Both forward to SystemBrowser::openHelp, without an anchor or with one.
void openHelpPage()
{
    SystemBrowser::openHelp();
}

void openHelpSection(const QString &section)
{
    SystemBrowser::openHelp(section);
}
