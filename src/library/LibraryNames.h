#pragma once

#include <QString>

// Why a name typed for a library entry cannot be used, or an empty text when it can. The name is taken
// simplified; another entry (not ownId) with the same name in any letter case counts as taken, since a
// server may see the two published folders as one.
QString libraryNameProblem(const QString &name, int ownId);
