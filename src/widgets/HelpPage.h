#pragma once

// Opens the product's help page in the user's browser.
void openHelpPage();
