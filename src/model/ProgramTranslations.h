#pragma once

// Installs the program's own translation, which gives counted texts their English plural forms
// ("1 minute ago", "2 minutes ago"). Needs a running application; false when the file is missing.
bool installProgramTranslations();
