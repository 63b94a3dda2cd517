#pragma once

#include <QUrl>

class QWebEngineProfile;

// What the embedded browser and the program's own requests share, in one place.

// The user-agent text of the browsing profiles and of every request the program makes for a page.
extern const char kBrowserUserAgent[];

// True for http and https addresses (any letter case): the only ones the program opens or fetches.
bool isWebAddress(const QUrl &url);

// Settings of every profile that shows web pages: scripts and images on; pop-ups only on a user gesture;
// no insecure content, no access to local files, the clipboard or the screen; the program's user agent.
void applyBrowsingSettings(QWebEngineProfile *profile);
