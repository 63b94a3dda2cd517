#include "model/StepInputFieldProperties.h"

#include "model/JsonTree.h"

#include <QColor>

namespace {

const PropertyDefaults &inputFieldDefaults()
{
    static const PropertyDefaults defaults{
        {"fill.color", QVariant(QColor(0xE6, 0xEE, 0xF2))},
        {"stroke.color", QVariant(QColor(255, 255, 255))},
        {"inside.color", QVariant(QColor(0x11, 0x11, 0x11))},
    };
    return defaults;
}

const QStringList &inputFieldColorKeys()
{
    static const QStringList keys{QStringLiteral("fill.color"), QStringLiteral("stroke.color"),
                                  QStringLiteral("inside.color")};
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
