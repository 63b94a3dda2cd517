#include "app/Startup.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtDebug>

const char *const defaultProfileUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

namespace {

const QString fontFolder = QStringLiteral(":/Fonts/Fonts");

const char *const montserratFaces[] = {
    "Black",        "BlackItalic",      "Bold",     "BoldItalic",     "ExtraBold",   "ExtraBoldItalic",
    "ExtraLight",   "ExtraLightItalic", "Italic",   "Light",          "LightItalic", "Medium",
    "MediumItalic", "Regular",          "SemiBold", "SemiBoldItalic", "Thin",        "ThinItalic"};

bool isFontFile(const QString &path)
{
    return path.endsWith(QLatin1String(".woff"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive);
}

QString montserratFile(const QString &face)
{
    for (const char *suffix : {".woff", ".ttf"}) {
        const QString path = fontFolder + QStringLiteral("/Montserrat-") + face + QLatin1String(suffix);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

} // namespace

void registerEmbeddedFonts()
{
    QSet<QString> registered;
    for (const char *face : montserratFaces) {
        const QString path = montserratFile(QLatin1String(face));
        if (path.isEmpty())
            continue;
        registered.insert(path);
        const int id = QFontDatabase::addApplicationFont(path);
        qDebug() << QFontDatabase::applicationFontFamilies(id);
    }

    QDirIterator files(fontFolder, QDir::Files, QDirIterator::Subdirectories);
    QStringList others;
    while (files.hasNext()) {
        const QString path = files.next();
        if (registered.contains(path) || !isFontFile(path) || path.contains(QLatin1String("VariableFont")))
            continue;
        others.append(path);
    }
    others.sort();
    for (const QString &path : qAsConst(others))
        QFontDatabase::addApplicationFont(path);

    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
}

void configureDefaultWebProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    // The default profile keeps its cache in memory, so it starts empty; clearing that cache here
    // would only stall every later load of the profile (seen with Qt 6.4).
    if (!profile->isOffTheRecord())
        profile->clearHttpCache();
    profile->cookieStore()->deleteAllCookies();

    QWebEngineSettings *settings = profile->settings();
    const QWebEngineSettings::WebAttribute enabled[] = {QWebEngineSettings::AutoLoadImages,
                                                        QWebEngineSettings::JavascriptEnabled,
                                                        QWebEngineSettings::JavascriptCanOpenWindows,
                                                        QWebEngineSettings::PluginsEnabled,
                                                        QWebEngineSettings::DnsPrefetchEnabled,
                                                        QWebEngineSettings::LocalStorageEnabled,
                                                        QWebEngineSettings::FullScreenSupportEnabled,
                                                        QWebEngineSettings::WebGLEnabled,
                                                        QWebEngineSettings::Accelerated2dCanvasEnabled};
    for (const auto attribute : enabled)
        settings->setAttribute(attribute, true);

    // Nothing browses on this profile, so these stay off: pages must not mix insecure content, reach
    // local files, read or write the clipboard, or capture the screen.
    const QWebEngineSettings::WebAttribute disabled[] = {
        QWebEngineSettings::AllowRunningInsecureContent,
        QWebEngineSettings::AllowGeolocationOnInsecureOrigins,
        QWebEngineSettings::LocalContentCanAccessRemoteUrls,
        QWebEngineSettings::LocalContentCanAccessFileUrls,
        QWebEngineSettings::JavascriptCanAccessClipboard,
        QWebEngineSettings::JavascriptCanPaste,
        QWebEngineSettings::ScreenCaptureEnabled};
    for (const auto attribute : disabled)
        settings->setAttribute(attribute, false);

    profile->setHttpUserAgent(QString::fromLatin1(defaultProfileUserAgent));
}
