#include "app/Startup.h"

#include "browser/BrowserRules.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtDebug>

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

void registerInterfaceFonts()
{
    for (const char *face : montserratFaces) {
        const QString path = montserratFile(QLatin1String(face));
        if (path.isEmpty())
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        qDebug() << QFontDatabase::applicationFontFamilies(id);
    }
}

void registerContentFonts()
{
    QSet<QString> interfaceFiles;
    for (const char *face : montserratFaces)
        interfaceFiles.insert(montserratFile(QLatin1String(face)));

    QDirIterator files(fontFolder, QDir::Files, QDirIterator::Subdirectories);
    QStringList others;
    while (files.hasNext()) {
        const QString path = files.next();
        if (interfaceFiles.contains(path) || !isFontFile(path) ||
            path.contains(QLatin1String("VariableFont")))
            continue;
        others.append(path);
    }
    others.sort();
    for (const QString &path : qAsConst(others))
        QFontDatabase::addApplicationFont(path);

    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    // Stored rich text names 'Segoe UI' as its default font; shown here by the same humanist sans.
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
}

void registerEmbeddedFonts()
{
    registerInterfaceFonts();
    registerContentFonts();
}

void configureDefaultWebProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    // The default profile keeps its cache in memory, so it starts empty; clearing that cache here
    // would only stall every later load of the profile (seen with Qt 6.4).
    if (!profile->isOffTheRecord())
        profile->clearHttpCache();
    profile->cookieStore()->deleteAllCookies();

    applyBrowsingSettings(profile);
}
