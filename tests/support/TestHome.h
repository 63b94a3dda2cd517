#pragma once

#include <QString>

namespace TestSupport {

// True when HOME is the temporary folder that run-test.sh made, so a test can refuse to touch a real home.
bool homeIsTemporary();

// Absolute path of a file below tests/data.
QString dataPath(const QString &relative);

} // namespace TestSupport
