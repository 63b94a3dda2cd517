#include "TestShard.h"

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

namespace TestSupport {

bool inShard(int index)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = form.match(qEnvironmentVariable("QUILLET_TEST_SHARD"));
    if (!match.hasMatch())
        return true;
    const int part = match.captured(1).toInt();
    const int parts = match.captured(2).toInt();
    if (parts < 1 || part < 1 || part > parts)
        return true;
    return index % parts == part - 1;
}

} // namespace TestSupport
