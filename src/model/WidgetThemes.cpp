/*
 * Holds the program's single list of built-in step themes, read from the themes file, and owns
 * every WidgetThemeSettings it creates. load() discards the old list, reads the file through the
 * store-file reader and builds each theme with WidgetThemeSettings::load(). It then forces the
 * highlight's alpha and sorts the themes by name. item() and themes() hand out const pointers that
 * stay valid only until the next load() or clear().
 */
#include "model/WidgetThemes.h"

#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "model/Styles.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>

#include <algorithm>

namespace {

// The list exists from the start of the program, before any other code asks for it.
[[maybe_unused]] WidgetThemes *const startupInstance = WidgetThemes::instance();

} // namespace

WidgetThemes::WidgetThemes(QObject *parent) : QObject(parent) {}

WidgetThemes::~WidgetThemes()
{
    // The themes are created without a QObject parent, so they are deleted here and not by the
    // QObject tree.
    clear();
}

WidgetThemes *WidgetThemes::instance()
{
    static WidgetThemes *const themes = new WidgetThemes;
    return themes;
}

QString WidgetThemes::filePath()
{
    return QDir::cleanPath(projectsFolderPath() + QStringLiteral("/widget_themes.json"));
}

bool WidgetThemes::installBuiltInFile()
{
    return installBuiltInStoreFile(QStringLiteral(":/files/Resources/widget_themes.json"), filePath());
}

bool WidgetThemes::load()
{
    qDebug() << Q_FUNC_INFO;
    // The list is emptied before the read, so a failed load leaves no themes at all rather than
    // the previous ones.
    clear();
    m_errorText.clear();
    m_movedAsidePath.clear();
    m_movedAsideReason.clear();

    const StoreReadResult result = readStoreFile(filePath(), false, StoreFileLimit::kSettings);
    if (result.status != StoreReadStatus::Ok) {
        m_errorText = result.errorText;
        m_movedAsidePath = result.movedAsidePath;
        m_movedAsideReason = result.reason;
        return false;
    }

    // A file without "widgets.themes", or with a value there that is not an array, gives an empty
    // list and still returns true. An element that is not an object becomes a theme with defaults
    // only and id 0.
    const QJsonArray array = result.object.value(QStringLiteral("widgets.themes")).toArray();
    for (const QJsonValue &value : array) {
        WidgetThemeSettings *theme = WidgetThemeSettings::load(value.toObject());
        // The highlight is drawn over the page, so it is always half transparent.
        QColor highlight = theme->property(ThemeKey::backgroundHighlight).value<QColor>();
        highlight.setAlphaF(0.5f);
        theme->setProperty(ThemeKey::backgroundHighlight, highlight);
        m_themes.append(theme);
    }
    // stable_sort keeps file order among equal names. The case-sensitive comparison orders by
    // UTF-16 code unit, so "Zebra" comes before "apple".
    std::stable_sort(m_themes.begin(), m_themes.end(),
                     [](const WidgetThemeSettings *a, const WidgetThemeSettings *b) {
                         return QString::compare(a->name(), b->name(), Qt::CaseSensitive) < 0;
                     });
    return true;
}

void WidgetThemes::clear()
{
    qDeleteAll(m_themes);
    m_themes.clear();
}

const WidgetThemeSettings *WidgetThemes::item(int id) const
{
    // A linear scan over the sorted list: with duplicate ids, the theme whose name sorts first
    // wins.
    for (const WidgetThemeSettings *theme : m_themes) {
        if (theme->id() == id)
            return theme;
    }
    return nullptr;
}

QList<const WidgetThemeSettings *> WidgetThemes::themes() const
{
    return QList<const WidgetThemeSettings *>(m_themes.cbegin(), m_themes.cend());
}
