#include "model/StepInputFieldProperties.h"

#include <QColor>

StepInputFieldProperties::StepInputFieldProperties(QObject *parent)
    : PropertyObject(
          {QStringLiteral("fill.color"), QStringLiteral("stroke.color"), QStringLiteral("inside.color")})
{
    setParent(parent);
    setProperty("fill.color", QColor(0xE6, 0xEE, 0xF2));
    setProperty("stroke.color", QColor(255, 255, 255));
    setProperty("inside.color", QColor(0x11, 0x11, 0x11));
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
