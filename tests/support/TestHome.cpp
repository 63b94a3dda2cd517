/*
 * Checks that the home folder's name carries the test prefix, and joins data paths onto the
 * compiled-in data folder, or returns them unchanged without one.
 */
#include "TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace TestSupport {

bool homeIsTemporary()
{
    const QString home = QDir::homePath();
    return QFileInfo(home).fileName().startsWith(QLatin1String("quillet-test."));
}

QString dataPath(const QString &relative)
{
#ifdef QUILLET_TEST_DATA
    return QDir::cleanPath(QStringLiteral(QUILLET_TEST_DATA) + QLatin1Char('/') + relative);
#else
    return relative;
#endif
}

} // namespace TestSupport
