#pragma once

#include <QUrl>

#include <functional>

#include <QString>

// Opens addresses in the user's browser: http, https and mailto only, and the program's own help page.
// Tests replace the opener.
class SystemBrowser
{
public:
    static bool open(const QUrl &url);
    // The help page shipped with the program, opened from a copy in the user's data folder, since a
    // browser cannot read the program's resources; at the section with the given anchor, when given,
    // through a small page of its own that leads there.
    static bool openHelp(const QString &section = QString());
    static QString helpPagePath();
    static void setOpenerForTesting(std::function<bool(const QUrl &)> opener);
};
