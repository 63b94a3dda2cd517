#include "model/StepBackgroundProperties.h"

StepBackgroundProperties::StepBackgroundProperties(QObject *parent)
    : PropertyObject({QStringLiteral("background.color"), QStringLiteral("highlight.fill.color"),
                      QStringLiteral("highlight.stroke.color")})
{
    setParent(parent);
    QColor backdrop(0, 0, 0);
    backdrop.setAlphaF(0.2f);
    QColor highlightFill(255, 255, 255);
    highlightFill.setAlphaF(0.5f);

    setProperty("background", true);
    setProperty("highlight", false);
    setProperty("background.color", backdrop);
    setProperty("background.blur", 0);
    setProperty("background.opacity", 20);
    setProperty("highlight.fill.color", highlightFill);
    setProperty("highlight.stroke.color", QColor(0x59, 0x4F, 0x99));
    setProperty("highlight.stroke.size", 3);
}

bool StepBackgroundProperties::load(const QJsonObject &object)
{
    readProperties(object);
    // The opacity setting is what the editor shows, so it decides the backdrop's alpha.
    QColor color = property("background.color").value<QColor>();
    color.setAlphaF(float(property("background.opacity").toInt() / 100.0));
    setProperty("background.color", color);
    return true;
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
