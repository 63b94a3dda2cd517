#include "app/Startup.h"

#include "browser/BrowserRules.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtDebug>

// Exported by Qt GUI for the modules that share one GL context; no public header declares them.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

QOpenGLContext *reservedGlContext = nullptr;

void deleteReservedGlContext()
{
    if (qt_gl_global_share_context() == reservedGlContext)
        qt_gl_set_global_share_context(nullptr);
    delete reservedGlContext;
    reservedGlContext = nullptr;
}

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

void reserveSharedGlContext()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    // Made before the application, so it has no screen yet; it gets one when it is created.
    reservedGlContext = new QOpenGLContext;
    qt_gl_set_global_share_context(reservedGlContext);
    qAddPostRoutine(deleteReservedGlContext);
}

void createSharedGlContext()
{
    if (!reservedGlContext || reservedGlContext->isValid() || !QGuiApplication::primaryScreen())
        return;
    reservedGlContext->setScreen(QGuiApplication::primaryScreen());
    reservedGlContext->setFormat(QSurfaceFormat::defaultFormat());
    if (!reservedGlContext->create())
        qWarning() << "No GL context to share with the web engine";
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
