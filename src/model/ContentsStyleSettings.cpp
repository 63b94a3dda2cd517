/*
 * Each of the three settings groups is a PropertyObject whose constructor sets a default for every
 * key as a dynamic property and names which keys are colours. load() builds a defaulted group and
 * lets readProperties() read the style file's object into it. save() writes the properties into a
 * fresh object stored in the parent under the group's JSON key. debugPairs() renders the same
 * properties as text for the debug operators and the print helpers that accept null.
 */
#include "model/ContentsStyleSettings.h"

#include <QColor>

namespace {

// Default font family for every font key of the CTA and contents groups.
const QString montserrat = QStringLiteral("Montserrat");

// Shared by the three load() functions: a new group carrying its constructor's defaults, then
// readProperties() applied to the file's object; the caller owns the result, and each call logs
// the function name.
template <typename Settings> Settings *loadSettings(const QJsonObject &object)
{
    qDebug() << Q_FUNC_INFO;
    auto *settings = new Settings;
    settings->readProperties(object);
    return settings;
}

} // namespace

// The parent is set after PropertyObject is built, since the base constructor takes only the
// colour keys; those keys decide which properties are written and shown as colours.
ContentsStyleSettings::ContentsStyleSettings(QString jsonKey, QStringList colorKeys, QObject *parent)
    : PropertyObject(std::move(colorKeys)), m_jsonKey(std::move(jsonKey))
{
    setParent(parent);
}

// Always returns true; a fresh object is built each time, so the member stored under the key is
// replaced whole rather than merged.
bool ContentsStyleSettings::save(QJsonObject &parent) const
{
    qDebug() << Q_FUNC_INFO << m_jsonKey;
    QJsonObject object;
    writeProperties(object);
    parent.insert(m_jsonKey, object);
    return true;
}

// Walks propertyKeys() in order; a key listed in colorKeys() is formatted by colorToRgbaString()
// from its QColor, any other key by QVariant::toString(). Each pair ends with "; ", the last one
// too, and QDebug's default quoting puts both key and value in quotes.
QString ContentsStyleSettings::debugPairs() const
{
    QString text;
    QDebug debug(&text);
    debug.nospace();
    for (const QString &key : propertyKeys()) {
        // property() takes a char name, hence the UTF-8 conversion of each key.
        const QVariant value = property(key.toUtf8().constData());
        const QString valueText =
            colorKeys().contains(key) ? colorToRgbaString(value.value<QColor>()) : value.toString();
        debug << key << ": " << valueText << "; ";
    }
    return text;
}

// Eight defaults: the four keys passed as colour keys, two font keys, a corner radius of 10 and
// the position "BottomLeft".
ContentsStyleSettingsCTA::ContentsStyleSettingsCTA(QObject *parent)
    : ContentsStyleSettings(
          QLatin1String(CtaStyleKey::object),
          {QLatin1String(CtaStyleKey::backgroundColor), QLatin1String(CtaStyleKey::textColor),
           QLatin1String(CtaStyleKey::circleBackgroundColor), QLatin1String(CtaStyleKey::circleTextColor)},
          parent)
{
    setProperty(CtaStyleKey::backgroundColor, QColor(38, 55, 85));
    setProperty(CtaStyleKey::textColor, QColor(255, 255, 255));
    setProperty(CtaStyleKey::textFont, montserrat);
    setProperty(CtaStyleKey::circleBackgroundColor, QColor(255, 255, 255));
    setProperty(CtaStyleKey::circleTextColor, QColor(38, 55, 85));
    setProperty(CtaStyleKey::circleTextFont, montserrat);
    setProperty(CtaStyleKey::cornerRadius, 10);
    setProperty(CtaStyleKey::position, QStringLiteral("BottomLeft"));
}

ContentsStyleSettingsCTA *ContentsStyleSettingsCTA::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsCTA>(object);
}

