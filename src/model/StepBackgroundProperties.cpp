#include "model/StepBackgroundProperties.h"

#include "model/JsonTree.h"

namespace {

QColor colorWithAlpha(int red, int green, int blue, float alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

const PropertyDefaults &backgroundDefaults()
{
    static const PropertyDefaults defaults{
        {"background", true},
        {"highlight", false},
        {"background.color", QVariant(colorWithAlpha(0, 0, 0, 0.2f))},
        {"background.blur", 0},
        {"background.opacity", 20},
        {"highlight.fill.color", QVariant(colorWithAlpha(255, 255, 255, 0.5f))},
        {"highlight.stroke.color", QVariant(QColor(0x59, 0x4F, 0x99))},
        {"highlight.stroke.size", 3},
    };
    return defaults;
}

const QStringList &backgroundColorKeys()
{
    static const QStringList keys{QStringLiteral("background.color"), QStringLiteral("highlight.fill.color"),
                                  QStringLiteral("highlight.stroke.color")};
    return keys;
}

} // namespace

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
    QColor color = property("background.color").value<QColor>();
    color.setAlphaF(float(property("background.opacity").toInt() / 100.0));
    setProperty("background.color", color);
}

bool StepBackgroundProperties::save(QJsonObject &parent) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(QStringLiteral("background"), object);
    return true;
}

void StepBackgroundProperties::setColor(const QColor &color)
{
    setProperty("background.color", color);
}

void StepBackgroundProperties::setOpacity(int percent)
{
    setProperty("background.opacity", percent);
}

void StepBackgroundProperties::setBlur(int blur)
{
    setProperty("background.blur", blur);
}

bool StepBackgroundProperties::isBackgroundEnabled() const
{
    return property("background").toBool();
}

bool StepBackgroundProperties::isHighlightEnabled() const
{
    return property("highlight").toBool();
}
