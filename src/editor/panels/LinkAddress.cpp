#include "editor/panels/LinkAddress.h"

#include <QCoreApplication>

namespace LinkAddress {

bool isAllowed(const QString &address, bool allowMailto)
{
    // Browsers drop blanks and control characters inside a scheme ("java\tscript:"), so the test
    // looks at the text without them, and control characters are refused outright.
    QString compact;
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control)
            return false;
        if (!c.isSpace())
            compact.append(c);
    }
    const int colon = compact.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    const QString scheme = compact.left(colon).toLower();
    // A colon after a slash, "?" or "#" belongs to a path, port or query, not to a scheme.
    for (const QChar c : scheme) {
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return true;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    return allowMailto && scheme == QLatin1String("mailto");
}

QString refusedHint(bool allowMailto)
{
    return allowMailto
               ? QCoreApplication::translate("LinkAddress",
                                             "Only http, https and mailto addresses can be used.")
               : QCoreApplication::translate("LinkAddress", "Only http and https addresses can be used.");
}

} // namespace LinkAddress
