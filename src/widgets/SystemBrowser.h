#pragma once

#include <QUrl>

#include <functional>

// Opens addresses in the user's browser: http, https and mailto only. Tests replace the opener.
class SystemBrowser
{
public:
    static bool open(const QUrl &url);
    static void setOpenerForTesting(std::function<bool(const QUrl &)> opener);
};
