#include "model/StepInputFieldProperties.h"

#include "model/JsonTree.h"

#include <QColor>

namespace {

const char FillColorKey[] = "fill.color";
const char StrokeColorKey[] = "stroke.color";
const char InsideColorKey[] = "inside.color";

const PropertyDefaults &inputFieldDefaults()
{
    static const PropertyDefaults defaults{
        {FillColorKey, QVariant(QColor(0xE6, 0xEE, 0xF2))},
        {StrokeColorKey, QVariant(QColor(255, 255, 255))},
        {InsideColorKey, QVariant(QColor(0x11, 0x11, 0x11))},
    };
    return defaults;
}

const QStringList &inputFieldColorKeys()
{
    static const QStringList keys{QString::fromLatin1(FillColorKey), QString::fromLatin1(StrokeColorKey),
                                  QString::fromLatin1(InsideColorKey)};
    return keys;
}

} // namespace

StepInputFieldProperties::StepInputFieldProperties(QObject *parent) : PropertyObject(inputFieldColorKeys())
{
    setParent(parent);
    initProperties(inputFieldDefaults());
}

StepInputFieldProperties::StepInputFieldProperties(const QJsonObject &object, QObject *parent)
    : StepInputFieldProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepInputFieldProperties::StepInputFieldProperties(const JsonNode &object, QObject *parent)
    : PropertyObject(inputFieldColorKeys())
{
    setParent(parent);
    initProperties(inputFieldDefaults(), &object);
}

bool StepInputFieldProperties::load(const QJsonObject &object)
{
    readProperties(object);
    return true;
}

bool StepInputFieldProperties::save(QJsonObject &parent) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(QStringLiteral("input.field.settings"), object);
    return true;
}

QColor StepInputFieldProperties::fillColor() const
{
    return colorProperty(FillColorKey);
}

QColor StepInputFieldProperties::strokeColor() const
{
    return colorProperty(StrokeColorKey);
}

QColor StepInputFieldProperties::insideColor() const
{
    return colorProperty(InsideColorKey);
}
