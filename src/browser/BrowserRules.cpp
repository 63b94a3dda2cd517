/*
 * Holds the user-agent text and two rules shared by the browser profiles and the program's own
 * fetches: the http/https scheme test, and the fixed lists of attributes that
 * applyBrowsingSettings turns on or off on a profile before setting its user agent.
 */
#include "browser/BrowserRules.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

const char kBrowserUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

bool isWebAddress(const QUrl &url)
{
    // Lower-casing first lets "HTTPS" or "Http" pass, while a relative or scheme-less URL has an
    // empty scheme and fails.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void applyBrowsingSettings(QWebEngineProfile *profile)
{
    QWebEngineSettings *settings = profile->settings();
    // Each listed attribute is set on the profile's own settings object; attributes not listed
    // keep the engine's defaults.
    const QWebEngineSettings::WebAttribute enabled[] = {
        QWebEngineSettings::AutoLoadImages,      QWebEngineSettings::JavascriptEnabled,
        QWebEngineSettings::PluginsEnabled,      QWebEngineSettings::DnsPrefetchEnabled,
        QWebEngineSettings::LocalStorageEnabled, QWebEngineSettings::FullScreenSupportEnabled,
        QWebEngineSettings::WebGLEnabled,        QWebEngineSettings::Accelerated2dCanvasEnabled};
    for (const auto attribute : enabled)
        settings->setAttribute(attribute, true);

    // Off: a visited page opens no window without a click (the engine then blocks it), mixes no insecure
    // content, reaches no local file, reads or writes no clipboard and captures no screen.
    const QWebEngineSettings::WebAttribute disabled[] = {
        QWebEngineSettings::JavascriptCanOpenWindows,
        QWebEngineSettings::AllowRunningInsecureContent,
        QWebEngineSettings::AllowGeolocationOnInsecureOrigins,
        QWebEngineSettings::LocalContentCanAccessRemoteUrls,
        QWebEngineSettings::LocalContentCanAccessFileUrls,
        QWebEngineSettings::JavascriptCanAccessClipboard,
        QWebEngineSettings::JavascriptCanPaste,
        QWebEngineSettings::ScreenCaptureEnabled};
    for (const auto attribute : disabled)
        settings->setAttribute(attribute, false);

    // The constant is plain ASCII, so the Latin-1 conversion keeps it byte for byte.
    profile->setHttpUserAgent(QString::fromLatin1(kBrowserUserAgent));
}
