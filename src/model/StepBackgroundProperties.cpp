/*
 * Holds a step's backdrop and highlight settings as eight keys with defaults, three of which are
 * colours passed to the PropertyObject base as its colour keys. Whenever settings are read from a
 * saved object, applyOpacity() rewrites the backdrop colour's alpha from the opacity percent, so
 * the stored alpha never outweighs the opacity. setColor() and setOpacity() store their values
 * alone and do not call it.
 */
#include "model/StepBackgroundProperties.h"

#include "model/JsonTree.h"

namespace {

// Alpha runs from 0 to 1, so 0.2f gives a fifth of full opacity.
QColor colorWithAlpha(int red, int green, int blue, float alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

const PropertyDefaults &backgroundDefaults()
{
    // The default backdrop alpha of 0.2 matches the default opacity of 20, so a new group already
    // agrees with what applyOpacity() would produce.
    static const PropertyDefaults defaults{
        {BackgroundKey::enabled, true},
        {BackgroundKey::highlight, false},
        {BackgroundKey::color, QVariant(colorWithAlpha(0, 0, 0, 0.2f))},
        {BackgroundKey::blur, 0},
        {BackgroundKey::opacity, 20},
        {BackgroundKey::highlightFillColor, QVariant(colorWithAlpha(255, 255, 255, 0.5f))},
        {BackgroundKey::highlightStrokeColor, QVariant(QColor(0x59, 0x4F, 0x99))},
        {BackgroundKey::highlightStrokeSize, 3},
    };
    return defaults;
}

const QStringList &backgroundColorKeys()
{
    static const QStringList keys{QLatin1String(BackgroundKey::color),
                                  QLatin1String(BackgroundKey::highlightFillColor),
                                  QLatin1String(BackgroundKey::highlightStrokeColor)};
    return keys;
}

} // namespace

// This constructor skips applyOpacity() because the defaults already agree with each other.
StepBackgroundProperties::StepBackgroundProperties(QObject *parent) : PropertyObject(backgroundColorKeys())
{
    setParent(parent);
    initProperties(backgroundDefaults());
}

StepBackgroundProperties::StepBackgroundProperties(const QJsonObject &object, QObject *parent)
    : StepBackgroundProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepBackgroundProperties::StepBackgroundProperties(const JsonNode &object, QObject *parent)
    : PropertyObject(backgroundColorKeys())
{
    setParent(parent);
    // Keys missing from the object keep their defaults before the alpha is rewritten.
    initProperties(backgroundDefaults(), &object);
    applyOpacity();
}

bool StepBackgroundProperties::load(const QJsonObject &object)
{
    readProperties(object);
    applyOpacity();
    return true;
}

void StepBackgroundProperties::applyOpacity()
{
    // The opacity setting is what the editor shows, so it decides the backdrop's alpha.
    QColor color = property(BackgroundKey::color).value<QColor>();
    // The percent is divided by 100: an opacity of 35 gives an alpha of 0.35, whatever alpha the
    // saved colour carried.
    color.setAlphaF(float(property(BackgroundKey::opacity).toInt() / 100.0));
    setProperty(BackgroundKey::color, color);
}

// Writes the group under the "background" key of the step's object, and always returns true.
bool StepBackgroundProperties::save(QJsonObject &parent) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(QLatin1String(BackgroundKey::object), object);
    return true;
}

void StepBackgroundProperties::setColor(const QColor &color)
{
    setProperty(BackgroundKey::color, color);
}

void StepBackgroundProperties::setOpacity(int percent)
{
    setProperty(BackgroundKey::opacity, percent);
}

void StepBackgroundProperties::setBlur(int blur)
{
    setProperty(BackgroundKey::blur, blur);
}

bool StepBackgroundProperties::isBackgroundEnabled() const
{
    return property(BackgroundKey::enabled).toBool();
}

bool StepBackgroundProperties::isHighlightEnabled() const
{
    return property(BackgroundKey::highlight).toBool();
}

int StepBackgroundProperties::opacity() const
{
    return property(BackgroundKey::opacity).toInt();
}

int StepBackgroundProperties::blur() const
{
    return property(BackgroundKey::blur).toInt();
}

int StepBackgroundProperties::highlightStrokeSize() const
{
    return property(BackgroundKey::highlightStrokeSize).toInt();
}