// Eleven colour keys are passed to the base; the other five keys, all fonts, keep their text as
// stored.
ContentsStyleSettingsContents::ContentsStyleSettingsContents(QObject *parent)
    : ContentsStyleSettings(QLatin1String(ContentsStyleKey::object),
                            {QLatin1String(ContentsStyleKey::backgroundColor),
                             QLatin1String(ContentsStyleKey::titleColor),
                             QLatin1String(ContentsStyleKey::straplineColor),
                             QLatin1String(ContentsStyleKey::selectionBackgroundColor),
                             QLatin1String(ContentsStyleKey::selectionCircleBackgroundColor),
                             QLatin1String(ContentsStyleKey::selectionCircleTextColor),
                             QLatin1String(ContentsStyleKey::groupTitleColor),
                             QLatin1String(ContentsStyleKey::groupStraplineColor),
                             QLatin1String(ContentsStyleKey::unselectedCircleBackgroundColor),
                             QLatin1String(ContentsStyleKey::unselectedCircleTextColor),
                             QLatin1String(ContentsStyleKey::percentageLoaderColor)},
                            parent)
{
    // Two colours shared by several keys: ink for the title, strapline, group texts and unselected
    // circle text, and pale for both the selection background and the unselected circle
    // background.
    const QColor ink(29, 35, 46);
    const QColor pale(219, 226, 237);
    setProperty(ContentsStyleKey::backgroundColor, QColor(255, 255, 255));
    setProperty(ContentsStyleKey::titleColor, ink);
    setProperty(ContentsStyleKey::titleFont, montserrat);
    setProperty(ContentsStyleKey::straplineColor, ink);
    setProperty(ContentsStyleKey::straplineFont, montserrat);
    setProperty(ContentsStyleKey::selectionBackgroundColor, pale);
    setProperty(ContentsStyleKey::selectionCircleBackgroundColor, QColor(27, 41, 66));
    setProperty(ContentsStyleKey::selectionCircleTextColor, QColor(255, 255, 255));
    setProperty(ContentsStyleKey::circleFont, montserrat);
    setProperty(ContentsStyleKey::groupTitleColor, ink);
    setProperty(ContentsStyleKey::groupTitleFont, montserrat);
    setProperty(ContentsStyleKey::groupStraplineColor, ink);
    setProperty(ContentsStyleKey::groupStraplineFont, montserrat);
    setProperty(ContentsStyleKey::unselectedCircleBackgroundColor, pale);
    setProperty(ContentsStyleKey::unselectedCircleTextColor, ink);
    setProperty(ContentsStyleKey::percentageLoaderColor, QColor(27, 44, 66));
}

ContentsStyleSettingsContents *ContentsStyleSettingsContents::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsContents>(object);
}

ContentsStyleSettingsOverlay::ContentsStyleSettingsOverlay(QObject *parent)
    : ContentsStyleSettings(QLatin1String(OverlayStyleKey::object),
                            {QLatin1String(OverlayStyleKey::backgroundColor)}, parent)
{
    // The only default here with an alpha below 255 (179 of 255), so what lies behind the overlay
    // shows through.
    setProperty(OverlayStyleKey::backgroundColor, QColor(32, 37, 51, 179));
}

ContentsStyleSettingsOverlay *ContentsStyleSettingsOverlay::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsOverlay>(object);
}

// The three operators differ only in the class name they print; QDebugStateSaver restores the
// stream's quoting and spacing once the line is done.
QDebug operator<<(QDebug debug, const ContentsStyleSettingsCTA &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsCTA(" << settings.debugPairs() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ContentsStyleSettingsContents &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsContents(" << settings.debugPairs() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ContentsStyleSettingsOverlay &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsOverlay(" << settings.debugPairs() << ')';
    return debug;
}

// A null pointer prints nothing; any other pointer goes through the matching operator above as one
// debug line.
void ctaSettingsDebug(const ContentsStyleSettingsCTA *settings)
{
    if (settings)
        qDebug() << *settings;
}

void contentsSettingsDebug(const ContentsStyleSettingsContents *settings)
{
    if (settings)
        qDebug() << *settings;
}

void overlaySettingsDebug(const ContentsStyleSettingsOverlay *settings)
{
    if (settings)
        qDebug() << *settings;
}
