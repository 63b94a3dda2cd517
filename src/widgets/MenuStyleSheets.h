#pragma once

#include <QString>

// The dark look of the pages' drop-down menus.
extern const QString menuStyleSheet;
// The same look with bold items, for the library page's "New Project" / "New Group" menu.
extern const QString menuStyleSheetBold;
