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

#include <fontconfig/fontconfig.h>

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

// Families of the fonts registered so far, and the file registered last.
QStringList &embeddedFamilies()
{
    static QStringList families;
    return families;
}

QString lastEmbeddedFile;

void registerEmbeddedFile(const QString &path, bool logFamilies)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (logFamilies)
        qDebug() << families;
    if (id < 0)
        return;
    for (const QString &family : families) {
        if (!embeddedFamilies().contains(family))
            embeddedFamilies().append(family);
    }
    lastEmbeddedFile = path;
}

// The families of which fontconfig knows an installed font (the program's own are no installed fonts).
QStringList installedFamilies(const QStringList &families)
{
    QStringList installed;
    FcFontSet *system = FcConfigGetFonts(nullptr, FcSetSystem);
    if (!system)
        return installed;
    for (const QString &family : families) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
        FcFontSet *sets[] = {system};
        FcFontSet *found = FcFontSetList(nullptr, sets, 1, pattern, objects);
        if (found && found->nfont > 0)
            installed.append(family);
        if (found)
            FcFontSetDestroy(found);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    return installed;
}

// With an installed font of the same family beside the program's own (Debian's fonts-open-sans, say),
// Qt lists the family once per foundry and picks the installed file, whose faces and scripts may differ
// from those that demos are made with. Fontconfig is told to pass over the installed copies.
void hideInstalledCopiesOfEmbeddedFamilies()
{
    const QStringList installed = installedFamilies(embeddedFamilies());
    if (installed.isEmpty())
        return;
    QByteArray rules = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
    for (const QString &family : installed) {
        rules += "<pattern><patelt name=\"family\"><string>" + family.toHtmlEscaped().toUtf8() +
                 "</string></patelt></pattern>";
    }
    rules += "</rejectfont></selectfont></fontconfig>";
    // The user's own configuration as fontconfig loads it, with the rules added.
    FcConfig *config = FcInitLoadConfig();
    if (!config)
        return;
    const bool current = FcConfigParseAndLoadFromMemory(
                             config, reinterpret_cast<const FcChar8 *>(rules.constData()), FcTrue) &&
                         FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the current configuration holds a reference of its own
    if (!current) {
        qWarning() << "Installed fonts of the program's own families could not be set aside:" << installed;
        return;
    }
    // Qt reads the installed fonts again only after its application fonts changed.
    QFontDatabase::removeApplicationFont(QFontDatabase::addApplicationFont(lastEmbeddedFile));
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
        if (!path.isEmpty())
            registerEmbeddedFile(path, true);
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
        registerEmbeddedFile(path, false);
    hideInstalledCopiesOfEmbeddedFamilies();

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
