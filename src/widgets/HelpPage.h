#pragma once

// Opens the help page shipped with the program in the user's browser.
void openHelpPage();
